// Looking things up in the constant tables in which the module keeps its facts.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <type_traits>

namespace tolven {

// The first row whose `column` equals `key`, or null.
template <typename Table, typename Column, typename Key>
constexpr auto* FindRow(const Table& table, Column column, const Key& key) {
  const auto row = std::ranges::find(table, key, column);
  return row == std::end(table) ? nullptr : &*row;
}

template <typename T>
constexpr bool IsOneOf(T value, std::initializer_list<std::type_identity_t<T>> candidates) {
  return std::ranges::find(candidates, value) != candidates.end();
}

}  // namespace tolven
