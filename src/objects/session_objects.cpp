#include "objects/session_objects.h"

#include "base/byte_reader.h"
#include "base/host_arguments.h"
#include "objects/object_layout.h"
#include "objects/object_record.h"

namespace tolven {

ObjectHandle CreateSessionObject(CardContext& context, CK_OBJECT_CLASS objectClass,
                                 AttributeTemplate attributes) {
  for (const Attribute& attribute : attributes) {
    Require(attribute.HasValue() || !attribute.IsAvailable(), CKR_ATTRIBUTE_VALUE_INVALID);
  }
  std::vector<SessionObject>& objects = GetOrCreateTokenCache(context).sessionObjects;
  size_t place = 0;
  while (place < objects.size() && !objects[place].attributes.empty()) ++place;
  Require(place < UINT8_MAX, CKR_DEVICE_MEMORY);

  if (place == objects.size()) objects.emplace_back();
  objects[place] = {std::move(attributes), objectClass};
  return MakeHandle(kSessionObjects, LowByte(place + 1));
}

SessionObject* FindSessionPlace(const CardContext& context, uint8_t index) {
  TokenCache* cache = FindTokenCache(context);
  if (cache == nullptr || index == 0 || index > cache->sessionObjects.size()) return nullptr;
  return &cache->sessionObjects[index - 1];
}

SessionObject& GetSessionObject(const CardContext& context, const ObjectHandle& handle) {
  SessionObject& object = Required(FindSessionPlace(context, handle.recordNumber));
  Require(!object.attributes.empty());
  return object;
}

bool IsPrivate(const SessionObject& object) {
  return object.objectClass == CKO_SECRET_KEY && object.attributes.Flag(CKA_PRIVATE);
}

bool IsSensitive(const SessionObject& object) {
  return object.objectClass == CKO_SECRET_KEY && IsSensitive(object.attributes);
}

void DestroySessionObjects(CardContext* context, const void*, const HandleVectors* handles) {
  if (FindTokenCache(Argument(context)) == nullptr) return;
  for (const ByteVector& vector : ArgumentSpan(Argument(handles))) {
    ByteReader reader(ArgumentSpan(vector));
    if (!reader.Has(sizeof(ObjectHandle))) continue;
    const auto handle = RecordFrom<ObjectHandle>(reader.Take(sizeof(ObjectHandle)));
    SessionObject* object = FindSessionPlace(*context, handle.recordNumber);
    if (FileOf(handle) == kSessionObjects && object != nullptr) *object = {};
  }
}

}  // namespace tolven
