// A secret key is used where it lives: in a key file of the main applet, on the second applet, or
// on the host with its value.
#pragma once

#include "card/second_applet.h"
#include "objects/object_files.h"
#include "token/token_cache.h"

namespace tolven {

struct SecretKey {
  enum class Place { kMainApplet, kSecondApplet, kHost };

  static SecretKey On(Place applet, uint8_t number) { return {applet, SecretKeyReference(number)}; }
  static SecretKey Gost(SecureBytes value, CipherParamSet paramSet);
  static SecretKey Des3(SecureBytes value);

  Place place;
  KeyReference reference = 0;                   // on either applet
  SecureBytes value = {};                       // on the host
  std::optional<CipherParamSet> paramSet = {};  // on the host, where triple DES has none
};

// The attributes of a session object that must be a secret key.
const AttributeList& GetSessionSecretKey(const CardContext& context, const ObjectHandle& handle);

// Another type of key is CKR_KEY_FUNCTION_NOT_PERMITTED.
SecretKey GetSessionGost28147Key(const AttributeList& attributes);

CipherParamSet ParamSetOf(const ObjectRecord& record);

// For MACs and key wrapping, after the prologue. A key that is on the second applet leaves the
// master file current.
SecretKey LocateGost28147Key(Token& token, uint8_t number, const ObjectRecord& record);

// One stretch of work with a key. The second applet stays selected for as long as it lives.
class SecretKeyOperation {
 public:
  SecretKeyOperation(Token& token, const SecretKey& key);

  // The output has the input's length and may be the same buffer. The last `paddingSize` bytes of
  // the input travel with the data that they pad.
  void Cipher(Direction direction, CipherMode mode, ByteView iv, ByteView input,
              MutableBytes output, size_t paddingSize = 0);

  Mac ComputeMac(const Gost28147Iv& iv, ByteView data);
  // A wrong MAC is CKR_SIGNATURE_INVALID.
  void VerifyMac(const Gost28147Iv& iv, ByteView data, const Mac& mac);

  // Where a failure to return to the main applet is to fail the call.
  void Finish();

 private:
  struct Applet;
  const Applet& applet() const;

  CardChannel& card_;
  const SecretKey& key_;
  std::optional<SecondAppletVisit> visit_;
};

}  // namespace tolven
