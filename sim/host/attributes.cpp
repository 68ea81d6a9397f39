/*
 * Looks up, merges and filters attribute templates by type, and lays them out as the CK_ATTRIBUTE
 * records that slots take.
 */
#include "host/attributes.h"

#include <algorithm>

namespace tolven::sim {

std::optional<Bytes> Template::Find(CK_ATTRIBUTE_TYPE type) const {
  const auto attribute = std::ranges::find(*this, type, &Attribute::type);
  if (attribute == end()) return std::nullopt;
  return attribute->value;
}

Template Template::With(const Template& changes) const {
  Template result = *this;
  for (const Attribute& change : changes) {
    // The search runs over the growing copy, so of two changes with the same new type the later
    // one wins.
    const auto place = std::ranges::find(result, change.type, &Attribute::type);
    if (place == result.end()) {
      result.push_back(change);
    } else {
      *place = change;
    }
  }
  return result;
}

Template Template::Without(CK_ATTRIBUTE_TYPE type) const {
  Template result = *this;
  std::erase_if(result, [type](const Attribute& attribute) { return attribute.type == type; });
  return result;
}

std::vector<CK_ATTRIBUTE> Template::Array() const {
  std::vector<CK_ATTRIBUTE> array;
  for (const Attribute& attribute : *this) {
    // CK_ATTRIBUTE has just a mutable pointer, even for input, hence the cast.
    array.push_back(
        {attribute.type, const_cast<uint8_t*>(attribute.value.data()), Length(attribute.value)});
  }
  return array;
}

}  // namespace tolven::sim
