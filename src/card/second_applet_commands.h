// The commands of the second applet, which keeps its own credentials and keys. It knows its keys by
// the same references as the main applet.
#pragma once

#include "card/credential.h"
#include "card/security_commands.h"

namespace tolven {

CardResult SelectSecondApplet(CardChannel& card);
// Leaves the master file current.
CardResult SelectMainApplet(CardChannel& card);

// What the applet can do: 0 no cipher or MAC work, 2 and up the parameter set Z, 3 and up key
// diversification.
using Capability = uint8_t;
CardResult SecondAppletGetCapability(CardChannel& card, Capability& capability);

// ---- Credentials ----

inline constexpr uint8_t kKeepTryLimit = 0;

CardResult SecondAppletVerifyPin(CardChannel& card, Role role, ByteView pin);
// As on the main applet; a finger is known by its number.
CardResult SecondAppletGetReferenceStatus(CardChannel& card, uint8_t reference, uint8_t& status);
CardResult SecondAppletChangePin(CardChannel& card, Role role, const CardPin& pin, uint8_t tries);
CardResult SecondAppletVerifyFinger(CardChannel& card, uint8_t finger, ByteView fingerTemplate);
CardResult SecondAppletWriteFingerTemplate(CardChannel& card, uint8_t finger,
                                           ByteView fingerTemplate, uint8_t tries);

// ---- Keys ----

struct GostKeyPair {
  static constexpr size_t kPrivateSize = 32;

  ByteView privateKey() const { return ByteView(bytes).first(kPrivateSize); }
  ByteView publicKey() const { return ByteView(bytes).subspan(kPrivateSize); }

  SecureArray<kPrivateSize + 64> bytes;
};

// The curve is a key file's parameter byte. A key that does not sign only agrees on keys.
bool IsSecondAppletCurve(uint8_t curve);
CardResult SecondAppletGenerateKeyPair(CardChannel& card, KeyReference key, uint8_t curve,
                                       bool signs, GostKeyPair& pair);
CardResult SecondAppletLoadPrivateKey(CardChannel& card, KeyReference key, uint8_t curve,
                                      ByteView value);

struct KeyAgreement {
  KeyReference ownKey;
  ByteArray<64> peerKey;  // as hosts give it
  ByteArray<8> ukm;
  bool gost2012;
  bool diversify;
  uint8_t sboxes;  // of the agreed key: 0 to 3 for CryptoPro A to D, 4 for Z
};

CardResult SecondAppletAgreeKey(CardChannel& card, const KeyAgreement& agreement);
CardResult SecondAppletStoreAgreedKey(CardChannel& card, KeyReference key, uint8_t sboxes,
                                      bool token, bool extractable);
CardResult SecondAppletReadKeyValue(CardChannel& card, KeyReference key, SecureBytes& value);

CardResult SecondAppletDeleteKeyPair(CardChannel& card, KeyReference key);
CardResult SecondAppletDeleteSecretKey(CardChannel& card, KeyReference key);
CardResult SecondAppletDeleteNonTokenKeys(CardChannel& card);
CardResult SecondAppletDeleteAllKeys(CardChannel& card);

// ---- GOST 28147-89, in the manner of the main applet's commands ----

CardResult SecondAppletMseSet(CardChannel& card, KeyReference key, CipherMode mode,
                              const Gost28147Iv& iv);
CardResult SecondAppletPsoCipher(CardChannel& card, Direction direction, Piece piece,
                                 ByteView data);
CardResult SecondAppletPsoComputeMac(CardChannel& card, Piece piece, ByteView data, Mac& mac);
CardResult SecondAppletPsoVerifyMac(CardChannel& card, Piece piece, ByteView data, const Mac& mac);

}  // namespace tolven
