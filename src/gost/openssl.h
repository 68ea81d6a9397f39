// OpenSSL's objects and conventions in the module's terms.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <climits>
#include <functional>
#include <memory>

#include "base/bytes.h"
#include "base/errors.h"
#include "base/owned.h"
#include "gost/gost28147.h"

namespace tolven {

using BignumPtr = Owned<BIGNUM, BN_clear_free>;
using KeyPtr = Owned<EVP_PKEY, EVP_PKEY_free>;
using CertificatePtr = Owned<X509, X509_free>;

// A length as the int that many of the library's functions take.
inline int IntSize(size_t size) {
  Require(size <= INT_MAX);
  return static_cast<int>(size);
}

inline ByteView StringBytes(const ASN1_STRING& string) {
  return {ASN1_STRING_get0_data(&string), static_cast<size_t>(ASN1_STRING_length(&string))};
}

inline void SetStringBytes(ASN1_STRING& string, ByteView bytes) {
  Require(ASN1_STRING_set(&string, bytes.data(), IntSize(bytes.size())) == 1);
}

// Decodes with a d2i function; null when the bytes are not such an object.
template <typename Pointer, typename Decoder>
Pointer DecodeDer(Decoder decode, ByteView der) {
  if (der.empty() || der.size() > INT_MAX) return nullptr;
  const uint8_t* start = der.data();
  return Pointer(decode(nullptr, &start, IntSize(der.size())));
}

// Encodes with an i2d function.
template <typename Encoder, typename Object>
Bytes EncodeDer(Encoder encode, Object* object) {
  const int length = encode(object, nullptr);
  Require(length > 0);
  Bytes der(static_cast<size_t>(length));
  uint8_t* start = der.data();
  Require(encode(object, &start) == length);
  return der;
}

// An AlgorithmIdentifier whose parameter is V_ASN1_NULL, or V_ASN1_UNDEF for none.
Owned<X509_ALGOR, X509_ALGOR_free> MakeAlgorithm(int nid, int parameterType);

// From the contents of the two fields of a SubjectPublicKeyInfo. An invalid key fails the call.
KeyPtr MakePublicKey(ByteView algorithm, ByteView key);

// The number as `size` big-endian bytes; one that does not fit fails the call.
SecureBytes BigEndianBytes(const BIGNUM* number, size_t size);

// A null algorithm, as a missing engine leaves it, fails the call.
SecureBytes RunEvpDigest(const EVP_MD* algorithm, ByteView data);

// Runs a cipher without padding. The output has the input's length and may be the same buffer.
// `configure` may send controls to the context once it has its key.
void RunEvpCipher(const EVP_CIPHER* cipher, Direction direction, ByteView key, ByteView iv,
                  ByteView input, MutableBytes output,
                  const std::function<void(EVP_CIPHER_CTX*)>& configure = nullptr);

}  // namespace tolven
