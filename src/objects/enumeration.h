// Objects with all their attributes, in arrays that the module allocates for the host.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

CK_RV EnumerateObjects(CardContext* context, const SessionRecord* session,
                       const ByteVector* profile, FindState* state, CK_ATTRIBUTE** attributes,
                       uint32_t* count, KeyNumberHandle* handle, CK_OBJECT_CLASS* objectClass,
                       CK_BBOOL* isPrivate, void** containerCache);
void GetObjectAttributes(CardContext* context, const SessionRecord* session,
                         const ByteVector* profile, const ObjectHandle* handle,
                         CK_ATTRIBUTE** attributes, uint32_t* count, CK_OBJECT_CLASS* objectClass,
                         CK_BBOOL* isPrivate);
void MakeAttributeQueryTemplate(CardContext*, const SessionRecord*, const ByteVector*,
                                CK_ATTRIBUTE** attributes, uint32_t* count,
                                CK_OBJECT_CLASS objectClass);
void FreeSensitiveBuffer(CK_ATTRIBUTE* attributes, uint32_t count);

}  // namespace tolven
