// Keys for the tests, in each of the places where the token can keep one.
#pragma once

#include <openssl/obj_mac.h>

#include "crypto/peer.h"
#include "token/token_steps.h"

namespace tolven::test {

using sim::KeyPair;
using sim::Mechanism;
using softcard::Join;

inline const Bytes kIv = Hex("F1F2F3F4F5F6F7F8");
inline const Bytes kGost94Oid = Hex("06 07 2A850302021E01");
inline const Bytes kStreebogOid = Hex("06 08 2A85030701010202");
inline const Bytes kP256Oid = Hex("06 08 2A8648CE3D030107");
inline const std::string kCurveA = "1.2.643.2.2.35.1";
inline const Template kOnToken = {{CKA_TOKEN, true}};
inline const Template kSecretKeyClass = {{CKA_CLASS, CKO_SECRET_KEY}};

// A protected call's first commands when the PIN is verified and has no record of changes.
inline const Wire kPrologue = kToApplicationDf + kToChanges + "00200083 00;";

// The first five bytes of each command with this instruction since the last look at the log.
std::string Headers(TestToken& token, uint8_t instruction);

// An operation's state as its Init slot leaves it, in hexadecimal and without the closing zeros.
template <typename Init, typename... Key>
sim::Result<std::string> StateAfter(sim::Host& host, Init init, const CK_MECHANISM& mechanism,
                                    const Key&... key) {
  OperationState state;
  std::ranges::fill(state.bytes, 0xEE);
  const CK_RV rv = host.Call(init, &mechanism, &key..., &state);
  std::string text = HexOf(state.bytes);
  while (text.ends_with("00")) text.resize(text.size() - 2);
  return {rv, text};
}

// ---- Secret keys ----

ObjectHandle MakeSecretKey(sim::Host& host, CK_KEY_TYPE type, const Bytes& value,
                           const Template& more = kOnToken);

// Only derivation puts a key on the second applet, so the tests' key is one that can be derived.
const Bytes& GostKeyValue();

Mechanism Derivation(CK_MECHANISM_TYPE type, const Bytes& peerPoint, const Bytes& ukm,
                     CK_ULONG kdf = CKD_NULL);
// Gives GostKeyValue() with the base key below.
Mechanism KnownDerivation(CK_ULONG kdf = CKD_NULL);
ObjectHandle MakeKnownBaseKey(sim::Host& host);

// Where a GOST 28147-89 key works follows from how it was made, and on which card.
struct Route {
  enum Place { kMainApplet, kSecondApplet, kHost };

  const char* name;
  Place place;
  int capability;
  bool derived;
  bool token;
};

inline constexpr Route kRoutes[] = {
    {"KeyFile", Route::kMainApplet, kNoSecondApplet, false, true},
    {"SessionKey", Route::kHost, kNoSecondApplet, false, false},
    {"Capability0KeyFile", Route::kMainApplet, 0, true, true},
    {"Capability0ValueFile", Route::kHost, 0, true, false},
    {"Capability1", Route::kSecondApplet, 1, true, true},
    {"Capability2", Route::kSecondApplet, 2, true, false},
    {"Capability3", Route::kSecondApplet, 3, true, true},
};

// A token that holds GostKeyValue() on one of the routes.
class OnEveryRoute : public testing::TestWithParam<Route> {
 protected:
  ObjectHandle MakeKey(const Template& more = {});
  void TearDown() override { EXPECT_TRUE(token.card.MainAppletSelected()); }

  const Route& route = GetParam();
  UserToken token{CardModel{route.capability}};
  sim::Host& host = token.host;
  const ObjectHandle base = route.derived ? MakeKnownBaseKey(host) : ObjectHandle{};
  const ObjectHandle key = MakeKey();
};

// ---- Key pairs ----

Template GostHalf(CK_OBJECT_CLASS objectClass, const std::string& curve, const Bytes& value);
KeyPair GenerateGostPair(sim::Host& host, const std::string& curve = kCurveA,
                         const Template& privateAttributes = kOnToken);
KeyPair ImportRsaPair(sim::Host& host, const peer::Key& key, size_t modulusSize);

// The public half of a GOST pair, as the other party gets it.
peer::Key PublicGostKey(sim::Host& host, const ObjectHandle& handle,
                        int algorithm = NID_id_GostR3410_2012_256);

}  // namespace tolven::test
