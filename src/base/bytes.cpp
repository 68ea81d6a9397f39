/*
 * Implements the byte-string helpers; the copying ones check sizes before they write, so a failed
 * call leaves the target unchanged.
 */
#include "base/bytes.h"

#include <cstdlib>
#include <cstring>

#include "base/errors.h"

namespace tolven {

void WipeBuffer(void* buffer, size_t length) {
  if (buffer == nullptr) return;
  std::memset(buffer, 0, length);
  // Tells the compiler that the zeros are read, so that the store is not a dead one.
  asm volatile("" : : "r"(buffer) : "memory");
}

void WipeAndFreeBuffer(void* buffer, size_t length) {
  WipeBuffer(buffer, length);
  std::free(buffer);
}

bool EqualInConstantTime(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  volatile unsigned difference = 0;
  // Collects the differences of all bytes without an early exit; volatile keeps the compiler from
  // adding one. Only unequal lengths return early.
  for (size_t i = 0; i < a.size(); ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

void CopyInto(MutableBytes target, ByteView source) {
  Require(source.size() <= target.size());
  // memmove allows the two to overlap, and the test keeps an empty view's null pointer away from
  // it.
  if (!source.empty()) std::memmove(target.data(), source.data(), source.size());
}

void CopyRightAligned(MutableBytes target, ByteView source) {
  // last() needs this check before it. Copying 01 02 into four bytes fills the last two and leaves
  // the first two as they were.
  Require(source.size() <= target.size());
  CopyInto(target.last(source.size()), source);
}

SecureBytes ReverseBytes32(ByteView bytes) {
  constexpr size_t kNumberSize = 32;
  // A partial number would carry the iterator past the end. 64 bytes are turned as 0 to 31 and 32
  // to 63.
  Require(bytes.size() % kNumberSize == 0);
  SecureBytes turned = ToSecureBytes(bytes);
  for (auto number = turned.begin(); number != turned.end(); number += kNumberSize) {
    std::reverse(number, number + kNumberSize);
  }
  return turned;
}

std::string ToHex(ByteView bytes, std::string_view digits) {
  std::string text;
  for (uint8_t byte : bytes) text += {digits[byte >> 4], digits[byte & 0xF]};
  return text;
}

}  // namespace tolven
