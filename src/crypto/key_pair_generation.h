// Key pairs that are made on the card. Both halves get one record number and one key file.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

void GenerateKeyPair(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                     const CK_ATTRIBUTE* publicAttributes, uint32_t publicCount,
                     const CK_ATTRIBUTE* privateAttributes, uint32_t privateCount,
                     const CK_MECHANISM* mechanism, ObjectHandle* publicKey,
                     ObjectHandle* privateKey, CreatedObjectInfo* publicInfo,
                     CreatedObjectInfo* privateInfo);

}  // namespace tolven
