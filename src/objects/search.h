// The walk behind C_FindObjects. Comparing attributes with the criteria is the host's work.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

void FindObjectsInit(CardContext*, const SessionRecord*, const CK_ATTRIBUTE* attributes,
                     uint32_t count, FindState* state);
CK_RV FindObjects(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                  CK_ATTRIBUTE* attributes, uint32_t count, FindState* state, ObjectHandle* handle,
                  CK_OBJECT_CLASS* objectClass, CK_BBOOL* isPrivate);

}  // namespace tolven
