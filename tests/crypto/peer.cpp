/*
 * Runs digests, ciphers, MACs and public-key operations through OpenSSL's EVP calls and hands the
 * results back as plain byte strings. Library objects pass through Own, which stops on null and
 * ties them to their release function, and Check turns other failures into exceptions. Key
 * operations go from Begin, which prepares a context, through Transform to Output, which trims the
 * result to its length. The GOST engine must be loaded before its algorithms are looked up, so the
 * functions that look them up call LoadGostEngine first.
 */
#include "crypto/peer.h"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "support/gost_engine.h"

namespace tolven::test::peer {
namespace {

constexpr int kBlockSize = 8;
constexpr int kScalarSize = 32;
constexpr int kPointSize = 64;

// ERR_get_error takes the oldest entry off OpenSSL's error queue, so the exception carries the
// first error still waiting there.
void Check(bool succeeded) {
  if (!succeeded) throw std::runtime_error(ERR_error_string(ERR_get_error(), nullptr));
}

// Since null is refused here, a library constructor's result can be passed straight in without a
// test of its own.
template <typename T>
std::shared_ptr<T> Own(T* object, void (*release)(T*)) {
  Check(object != nullptr);
  return {object, release};
}

int Size(const Bytes& bytes) { return static_cast<int>(bytes.size()); }

template <typename T>
Bytes Der(int (*encode)(const T*, uint8_t**), const T* object) {
  // A null pointer makes the i2d function allocate the buffer itself, which is why it is released
  // with OPENSSL_free once copied.
  uint8_t* der = nullptr;
  const int length = encode(object, &der);
  Check(length > 0);
  Bytes bytes(der, der + length);
  OPENSSL_free(der);
  return bytes;
}

BIGNUM* ToNumber(const uint8_t* bytes, int size) { return BN_bin2bn(bytes, size, nullptr); }

Bytes FromNumber(const BIGNUM* number, size_t size) {
  Bytes bytes(size);
  // Pads with zeros on the left and fails if the number needs more than `size` bytes: 65537 in
  // four bytes is 00 01 00 01, and in two it throws.
  Check(BN_bn2binpad(number, bytes.data(), Size(bytes)) > 0);
  return bytes;
}

// What `produce(output, &length)` writes.
Bytes Output(const std::function<int(uint8_t*, size_t*)>& produce) {
  // The length goes in as the capacity and comes back as the count written. A result of a 4096-bit
  // RSA key, 512 bytes, just fits; a longer one makes the call fail.
  Bytes output(512);
  size_t length = output.size();
  Check(produce(output.data(), &length) > 0);
  output.resize(length);
  return output;
}

// The padding can be set only after `init` has chosen the operation. RSA padding constants start
// at 1, so 0 is free to mean that the default stays.
std::shared_ptr<EVP_PKEY_CTX> Begin(int (*init)(EVP_PKEY_CTX*), EVP_PKEY* key, int padding = 0) {
  const auto context = Own(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  Check(init(context.get()) == 1);
  if (padding != 0) Check(EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) > 0);
  return context;
}

// Signing, encryption and decryption share one function type in EVP, so the type of EVP_PKEY_sign
// serves for all three.
Bytes Transform(decltype(EVP_PKEY_sign) run, std::shared_ptr<EVP_PKEY_CTX> context,
                const Bytes& data) {
  return Output([&](uint8_t* output, size_t* length) {
    return run(context.get(), output, length, data.data(), data.size());
  });
}

Bytes RunCipher(const char* name, const Bytes& key, const Bytes& iv, const Bytes& data,
                const std::function<void(EVP_CIPHER_CTX*)>& configure) {
  LoadGostEngine();
  const auto context = Own(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Check(EVP_EncryptInit(context.get(), EVP_get_cipherbyname(name), key.data(), iv.data()) == 1);
  // Comes after the init, which selects the cipher that the settings apply to, and before any data
  // is processed.
  configure(context.get());
  // Padding can add up to a whole block, so 16 bytes under a padded 16-byte block cipher come out
  // as 32.
  Bytes output(data.size() + EVP_MAX_BLOCK_LENGTH);
  int body = 0;
  int tail = 0;
  Check(EVP_EncryptUpdate(context.get(), output.data(), &body, data.data(), Size(data)) == 1);
  // Writes behind what the update produced. With padding off, a block mode fails here if the data
  // is not a whole number of blocks.
  Check(EVP_EncryptFinal_ex(context.get(), output.data() + body, &tail) == 1);
  return {output.begin(), output.begin() + body + tail};
}

}  // namespace

Bytes Oid(const std::string& dotted) {
  // The 1 admits only the dotted form, not names. The temporary owner lives until Der has
  // returned.
  return Der(i2d_ASN1_OBJECT, Own(OBJ_txt2obj(dotted.c_str(), 1), ASN1_OBJECT_free).get());
}

Bytes Digest(const char* name, const Bytes& data) {
  LoadGostEngine();
  const EVP_MD* algorithm = EVP_get_digestbyname(name);
  Check(algorithm != nullptr);
  Bytes digest(static_cast<size_t>(EVP_MD_get_size(algorithm)));
  Check(EVP_Digest(data.data(), data.size(), digest.data(), nullptr, algorithm, nullptr) == 1);
  return digest;
}

Bytes Encrypt(const char* name, const Bytes& key, const Bytes& iv, const Bytes& data, bool padded) {
  return RunCipher(name, key, iv, data,
                   [&](EVP_CIPHER_CTX* context) { EVP_CIPHER_CTX_set_padding(context, padded); });
}

Bytes GostCfb(const Bytes& key, const Bytes& iv, const Bytes& data, const std::string& set) {
  return RunCipher("gost89", key, iv, data, [&](EVP_CIPHER_CTX* context) {
    // The control call takes a pointer to non-const, hence the copy, which lasts until the call is
    // over.
    Check(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_SET_SBOX, 0, std::string(set).data()) > 0);
    Check(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_KEY_MESH, 0, nullptr) > 0);
  });
}

// The engine has no ECB mode, but the first block of a key stream is the encrypted IV.
Bytes GostEcb(const Bytes& key, const Bytes& data) {
  Bytes output;
  // The data must be a whole number of 8-byte blocks, because the loop stops only on meeting the
  // end exactly. Encrypting eight zeros with the block as IV leaves the bare key stream, so 24
  // bytes take three separate runs.
  for (auto block = data.begin(); block != data.end(); block += kBlockSize) {
    softcard::Append(output, GostCfb(key, {block, block + kBlockSize}, Bytes(kBlockSize)));
  }
  return output;
}

// The engine's MAC starts from zeros, so the IV goes into the first block.
Bytes GostMac(const Bytes& key, const Bytes& iv, Bytes data) {
  LoadGostEngine();
  // Data shorter than the IV is filled up with zeros, so that the XOR below stays within it: 5
  // bytes with an 8-byte IV become 8.
  data.resize(std::max(data.size(), iv.size()));
  std::transform(iv.begin(), iv.end(), data.begin(), data.begin(), std::bit_xor<uint8_t>());
  const auto macKey = Own(
      EVP_PKEY_new_mac_key(NID_id_Gost28147_89_MAC, nullptr, key.data(), Size(key)), EVP_PKEY_free);
  const auto context = Own(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  Check(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, macKey.get()) == 1);
  return Output([&](uint8_t* output, size_t* length) {
    return EVP_DigestSign(context.get(), output, length, data.data(), data.size());
  });
}

// Takes ownership and throws on null, so the factories pass on what the library returns. Copies of
// a Key share one EVP_PKEY.
Key::Key(EVP_PKEY* key) : key_(Own(key, EVP_PKEY_free)) {}

Key Key::Gost(int algorithm, const std::string& curve) {
  LoadGostEngine();
  const auto context = Own(EVP_PKEY_CTX_new_id(algorithm, nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  // The order matters: the parameter set is accepted only once key generation has been
  // initialised, and must be there before the key is made.
  Check(EVP_PKEY_keygen_init(context.get()) == 1 &&
        EVP_PKEY_CTX_ctrl_str(context.get(), "paramset", curve.c_str()) > 0 &&
        EVP_PKEY_keygen(context.get(), &key) == 1);
  return Key(key);
}

Key Key::P256() { return Key(EVP_EC_gen("P-256")); }

Key Key::Rsa(unsigned bits) { return Key(EVP_RSA_gen(bits)); }

Key Key::RsaPublic(const Bytes& modulus, const Bytes& exponent) {
  const auto rsa = Own(RSA_new(), RSA_free);
  const Key key(EVP_PKEY_new());
  // On success the RSA object owns both numbers, so they are not freed here. The null leaves out
  // the private exponent: this key can encrypt and verify, but not sign or decrypt.
  // EVP_PKEY_set1_RSA takes its own reference, and `rsa` drops the other.
  Check(RSA_set0_key(rsa.get(), ToNumber(modulus.data(), Size(modulus)),
                     ToNumber(exponent.data(), Size(exponent)), nullptr) == 1 &&
        EVP_PKEY_set1_RSA(key.key_.get(), rsa.get()) == 1);
  return key;
}

Bytes Key::Point() const {
  const Bytes der = Der(i2d_PUBKEY, key_.get());
  // The public key is the last field of the structure. For P-256 the tail is X and Y, without the
  // 04 that precedes them.
  return {der.end() - kPointSize, der.end()};
}

Key Key::WithPoint(const Bytes& point) const {
  Bytes der = Der(i2d_PUBKEY, key_.get());
  // Only the last 64 bytes of `point` count, so a leading 04 does no harm. The length stays the
  // same, which keeps the DER headers valid.
  std::copy(point.end() - kPointSize, point.end(), der.end() - kPointSize);
  const uint8_t* start = der.data();
  return Key(d2i_PUBKEY(nullptr, &start, Size(der)));
}

Bytes Key::Number(const char* name, size_t size) const {
  BIGNUM* number = nullptr;
  // On failure `number` stays null, and Own throws.
  EVP_PKEY_get_bn_param(key_.get(), name, &number);
  return FromNumber(Own(number, BN_free).get(), size);
}

Bytes Key::Pkcs8() const {
  return Der(i2d_PKCS8_PRIV_KEY_INFO,
             Own(EVP_PKEY2PKCS8(key_.get()), PKCS8_PRIV_KEY_INFO_free).get());
}

Bytes Key::Sign(const Bytes& digest) const {
  Bytes signature = Transform(EVP_PKEY_sign, Begin(EVP_PKEY_sign_init, key_.get()), digest);
  // Only ECDSA comes out as a DER sequence, whose length varies with r and s. It is unpacked into
  // two 32-byte halves, 64 bytes in all.
  if (EVP_PKEY_get_base_id(key_.get()) != EVP_PKEY_EC) return signature;
  const uint8_t* start = signature.data();
  const auto pair = Own(d2i_ECDSA_SIG(nullptr, &start, Size(signature)), ECDSA_SIG_free);
  return softcard::Join({FromNumber(ECDSA_SIG_get0_r(pair.get()), kScalarSize),
                         FromNumber(ECDSA_SIG_get0_s(pair.get()), kScalarSize)});
}

// A signature that does not match gives false, but an ECDSA signature that is not 64 bytes long
// throws.
bool Key::Verifies(const Bytes& digest, const Bytes& signature) const {
  Bytes encoded = signature;
  if (EVP_PKEY_get_base_id(key_.get()) == EVP_PKEY_EC) {
    const auto pair = Own(ECDSA_SIG_new(), ECDSA_SIG_free);
    Check(Size(signature) == 2 * kScalarSize);
    // The pair takes over both numbers and frees them with itself.
    ECDSA_SIG_set0(pair.get(), ToNumber(&signature[0], kScalarSize),
                   ToNumber(&signature[kScalarSize], kScalarSize));
    encoded = Der(i2d_ECDSA_SIG, pair.get());
  }
  // Zero and negative results alike count as not verified.
  return EVP_PKEY_verify(Begin(EVP_PKEY_verify_init, key_.get()).get(), encoded.data(),
                         encoded.size(), digest.data(), digest.size()) == 1;
}

Bytes Key::Encrypt(int padding, const Bytes& data) const {
  return Transform(EVP_PKEY_encrypt, Begin(EVP_PKEY_encrypt_init, key_.get(), padding), data);
}

Bytes Key::Decrypt(int padding, const Bytes& data) const {
  return Transform(EVP_PKEY_decrypt, Begin(EVP_PKEY_decrypt_init, key_.get(), padding), data);
}

Bytes Key::Agree(const Key& other, Bytes ukm) const {
  const auto context = Begin(EVP_PKEY_derive_init, key_.get());
  // The -1s let the control through for whatever key type and operation the context has. `ukm` is
  // a copy because the call wants a non-const pointer.
  Check(EVP_PKEY_derive_set_peer(context.get(), other.key_.get()) == 1 &&
        EVP_PKEY_CTX_ctrl(context.get(), -1, -1, EVP_PKEY_CTRL_SET_IV, Size(ukm), ukm.data()) > 0);
  return Output([&](uint8_t* output, size_t* length) {
    return EVP_PKEY_derive(context.get(), output, length);
  });
}

}  // namespace tolven::test::peer
