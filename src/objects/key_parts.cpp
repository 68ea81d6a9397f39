/*
 * Breaks an OpenSSL private key into one attribute list for each half of the pair.
 * ExtractKeyParts() chooses by the key's base type, and each extractor first makes sure that the
 * card has such a size or curve. Numbers are written at fixed widths, big-endian for RSA and P-256
 * and reversed for GOST. A component that the key lacks fails the call through Required().
 */
#include "objects/key_parts.h"

#include <openssl/ec.h>
#include <openssl/rsa.h>

#include "base/byte_writer.h"
#include "base/table.h"
#include "objects/key_pair_files.h"

namespace tolven {
namespace {

constexpr size_t kWordSize = 8;
constexpr int kShortestNumber = 15;  // in bytes; a shorter key or coordinate is no honest one

// Rounds the byte count up to a multiple of eight: 127 bytes give 134 / 8 * 8 = 128, and 120 stay
// 120.
size_t WordsLength(const BIGNUM* number) {
  const auto bytes = static_cast<size_t>(BN_num_bytes(&Required(number)));
  return (bytes + kWordSize - 1) / kWordSize * kWordSize;
}

// A part is counted in whole words: most must fill their place, CRT exponents may fall short.
SecureBytes RsaPart(const BIGNUM* number, size_t size, bool mayBeShorter = false) {
  const size_t length = WordsLength(number);
  // For a size of 128, numbers of 121 to 128 bytes count as full. One of 120 bytes passes only
  // with `mayBeShorter`, and one of 129 never does.
  Require(length == size || (mayBeShorter && length < size));
  return BigEndianBytes(number, size);
}

KeyParts ExtractRsaKeyParts(const RSA& key) {
  const size_t size = WordsLength(RSA_get0_n(&key));
  // The modulus sets the size that the other parts are measured against; one of 249 to 256 bytes
  // counts as 2048 bits.
  Require(IsOneOf(size, {kRsa1024Size, kRsa2048Size}));

  KeyParts parts{CKK_RSA, {}, {}};
  parts.publicParts.Add(CKA_MODULUS, BigEndianBytes(RSA_get0_n(&key), size));
  // The exponent gets one word, so 65537 becomes 00 00 00 00 00 01 00 01. ExponentCode() skips
  // such zeros.
  parts.publicParts.Add(CKA_PUBLIC_EXPONENT, RsaPart(RSA_get0_e(&key), kWordSize));
  // Copied while the list holds just the modulus and public exponent, because
  // ImportRsaPrivateKey() may need both. What is added from here on stays out of the public half.
  parts.privateParts = parts.publicParts;
  parts.privateParts.Add(CKA_PRIVATE_EXPONENT, RsaPart(RSA_get0_d(&key), size));
  parts.privateParts.Add(CKA_PRIME_1, RsaPart(RSA_get0_p(&key), size / 2));
  parts.privateParts.Add(CKA_PRIME_2, RsaPart(RSA_get0_q(&key), size / 2));
  parts.privateParts.Add(CKA_EXPONENT_1, RsaPart(RSA_get0_dmp1(&key), size / 2, true));
  parts.privateParts.Add(CKA_EXPONENT_2, RsaPart(RSA_get0_dmq1(&key), size / 2, true));
  parts.privateParts.Add(CKA_COEFFICIENT, RsaPart(RSA_get0_iqmp(&key), size / 2));
  return parts;
}

SecureBytes Scalar(const BIGNUM* number) {
  // A number with a few leading zero bytes is still accepted and padded: 31 bytes come out as 32.
  Require(BN_num_bytes(&Required(number)) >= kShortestNumber);
  return BigEndianBytes(number, kScalarSize);
}

SecureBytes PublicPoint(const EC_KEY& key) {
  const BignumPtr x(BN_new());
  const BignumPtr y(BN_new());
  Require(x && y &&
          EC_POINT_get_affine_coordinates(EC_KEY_get0_group(&key),
                                          &Required(EC_KEY_get0_public_key(&key)), x.get(), y.get(),
                                          nullptr) == 1);
  return Join(Scalar(x.get()), Scalar(y.get()));
}

KeyParts ExtractGostKeyParts(const EC_KEY& key, ByteView hashOid) {
  const GostCurve& curve =
      Required(FindCurveByNid(EC_GROUP_get_curve_name(&Required(EC_KEY_get0_group(&key)))));
  KeyParts parts{CKK_GOSTR3410, {}, {}};
  parts.publicParts.Add(CKA_VALUE, ReverseBytes32(PublicPoint(key)));
  parts.privateParts.Add(CKA_VALUE, ReverseBytes32(Scalar(EC_KEY_get0_private_key(&key))));
  // Both halves carry the parameters, since either may be the one that creates the key file, and
  // GostKeyKind() requires them.
  for (AttributeList* half : {&parts.publicParts, &parts.privateParts}) {
    half->Add(CKA_GOSTR3410_PARAMS, curve.oid);
    half->Add(CKA_GOSTR3411_PARAMS, hashOid);
  }
  return parts;
}

KeyParts ExtractEcKeyParts(const EC_KEY& key) {
  // By the parameters, since a key may spell its curve out and not name it.
  const Owned<EC_GROUP, EC_GROUP_free> p256(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  // EC_GROUP_cmp() gives 0 only for equal groups, so a comparison that fails is refused like
  // another curve.
  Require(p256 && EC_GROUP_cmp(&Required(EC_KEY_get0_group(&key)), p256.get(), nullptr) == 0);

  KeyParts parts{CKK_EC, {}, {}};
  parts.publicParts.Add(CKA_EC_POINT, Join(kEcPointPrefix, PublicPoint(key)));
  parts.privateParts.Add(CKA_VALUE, Scalar(EC_KEY_get0_private_key(&key)));
  parts.publicParts.Add(CKA_EC_PARAMS, kP256Oid);
  parts.privateParts.Add(CKA_EC_PARAMS, kP256Oid);
  return parts;
}

// The engine keeps its keys as EC keys, but the library hands them out only untyped.
const EC_KEY& GostKey(const EVP_PKEY& key) {
  // The cast is checked by nothing. It holds only for the two GOST types for which
  // ExtractKeyParts() calls this.
  return Required(static_cast<const EC_KEY*>(EVP_PKEY_get0(&key)));
}

}  // namespace

KeyParts ExtractKeyParts(const EVP_PKEY& key) {
  switch (EVP_PKEY_get_base_id(&key)) {
    case EVP_PKEY_RSA:
      return ExtractRsaKeyParts(Required(EVP_PKEY_get0_RSA(&key)));
    case EVP_PKEY_EC:
      return ExtractEcKeyParts(Required(EVP_PKEY_get0_EC_KEY(&key)));
    case NID_id_GostR3410_2001:
      // The key's type alone settles the hash parameters: a 2001 key gets those of GOST 94, a 2012
      // key those of Streebog.
      return ExtractGostKeyParts(GostKey(key), kGost94Oid);
    case NID_id_GostR3410_2012_256:
      return ExtractGostKeyParts(GostKey(key), kStreebog256Oid);
    default:
      Fail();
  }
}

}  // namespace tolven
