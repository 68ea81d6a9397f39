// The GOST algorithms that come from OpenSSL's GOST engine. Without the engine they fail the call.
#pragma once

#include "gost/gost28147.h"
#include "gost/openssl.h"
#include "gost/streebog.h"

namespace tolven {

// GOST R 34.11-94 with the CryptoPro parameter set.
Digest256 DigestGost94(ByteView data);

// GOST 28147-89 in cipher-feedback mode without key meshing, as the card runs it.
void CipherGost28147WithEngine(Direction direction, ByteView key, CipherParamSet paramSet,
                               ByteView iv, ByteView input, MutableBytes output);

enum class GostStandard { k2001, k2012 };

// The point is x then y, each big-endian, as the card gives it. One that is not on the curve fails
// the call.
KeyPtr MakeGostPublicKeyFromPoint(ByteView point, const GostCurve& curve,
                                  GostStandard standard = GostStandard::k2001);

// Digest and signature in the hosts' byte order.
bool VerifyGostOnHost(EVP_PKEY& key, ByteView digest, ByteView signature);

}  // namespace tolven
