// The main applet's commands for PINs, fingers and key material, and for facts about the card.
#pragma once

#include "card/card_channel.h"
#include "card/credential.h"

namespace tolven {

// ---- PINs and fingers ----

CardResult VerifyPin(CardChannel& card, Role role, ByteView pin);
CardResult VerifyBiometric(CardChannel& card, uint8_t finger, ByteView fingerTemplate);

// A reference's status is its tries left, or this.
inline constexpr uint8_t kVerified = 0xFF;
inline constexpr uint8_t kMostTriesShown = 15;  // the status word has four bits for them
CardResult GetReferenceStatus(CardChannel& card, KeyReference reference, uint8_t& status);
// The status in the answer to VERIFY without data, which either applet gives in the same way.
CardResult ReadReferenceStatus(const CardChannel& card, CardResult answer, uint8_t& status);
CardResult GetPinStatus(CardChannel& card, Role role, uint8_t& status);

// Makes the card forget that the reference was verified. Any answer will do.
CardResult ResetSecurityStatus(CardChannel& card, KeyReference reference);
CardResult ResetRetryCounter(CardChannel& card, KeyReference reference);

CardResult ChangeReferenceData(CardChannel& card, KeyReference reference, ByteView data,
                               AutoGetResponse getResponse = AutoGetResponse::kOn);
CardResult ChangeBiometricReference(CardChannel& card, uint8_t finger, ByteView fingerTemplate);

// The key that follows the security officer's PIN.
SecureArray<16> DerivePinKey(const CardPin& pin);
CardResult SetPinDerivedKey(CardChannel& card, const CardPin& soPin);

// ---- Key pairs: all numbers are big-endian ----

enum class KeyComponent : uint8_t { kPrivate = 0x02, kPublic = 0x03 };

CardResult LoadKeyComponent(CardChannel& card, KeyReference key, KeyComponent component,
                            ByteView value);

// p, q, d mod (p - 1), d mod (q - 1) and the coefficient of a 2048-bit key.
using RsaCrtParts = std::array<ByteView, 5>;
inline constexpr size_t kRsaCrtPartSize = 128;
CardResult LoadRsaCrtKey(CardChannel& card, KeyReference key, const RsaCrtParts& parts);

CardResult GenerateAsymmetricKeyPair(CardChannel& card, KeyReference key);

// Of the selected key file: the bare modulus, or x then y.
CardResult ReadPublicKey(CardChannel& card, Bytes& key);

// ---- The card ----

using CardSerial = ByteArray<8>;
using CardVersion = ByteArray<32>;

CardResult GetChallenge(CardChannel& card, MutableBytes random);
CardResult GetCardSerial(CardChannel& card, CardSerial& serial);
CardResult GetCardVersion(CardChannel& card, CardVersion& version);

}  // namespace tolven
