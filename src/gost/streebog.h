// The hash function GOST R 34.11-2012 with a result of 256 bits.
#pragma once

#include "base/bytes.h"

namespace tolven {

using Digest256 = SecureArray<32>;

// The digest as a little-endian number, which is how hosts and OpenSSL write it.
Digest256 DigestStreebog256(ByteView data);

}  // namespace tolven
