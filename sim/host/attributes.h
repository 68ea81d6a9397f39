// Attribute templates as a host writes them: {{CKA_CLASS, CKO_DATA}, {CKA_TOKEN, true}}.
#pragma once

#include <concepts>
#include <optional>
#include <string_view>

#include "softcard/bytes.h"
#include "tolven/pkcs11.h"

namespace tolven::sim {

using Bytes = softcard::Bytes;

inline Bytes Text(std::string_view text) { return {text.begin(), text.end()}; }

// A length as the slots take it.
uint32_t Length(const auto& range) { return static_cast<uint32_t>(std::size(range)); }

struct Attribute {
  Attribute(CK_ATTRIBUTE_TYPE attributeType, Bytes bytes)
      : type(attributeType), value(std::move(bytes)) {}
  Attribute(CK_ATTRIBUTE_TYPE attributeType, std::string_view text)
      : Attribute(attributeType, Text(text)) {}
  Attribute(CK_ATTRIBUTE_TYPE attributeType, std::same_as<bool> auto flag)
      : Attribute(attributeType, Bytes(1, flag)) {}
  Attribute(CK_ATTRIBUTE_TYPE attributeType, std::same_as<CK_ULONG> auto number)
      : Attribute(attributeType,
                  std::string_view(reinterpret_cast<char*>(&number), sizeof number)) {}

  friend bool operator==(const Attribute&, const Attribute&) = default;

  CK_ATTRIBUTE_TYPE type;
  Bytes value;
};

class Template : public std::vector<Attribute> {
 public:
  using vector::vector;

  // The first value of that type.
  std::optional<Bytes> Find(CK_ATTRIBUTE_TYPE type) const;

  // A copy in which the changes replace the attributes of their types, or follow the rest.
  Template With(const Template& changes) const;
  Template Without(CK_ATTRIBUTE_TYPE type) const;

  // The array for a slot. It points into this template.
  std::vector<CK_ATTRIBUTE> Array() const;
};

}  // namespace tolven::sim
