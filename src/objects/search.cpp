#include "objects/search.h"

#include "base/host_arguments.h"
#include "objects/attribute_reading.h"
#include "objects/object_walk.h"
#include "objects/session_objects.h"

namespace tolven {

void FindObjectsInit(CardContext*, const SessionRecord*, const CK_ATTRIBUTE* attributes,
                     uint32_t count, FindState* state) {
  Argument(state) = {};
  const CK_ATTRIBUTE* given = FindAttributeInArray(ArgumentSpan(attributes, count), CKA_CLASS);
  if (given == nullptr || given->ulValueLen != sizeof(CK_OBJECT_CLASS)) return;

  state->classGiven = 1;
  const CK_OBJECT_CLASS objectClass = Required(HostAttributes(given, 1).Ulong(CKA_CLASS));
  MoveTo(*state, Required(MapClassToObjectFile(objectClass), CKR_ATTRIBUTE_VALUE_INVALID).id);
}

CK_RV FindObjects(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                  CK_ATTRIBUTE* attributes, uint32_t count, FindState* state, ObjectHandle* handle,
                  CK_OBJECT_CLASS* objectClass, CK_BBOOL* isPrivate) {
  Token token(context, session, profile);
  ObjectWalk walk(token, Argument(state), ObjectWalk::Start::kInApplicationDf);
  const HostTemplate wanted = ArgumentSpan(attributes, count);
  RequireArguments(handle, objectClass, isPrivate);
  const auto report = [&](CK_RV verdict, ObjectHandle found, CreatedObjectInfo info) {
    *objectClass = info.objectClass;
    *isPrivate = info.isPrivate;
    if (verdict == CKR_OK) *handle = found;
    return verdict;
  };

  token.BeginProtectedCall();
  while (const auto object = walk.NextTokenObject()) {
    if (!token.MaySee(object->IsPrivate())) continue;
    return report(ReadObjectAttributes(token, *object, wanted), object->handle(),
                  {object->file.objectClass, object->IsPrivate()});
  }
  while (const auto found = walk.NextSessionObject()) {
    const SessionObject& object = GetSessionObject(*context, *found);
    if (!token.MaySee(IsPrivate(object))) continue;
    return report(ReadSessionObjectAttributes(object, wanted), *found,
                  {object.objectClass, IsPrivate(object)});
  }
  return CKR_NO_EVENT;
}

}  // namespace tolven
