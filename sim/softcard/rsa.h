#pragma once

#include <cstddef>
#include <cstdint>

#include "softcard/bytes.h"

// Raw RSA on big-endian blocks of the modulus's size. A block that is not below the modulus is
// refused.
namespace softcard {

// The private part of a 1024-bit key is its exponent. That of a longer key is p, q, dp, dq and
// the inverse of q, each half as long as the modulus.
constexpr bool UsesCrt(size_t modulusSize) { return modulusSize > 128; }

constexpr size_t RsaPrivatePartSize(size_t modulusSize) {
  return UsesCrt(modulusSize) ? 5 * modulusSize / 2 : modulusSize;
}

struct RsaKey {
  Bytes modulus;
  Bytes privatePart;
};

RsaKey GenerateRsaKey(size_t modulusSize, uint32_t publicExponent);
Bytes RsaPublicOperation(ByteView modulus, uint32_t publicExponent, ByteView block);
Bytes RsaPrivateOperation(ByteView modulus, ByteView privatePart, ByteView block);

}  // namespace softcard
