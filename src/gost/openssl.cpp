/*
 * Carries out the module's OpenSSL calls and turns each reported failure into a failed call.
 * Results come back in owning pointers or in SecureBytes, so callers free nothing by hand.
 */
#include "gost/openssl.h"

#include "base/byte_reader.h"
#include "base/tlv.h"

namespace tolven {

Owned<X509_ALGOR, X509_ALGOR_free> MakeAlgorithm(int nid, int parameterType) {
  auto algorithm = Created<X509_ALGOR_free>(X509_ALGOR_new());
  Require(X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(nid), parameterType, nullptr) == 1);
  return algorithm;
}

// Wraps both fields in DER and lets OpenSSL decode the result, so its decoder picks the key type
// from the algorithm. The leading zero says that the bit string uses all bits of its last byte.
KeyPtr MakePublicKey(ByteView algorithm, ByteView key) {
  constexpr uint8_t kNoUnusedBits = 0;
  KeyPtr decoded = DecodeDer<KeyPtr>(d2i_PUBKEY, Tlv(kTagSequence, Tlv(kTagSequence, algorithm),
                                                     Tlv(kTagBitString, kNoUnusedBits, key)));
  Require(decoded != nullptr);
  return decoded;
}

SecureBytes BigEndianBytes(const BIGNUM* number, size_t size) {
  SecureBytes bytes(size);
  Require(number != nullptr && BN_bn2binpad(number, bytes.data(), IntSize(size)) >= 0);
  return bytes;
}

SecureBytes RunEvpDigest(const EVP_MD* algorithm, ByteView data) {
  Require(algorithm != nullptr);
  SecureBytes digest(EVP_MAX_MD_SIZE);
  unsigned size = 0;
  Require(EVP_Digest(data.data(), data.size(), digest.data(), &size, algorithm, nullptr) == 1);
  // The buffer starts at the largest digest size and is cut to what was written.
  digest.resize(size);
  return digest;
}

void RunEvpCipher(const EVP_CIPHER* cipher, Direction direction, ByteView key, ByteView iv,
                  ByteView input, MutableBytes output,
                  const std::function<void(EVP_CIPHER_CTX*)>& configure) {
  const Owned<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> context(EVP_CIPHER_CTX_new());
  Require(context && cipher != nullptr && output.size() == input.size());
  Require(IntSize(key.size()) == EVP_CIPHER_get_key_length(cipher));
  // A longer IV is accepted; the cipher reads only the bytes it needs.
  Require(IntSize(iv.size()) >= EVP_CIPHER_get_iv_length(cipher));
  Require(EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), iv.data(),
                            direction == Direction::kEncrypt) == 1);
  if (configure) configure(context.get());
  Require(EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1);

  constexpr size_t kMostPerUpdate = size_t{1} << 30;  // the library counts in ints
  for (ByteReader reader(input); !reader.AtEnd();) {
    const ByteView piece = reader.TakeAtMost(kMostPerUpdate);
    int written = 0;
    Require(EVP_CipherUpdate(context.get(), output.data(), &written, piece.data(),
                             IntSize(piece.size())) == 1);
    // There is no final call to flush leftovers, so each piece must come out whole. With a block
    // cipher mode, an input that ends in a partial block fails here.
    Require(written == IntSize(piece.size()));
    output = output.subspan(piece.size());
  }
}

}  // namespace tolven
