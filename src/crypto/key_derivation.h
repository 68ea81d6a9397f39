// GOST R 34.10 key agreement, which only the second applet can do.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

void DeriveKey(CardContext* context, const SessionRecord* session, const ByteVector* profile,
               const CK_MECHANISM* mechanism, const ObjectHandle* baseKey,
               const CK_ATTRIBUTE* attributes, uint32_t count, ObjectHandle* handle,
               CreatedObjectInfo* info);

}  // namespace tolven
