#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace softcard {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline Bytes ToBytes(ByteView bytes) { return {bytes.begin(), bytes.end()}; }

inline Bytes Reversed(ByteView bytes) { return {bytes.rbegin(), bytes.rend()}; }

inline void Append(Bytes& bytes, ByteView more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

inline Bytes Join(std::initializer_list<ByteView> parts) {
  Bytes joined;
  for (ByteView part : parts) Append(joined, part);
  return joined;
}

// Of at most four bytes.
inline uint32_t FromBigEndian(ByteView bytes) {
  uint32_t value = 0;
  for (uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

inline Bytes ToBigEndian(size_t value, size_t size) {
  Bytes bytes(size);
  for (size_t i = size; i-- > 0; value >>= 8) bytes[i] = static_cast<uint8_t>(value);
  return bytes;
}

}  // namespace softcard
