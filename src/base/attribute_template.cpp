/*
 * Copies host attributes into wiping storage, reads them by type and exports them again. Lookups
 * rest on Find; Bool and Ulong check the stated length before they fetch the value. Additions pass
 * through Add, which enforces the capacity. Pointers and views handed out refer to the list's own
 * storage, so a change to the list can invalidate them. ExportAttributeList and
 * FreeAttributeValues share one rule for which values own memory.
 */
#include "base/attribute_template.h"

#include <cstdlib>

#include "base/byte_reader.h"
#include "base/host_arguments.h"
#include "base/table.h"

namespace tolven {
namespace {

ByteView ValueOf(const CK_ATTRIBUTE& attribute) {
  // The marker is the largest CK_ULONG and would otherwise become the size of a span.
  if (attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION) return {};
  return OptionalSpan(static_cast<const uint8_t*>(attribute.pValue), attribute.ulValueLen);
}

}  // namespace

AttributeList::AttributeList(std::span<const CK_ATTRIBUTE> attributes) {
  for (const CK_ATTRIBUTE& attribute : attributes) {
    // Keeps the stated length beside the copy: a null pointer with length 32 gives an empty value,
    // and HasValue is then false.
    attributes_.push_back(
        {attribute.type, attribute.ulValueLen, ToSecureBytes(ValueOf(attribute))});
  }
}

AttributeList AttributeList::Unbounded() const {
  // Only the attributes are copied, so capacity_ keeps its default of SIZE_MAX; copying the whole
  // object would carry a template's limit along.
  AttributeList copy;
  copy.attributes_ = attributes_;
  return copy;
}

const Attribute* AttributeList::Find(CK_ATTRIBUTE_TYPE type) const {
  return FindRow(attributes_, &Attribute::type, type);
}

std::optional<ByteView> AttributeList::Value(CK_ATTRIBUTE_TYPE type) const {
  const Attribute* attribute = Find(type);
  if (attribute == nullptr || !attribute->IsAvailable()) return std::nullopt;
  Require(attribute->HasValue(), CKR_ATTRIBUTE_VALUE_INVALID);
  return attribute->value;
}

ByteView AttributeList::RequiredValue(CK_ATTRIBUTE_TYPE type) const {
  return Required(Value(type), CKR_TEMPLATE_INCOMPLETE);
}

std::optional<bool> AttributeList::Bool(CK_ATTRIBUTE_TYPE type) const {
  const Attribute* attribute = Find(type);
  if (attribute == nullptr) return std::nullopt;
  // An unavailable attribute fails here as well, because its length is the marker.
  Require(attribute->length == sizeof(CK_BBOOL));
  return RequiredValue(type)[0] == CK_TRUE;
}

std::optional<CK_ULONG> AttributeList::Ulong(CK_ATTRIBUTE_TYPE type, CK_RV misfit) const {
  const Attribute* attribute = Find(type);
  if (attribute == nullptr) return std::nullopt;
  // misfit covers only a wrong length; the right length without a value fails as
  // CKR_ATTRIBUTE_VALUE_INVALID.
  Require(attribute->length == sizeof(CK_ULONG), misfit);
  return RecordFrom<CK_ULONG>(RequiredValue(type));
}

bool AttributeList::Flag(CK_ATTRIBUTE_TYPE type, bool whenAbsent) const {
  const Attribute* attribute = Find(type);
  // Looks at the copied value, not the stated length, so a null pointer or an unavailable value
  // also yields whenAbsent.
  if (attribute == nullptr || attribute->value.size() != sizeof(CK_BBOOL)) return whenAbsent;
  return attribute->value[0] == CK_TRUE;
}

void AttributeList::Add(CK_ATTRIBUTE_TYPE type, ByteView value) {
  Require(size() < capacity_);
  attributes_.push_back({type, static_cast<CK_ULONG>(value.size()), ToSecureBytes(value)});
}

void AttributeList::AddBool(CK_ATTRIBUTE_TYPE type, bool value) {
  Add(type, BytesOf(value ? CK_TRUE : CK_FALSE));
}

void AttributeList::AddUlong(CK_ATTRIBUTE_TYPE type, CK_ULONG value) { Add(type, BytesOf(value)); }

void AttributeList::Remove(CK_ATTRIBUTE_TYPE type) {
  std::erase_if(attributes_, [type](const Attribute& each) { return each.type == type; });
}

void AttributeList::Remove(std::initializer_list<CK_ATTRIBUTE_TYPE> types) {
  for (CK_ATTRIBUTE_TYPE type : types) Remove(type);
}

void AttributeList::Replace(CK_ATTRIBUTE_TYPE type, ByteView value) {
  // Removing first frees a place, so a full template can still replace an attribute. The new one
  // goes to the end, and value must not view the attribute being removed.
  Remove(type);
  Add(type, value);
}

void AttributeList::ReplaceBool(CK_ATTRIBUTE_TYPE type, bool value) {
  Remove(type);
  AddBool(type, value);
}

void AttributeList::Supply(CK_ATTRIBUTE_TYPE type, ByteView value) {
  // An available value of length 0 is kept; a length without a value makes Value throw.
  if (!Value(type)) Replace(type, value);
}

AttributeTemplate::AttributeTemplate(AttributeList attributes, CK_RV tooMany)
    : AttributeList(std::move(attributes)) {
  // The base takes over the capacity of the list it is moved from, so the limit has to be set
  // here.
  capacity_ = kCapacity;
  Require(size() <= kCapacity, tooMany);
}

AttributeList HostAttributes(const CK_ATTRIBUTE* attributes, uint32_t count) {
  return AttributeList(ArgumentSpan(attributes, count));
}

const CK_ATTRIBUTE* FindAttributeInArray(std::span<const CK_ATTRIBUTE> attributes,
                                         CK_ATTRIBUTE_TYPE type) {
  for (const CK_ATTRIBUTE& attribute : attributes) {
    if (attribute.type == type) return &attribute;
  }
  return nullptr;
}

void ExportAttributeList(const AttributeList& list, CK_ATTRIBUTE*& array, uint32_t& count) {
  std::vector<CK_ATTRIBUTE> copies;
  // With the room reserved, push_back cannot fail after CopyForHost has allocated a value that
  // copies does not yet hold.
  copies.reserve(list.size());
  try {
    for (const Attribute& attribute : list) {
      copies.push_back({attribute.type, CopyForHost(attribute.value), attribute.length});
    }
    array = reinterpret_cast<CK_ATTRIBUTE*>(CopyForHost(
        {reinterpret_cast<const uint8_t*>(copies.data()), copies.size() * sizeof(CK_ATTRIBUTE)}));
    count = static_cast<uint32_t>(copies.size());
  } catch (...) {
    FreeAttributeValues(copies);
    throw;
  }
}

void FreeAttributeValues(std::span<const CK_ATTRIBUTE> attributes) {
  for (const CK_ATTRIBUTE& attribute : attributes) {
    // Skips null pointers, zero lengths and the unavailable marker, which must not reach the wipe
    // as a length.
    if (!ValueOf(attribute).empty()) WipeAndFreeBuffer(attribute.pValue, attribute.ulValueLen);
  }
}

}  // namespace tolven
