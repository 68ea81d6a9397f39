#pragma once

#include <cstddef>
#include <cstdint>

#include "softcard/bytes.h"
#include "softcard/command.h"

namespace softcard {

inline constexpr size_t kMacSize = 4;

enum class CipherAlgorithm { kGost28147, kDes, kDes2, kAes128, kAes192, kAes256 };

// As MANAGE SECURITY ENVIRONMENT numbers them. CFB does no key meshing.
enum class CipherMode : uint8_t { kEcb = 1, kCbc = 2, kGostCfb = 8 };

enum class Direction { kEncrypt, kDecrypt };

// The parameter sets of GOST 28147-89, as key files number them.
enum class SboxSet : uint8_t {
  kZ = 0x00,
  kUnavailable = 0x02,  // 1.2.643.2.2.31.7: such a key is stored, but every use is refused
  kA = 0x11,
  kB = 0x12,
  kC = 0x13,
  kD = 0x14,
};

struct SecretKey {
  CipherAlgorithm algorithm;
  SboxSet sboxes;  // of a GOST key
  Bytes value;
};

bool IsSboxSet(uint8_t code);
size_t BlockSizeOf(CipherAlgorithm algorithm);

// Answers one piece of a chain with as many bytes as it brought. Only the last piece in CFB may
// end inside a block. `iv` has the size of a block.
Bytes CipherPiece(const SecretKey& key, CipherMode mode, Direction direction, ByteView iv,
                  Command& piece);

// The GOST 28147-89 MAC of whole blocks. A single block is followed by a block of zeros.
Bytes ComputeMac(const SecretKey& key, ByteView iv, ByteView message);

// The key diversification of RFC 4357, section 6.5, of a 32-byte key with an 8-byte UKM.
Bytes Diversify(Bytes key, SboxSet sboxes, ByteView ukm);

}  // namespace softcard
