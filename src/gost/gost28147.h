// The block cipher GOST 28147-89, for keys whose value the host may hold.
#pragma once

#include "base/bytes.h"
#include "gost/parameter_sets.h"

namespace tolven {

enum class Direction { kEncrypt, kDecrypt };

inline constexpr size_t kGost28147KeySize = 32;
inline constexpr size_t kGost28147BlockSize = 8;

using Gost28147Iv = ByteArray<kGost28147BlockSize>;
using Mac = ByteArray<4>;

class Gost28147Context {
 public:
  using Tables = std::array<std::array<uint32_t, 256>, 4>;

  // Fails the call for a key of another length and for a set without S-boxes.
  Gost28147Context(ByteView key, CipherParamSet paramSet);
  Gost28147Context(const Gost28147Context&) = delete;
  ~Gost28147Context();

  // Whole blocks. The output has the input's length and may be the same buffer.
  void CipherEcb(Direction direction, ByteView input, MutableBytes output) const;

  Mac ComputeMac(const Gost28147Iv& iv, ByteView data) const;

 private:
  const Tables& tables_;
  std::array<uint32_t, 32> encryptionKeys_;
  std::array<uint32_t, 32> decryptionKeys_;
};

}  // namespace tolven
