/*
 * Wraps the GOST algorithms of OpenSSL's engine: a digest, a cipher and signature verification.
 * Algorithms are looked up by name at each call, and the shared helpers refuse the null that a
 * missing engine gives. A key from MakeGostPublicKeyFromPoint is what VerifyGostOnHost expects.
 */
#include "gost/engine.h"

#include "base/byte_writer.h"
#include "base/tlv.h"

namespace tolven {
namespace {

// Complete DER elements with tag and length, because Join puts them before the parameters as they
// are.
constexpr uint8_t kGost2001KeyOid[] = {0x06, 0x06, 0x2A, 0x85, 0x03, 0x02, 0x02, 0x13};
constexpr uint8_t kGost2012KeyOid[] = {0x06, 0x08, 0x2A, 0x85, 0x03, 0x07, 0x01, 0x01, 0x01, 0x01};

}  // namespace

Digest256 DigestGost94(ByteView data) {
  Digest256 digest;
  CopyInto(digest, RunEvpDigest(EVP_get_digestbyname(SN_id_GostR3411_94), data));
  return digest;
}

void CipherGost28147WithEngine(Direction direction, ByteView key, CipherParamSet paramSet,
                               ByteView iv, ByteView input, MutableBytes output) {
  const char* name = EngineNameOf(paramSet);
  // A parameter set for which there is no engine name fails here, before a context is made.
  Require(name != nullptr);
  RunEvpCipher(
      EVP_get_cipherbyname(SN_id_Gost28147_89), direction, key, iv, input, output,
      [name](EVP_CIPHER_CTX* context) {
        Require(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_SET_SBOX, 0, const_cast<char*>(name)) > 0);
        // With meshing on, the key would change after every 1024 bytes and longer data would no
        // longer match the card's result.
        Require(EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_KEY_MESH, 0, nullptr) > 0);
      });
}

// The engine has no way to set a point but to decode a SubjectPublicKeyInfo.
KeyPtr MakeGostPublicKeyFromPoint(ByteView point, const GostCurve& curve, GostStandard standard) {
  Require(point.size() == 64);
  const SecureBytes algorithm =
      standard == GostStandard::k2012
          ? Join(kGost2012KeyOid, Tlv(kTagSequence, curve.oid, kStreebog256Oid))
          : Join(kGost2001KeyOid, Tlv(kTagSequence, curve.oid, kGost94Oid));
  return MakePublicKey(algorithm, Tlv(kTagOctetString, ReverseBytes32(point)));
}

bool VerifyGostOnHost(EVP_PKEY& key, ByteView digest, ByteView signature) {
  const Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(EVP_PKEY_CTX_new(&key, nullptr));
  Require(context && EVP_PKEY_verify_init(context.get()) == 1);
  const int verdict = EVP_PKEY_verify(context.get(), signature.data(), signature.size(),
                                      digest.data(), digest.size());
  // A negative verdict means that the check could not be run and fails the call; 0 is a signature
  // that does not match and gives false.
  Require(verdict >= 0);
  return verdict == 1;
}

}  // namespace tolven
