// Moving keys in and out of the token under a GOST 28147-89 key.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

void WrapKey(CardContext* context, const SessionRecord* session, const ByteVector*,
             const CK_MECHANISM* mechanism, const ObjectHandle* wrappingKey,
             const ObjectHandle* key, uint8_t* output, uint32_t* outputLength);
void UnwrapKey(CardContext* context, const SessionRecord* session, const ByteVector* profile,
               const CK_MECHANISM* mechanism, const ObjectHandle* unwrappingKey,
               const uint8_t* wrapped, uint32_t wrappedLength, const CK_ATTRIBUTE* attributes,
               uint32_t count, ObjectHandle* handle, CreatedObjectInfo* info);

}  // namespace tolven
