#pragma once

#include <cstddef>

#include "softcard/bytes.h"

// GOST R 34.10 and ECDSA. Unless a function says otherwise, a private key and a digest are one
// big-endian number, a public key is X then Y, and a signature is r then s. A stored key that does
// not belong to its curve is refused.
namespace softcard {

inline constexpr size_t kScalarSize = 32;
inline constexpr size_t kPointSize = 2 * kScalarSize;
inline constexpr size_t kSignatureSize = 2 * kScalarSize;
inline constexpr size_t kUkmSize = 8;

enum class Curve {
  kGostTest,  // 1.2.643.2.2.35.0
  kGostA,     // 1.2.643.2.2.35.1 and 36.0
  kGostB,     // 1.2.643.2.2.35.2
  kGostC,     // 1.2.643.2.2.35.3 and 36.1
  kP256,
};

bool IsPrivateKey(Curve curve, ByteView privateKey);
Bytes GeneratePrivateKey(Curve curve);
Bytes PublicKeyOf(Curve curve, ByteView privateKey);

Bytes SignDigest(Curve curve, ByteView privateKey, ByteView digest);
bool SignatureHolds(Curve curve, ByteView publicKey, ByteView digest, ByteView signature);

// By RFC 4357, or by RFC 7836 with a 256-bit result.
enum class Vko { k2001, k2012 };

// The peer's x and y and the UKM are little-endian. Refuses a point off the curve and a zero UKM.
Bytes AgreeByVko(Vko kind, Curve curve, ByteView privateKey, ByteView peer, ByteView ukm);

}  // namespace softcard
