// Byte strings: views, owners that wipe themselves, and numbers in a fixed byte order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tolven {

using ByteView = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;
using Bytes = std::vector<uint8_t>;
template <size_t N>
using ByteArray = std::array<uint8_t, N>;

// Writes zeros in a way that the optimiser may not remove. A null buffer is left alone.
void WipeBuffer(void* buffer, size_t length);

// For memory from malloc.
void WipeAndFreeBuffer(void* buffer, size_t length);

template <typename T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) {}

  T* allocate(size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* memory, size_t count) {
    WipeBuffer(memory, count * sizeof(T));
    std::allocator<T>().deallocate(memory, count);
  }
  friend bool operator==(WipingAllocator, WipingAllocator) { return true; }
};

// Wipes its storage when it is released and when it grows.
using SecureBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

// A secret of fixed length, wiped when it goes out of scope.
template <size_t N>
struct SecureArray : ByteArray<N> {
  SecureArray() : ByteArray<N>() {}
  SecureArray(const SecureArray&) = default;
  SecureArray& operator=(const SecureArray&) = default;
  ~SecureArray() { WipeBuffer(this->data(), N); }
};

inline Bytes ToBytes(ByteView bytes) { return {bytes.begin(), bytes.end()}; }
inline SecureBytes ToSecureBytes(ByteView bytes) { return {bytes.begin(), bytes.end()}; }

inline ByteView TextBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The memory of a plain record or number.
template <typename T>
ByteView BytesOf(const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return {reinterpret_cast<const uint8_t*>(&value), sizeof value};
}

template <typename T>
MutableBytes MutableBytesOf(T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return {reinterpret_cast<uint8_t*>(&value), sizeof value};
}

constexpr bool Equal(ByteView a, ByteView b) { return std::ranges::equal(a, b); }

// Takes the same time wherever the two differ.
bool EqualInConstantTime(ByteView a, ByteView b);

constexpr bool IsAllZero(ByteView bytes) {
  return std::ranges::all_of(bytes, [](uint8_t byte) { return byte == 0; });
}

// A view that is as mutable as the bytes are.
template <typename Range>
constexpr auto FirstAtMost(Range&& bytes, size_t count) {
  return std::span(std::data(bytes), std::min(count, std::size(bytes)));
}

// Copies to the start of `target`; a source that does not fit fails the call.
void CopyInto(MutableBytes target, ByteView source);

// Copies to the end of `target`, as for a big-endian number.
void CopyRightAligned(MutableBytes target, ByteView source);

// Turns each 32-byte number of `bytes` between big-endian and little-endian: a digest or private
// key as a whole, a point as two halves that keep their places.
SecureBytes ReverseBytes32(ByteView bytes);

inline constexpr std::string_view kLowerCaseDigits = "0123456789abcdef";
inline constexpr std::string_view kUpperCaseDigits = "0123456789ABCDEF";
std::string ToHex(ByteView bytes, std::string_view digits = kLowerCaseDigits);

constexpr uint8_t LowByte(uint64_t value) { return static_cast<uint8_t>(value); }

template <size_t N>
constexpr ByteArray<N> LittleEndian(uint64_t value) {
  ByteArray<N> bytes{};
  for (size_t i = 0; i < N; ++i) bytes[i] = LowByte(value >> (8 * i));
  return bytes;
}

template <size_t N>
constexpr ByteArray<N> BigEndian(uint64_t value) {
  ByteArray<N> bytes = LittleEndian<N>(value);
  std::ranges::reverse(bytes);
  return bytes;
}

// The value of up to four bytes.
constexpr uint32_t FromBigEndian(ByteView bytes) {
  uint32_t value = 0;
  for (uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

constexpr uint32_t FromLittleEndian(ByteView bytes) {
  uint32_t value = 0;
  for (size_t i = bytes.size(); i > 0; --i) value = value << 8 | bytes[i - 1];
  return value;
}

}  // namespace tolven
