// Random numbers and secret keys, both from the card's generator.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

void GenerateRandom(CardContext* context, const SessionRecord*, const ByteVector*, uint8_t* output,
                    uint32_t length);
void GenerateKey(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                 const CK_ATTRIBUTE* attributes, uint32_t count, const CK_MECHANISM* mechanism,
                 ObjectHandle* handle, CreatedObjectInfo* info);

}  // namespace tolven
