// Attributes with their own copies of the values, which are wiped when they go: templates carry
// keys.
#pragma once

#include <optional>

#include "base/bytes.h"
#include "base/errors.h"

namespace tolven {

struct Attribute {
  CK_ATTRIBUTE_TYPE type;
  CK_ULONG length;    // as the host stated it
  SecureBytes value;  // empty when the host gave no pointer or marked the value unavailable

  bool IsAvailable() const { return length != CK_UNAVAILABLE_INFORMATION; }
  bool HasValue() const { return value.size() == length; }
};

// Attributes in the order in which they were added. Of several with one type the first counts.
class AttributeList {
 public:
  AttributeList() = default;
  explicit AttributeList(std::span<const CK_ATTRIBUTE> attributes);

  // A copy that takes any number of attributes.
  AttributeList Unbounded() const;

  auto begin() const { return attributes_.begin(); }
  auto end() const { return attributes_.end(); }
  size_t size() const { return attributes_.size(); }
  bool empty() const { return attributes_.empty(); }

  const Attribute* Find(CK_ATTRIBUTE_TYPE type) const;
  bool Has(CK_ATTRIBUTE_TYPE type) const { return Find(type) != nullptr; }

  // Nothing for an attribute that is absent or unavailable. A length without a value is invalid.
  std::optional<ByteView> Value(CK_ATTRIBUTE_TYPE type) const;
  // The same, where the template is incomplete without it.
  ByteView RequiredValue(CK_ATTRIBUTE_TYPE type) const;

  // Nothing for an absent attribute; one of another length fails the call.
  std::optional<bool> Bool(CK_ATTRIBUTE_TYPE type) const;
  std::optional<CK_ULONG> Ulong(CK_ATTRIBUTE_TYPE type, CK_RV misfit = CKR_FUNCTION_FAILED) const;

  // A boolean that counts as absent when it has another length.
  bool Flag(CK_ATTRIBUTE_TYPE type, bool whenAbsent = false) const;

  void Add(CK_ATTRIBUTE_TYPE type, ByteView value);
  void AddBool(CK_ATTRIBUTE_TYPE type, bool value);
  void AddUlong(CK_ATTRIBUTE_TYPE type, CK_ULONG value);

  // Removes every attribute of the type; the rest keep their order.
  void Remove(CK_ATTRIBUTE_TYPE type);
  void Remove(std::initializer_list<CK_ATTRIBUTE_TYPE> types);

  // Remove, then Add.
  void Replace(CK_ATTRIBUTE_TYPE type, ByteView value);
  void ReplaceBool(CK_ATTRIBUTE_TYPE type, bool value);

  // Replace, unless the attribute has an available value.
  void Supply(CK_ATTRIBUTE_TYPE type, ByteView value);

 protected:
  size_t capacity_ = SIZE_MAX;

 private:
  std::vector<Attribute> attributes_;
};

// The attributes of one object. Adding more than fit fails the call.
class AttributeTemplate : public AttributeList {
 public:
  static constexpr size_t kCapacity = 30;

  AttributeTemplate() { capacity_ = kCapacity; }
  explicit AttributeTemplate(AttributeList attributes, CK_RV tooMany = CKR_FUNCTION_FAILED);
};

// A copy of the host's array.
AttributeList HostAttributes(const CK_ATTRIBUTE* attributes, uint32_t count);

// The first attribute of that type in a host's array, or null.
const CK_ATTRIBUTE* FindAttributeInArray(std::span<const CK_ATTRIBUTE> attributes,
                                         CK_ATTRIBUTE_TYPE type);

// Hands the list to the host, which releases the values through FreeSensitiveBuffer and then the
// array through FreeBuffer. An empty list is a null array.
void ExportAttributeList(const AttributeList& list, CK_ATTRIBUTE*& array, uint32_t& count);

// Wipes and frees the values of an exported array.
void FreeAttributeValues(std::span<const CK_ATTRIBUTE> attributes);

}  // namespace tolven
