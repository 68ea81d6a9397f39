/*
 * Builds the commands for references, key parts, random bytes and card data, and maps the status
 * words to results. PINs are first brought into the card's form; finger templates are wrapped in a
 * data object and go out as long commands. The status queries send VERIFY with empty data and read
 * the tries from the status word that the channel still holds, so no other command may come in
 * between. Private and public key parts share one header, which also says whether more pieces
 * follow.
 */
#include "card/reference_commands.h"

#include <openssl/evp.h>

#include "gost/openssl.h"

namespace tolven {
namespace {

// P1 of the commands that each is named after.
constexpr uint8_t kVerifyReset = 0xFF;
constexpr uint8_t kChangeWithoutOldData = 0x01;
constexpr uint8_t kResetWithoutData = 0x03;
constexpr uint8_t kGenerateInKeyFile = 0x84;
constexpr uint8_t kGenerateReadOnly = 0x81;
constexpr uint8_t kCardDataSerial = 0x00;
constexpr uint8_t kCardDataVersion = 0x03;

// Each mask leaves one byte to compare: the first rule takes 0x6982 and 0x6985 alike, the second
// takes both 0x6982 and 0x6A82.
constexpr StatusRule kOnAnyRefusal{0x6900, 0xFF00, kSecurityStatus};
constexpr StatusRule kOnAnyDenial{0x0082, 0x00FF, kSecurityStatus};

// The card wants the long form of the length even for short templates.
SecureBytes BiometricDataObject(ByteView fingerTemplate) {
  constexpr uint8_t kTag[] = {0x5F, 0x2E};
  const size_t size = fingerTemplate.size();
  // A template of 200 bytes starts with 5F 2E 81 C8, one of 300 bytes with 5F 2E 82 01 2C.
  if (size <= UINT8_MAX) return Join(kTag, uint8_t{0x81}, LowByte(size), fingerTemplate);
  return Join(kTag, uint8_t{0x82}, BigEndian<2>(size), fingerTemplate);
}

CardResult SendFinger(CardChannel& card, Instruction instruction, uint8_t p1, uint8_t finger,
                      ByteView fingerTemplate, StatusRules rules) {
  // Fingers count from 1. These checks come before anything is sent, so a bad argument costs no
  // try.
  if (finger < 1 || finger > kFingerCount) return kBadArgument;
  if (fingerTemplate.empty() || fingerTemplate.size() > kMaxFingerTemplateSize) return kBadArgument;
  return TransmitLongApdu(card, Apdu(instruction, p1, FingerReference(finger)),
                          BiometricDataObject(fingerTemplate), rules);
}

Apdu LoadKeyHeader(KeyReference key, KeyComponent component, Piece piece) {
  return Apdu(Instruction::kChangeReferenceData, static_cast<uint8_t>(component), key, piece);
}

}  // namespace

CardResult VerifyPin(CardChannel& card, Role role, ByteView pin) {
  const auto cardPin = ToCardPin(pin);
  // A PIN that cannot be brought into the card's form never reaches the card and uses up no try.
  if (!cardPin) return kBadArgument;
  return card.Execute(Apdu(Instruction::kVerify, 0, PinReference(role)).Data(*cardPin),
                      {kOnWrongPin, kOnWrongPinLow, kOnBlocked});
}

CardResult VerifyBiometric(CardChannel& card, uint8_t finger, ByteView fingerTemplate) {
  return SendFinger(card, Instruction::kVerify, 0, finger, fingerTemplate,
                    {kOnWrongPin, kOnWrongPinLow, kOnBlocked});
}

// Must follow the VERIFY directly, since it reads the channel's last status word. The order of the
// cases matters: success and a blocked reference are settled first, and only then do the low four
// bits of SW2 count as tries, so that 0xC3 gives 3. For any other answer `status` is left
// untouched and the answer is passed on.
CardResult ReadReferenceStatus(const CardChannel& card, CardResult answer, uint8_t& status) {
  if (answer == kOk) {
    status = kVerified;
  } else if (answer == kPinBlocked) {
    status = 0;
  } else if (card.sw1() == kSw1TriesLeft) {
    status = card.sw2() & 0x0F;
  } else {
    return answer;
  }
  return kOk;
}

CardResult GetReferenceStatus(CardChannel& card, KeyReference reference, uint8_t& status) {
  const CardResult answer =
      card.Execute(Apdu(Instruction::kVerify, 0, reference).Data(ByteView()), {kOnBlocked});
  return ReadReferenceStatus(card, answer, status);
}

CardResult GetPinStatus(CardChannel& card, Role role, uint8_t& status) {
  return GetReferenceStatus(card, PinReference(role), status);
}

CardResult ResetSecurityStatus(CardChannel& card, KeyReference reference) {
  return card.Transmit(Apdu(Instruction::kVerify, kVerifyReset, reference));
}

CardResult ResetRetryCounter(CardChannel& card, KeyReference reference) {
  return card.Execute(Apdu(Instruction::kResetRetryCounter, kResetWithoutData, reference));
}

CardResult ChangeReferenceData(CardChannel& card, KeyReference reference, ByteView data,
                               AutoGetResponse getResponse) {
  // Data must fit in one command here; longer values such as finger templates take the way through
  // TransmitLongApdu.
  if (data.empty() || data.size() > kMaxCommandData) return kBadArgument;
  return card.Execute(
      Apdu(Instruction::kChangeReferenceData, kChangeWithoutOldData, reference).Data(data),
      {kOnAccessDenied}, getResponse);
}

CardResult ChangeBiometricReference(CardChannel& card, uint8_t finger, ByteView fingerTemplate) {
  return SendFinger(card, Instruction::kChangeReferenceData, kChangeWithoutOldData, finger,
                    fingerTemplate, {});
}

SecureArray<16> DerivePinKey(const CardPin& pin) {
  // No secret, but the keys on cards in the field depend on it: it must never change.
  constexpr ByteArray<8> kSaltMask = {'T', 'O', 'L', 'V', 'E', 'N', '8', '5'};
  // The count shapes the key as much as the salt does: with another one, the derived key would no
  // longer match the one a card holds.
  constexpr int kIterations = 4096;

  SecureArray<8> salt;
  // The salt comes from the PIN's first eight bytes. A first byte of 0x31 inverts to 0xCE, and XOR
  // with 'T' (0x54) gives 0x9A. The inversion works on an int, so the cast keeps just the low
  // byte.
  for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<uint8_t>(~pin[i] ^ kSaltMask[i]);
  SecureArray<16> key;
  // The whole PIN array is the password, any padding included, and OpenSSL returns 1 on success.
  Require(PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(pin.data()), IntSize(pin.size()),
                                 salt.data(), IntSize(salt.size()), kIterations,
                                 IntSize(key.size()), key.data()) == 1);
  return key;
}

CardResult SetPinDerivedKey(CardChannel& card, const CardPin& soPin) {
  return ChangeReferenceData(card, kPinDerivedKeyReference, DerivePinKey(soPin),
                             AutoGetResponse::kOff);
}

CardResult LoadKeyComponent(CardChannel& card, KeyReference key, KeyComponent component,
                            ByteView value) {
  return TransmitLongApdu(card, LoadKeyHeader(key, component, Piece::kLast), value);
}

CardResult LoadRsaCrtKey(CardChannel& card, KeyReference key, const RsaCrtParts& parts) {
  CardResult result = kOk;
  for (size_t i = 0; i < parts.size() && result == kOk; ++i) {
    // The first four of the five parts are marked kMore and the fifth kLast, in the order of
    // RsaCrtParts. A failure stops the chain, and the remaining parts are not sent.
    const Piece piece = i + 1 < parts.size() ? Piece::kMore : Piece::kLast;
    result =
        ExchangeRawApdu(card, LoadKeyHeader(key, KeyComponent::kPrivate, piece).Data(parts[i]));
  }
  return result;
}

CardResult GenerateAsymmetricKeyPair(CardChannel& card, KeyReference key) {
  return card.Execute(Apdu(Instruction::kGenerateKeyPair, kGenerateInKeyFile, key));
}

// The command names no key, so the caller must have selected the key file. `key` changes only on
// success, and gets a copy of its own.
CardResult ReadPublicKey(CardChannel& card, Bytes& key) {
  const CardResult result =
      card.Execute(Apdu(Instruction::kGenerateKeyPair, kGenerateReadOnly).Expect(0),
                   {kOnAnyRefusal, kOnAnyDenial});
  if (result == kOk) key = ToBytes(card.response());
  return result;
}

CardResult GetChallenge(CardChannel& card, MutableBytes random) {
  if (random.empty()) return kBadArgument;
  SecureArray<8> challenge;
  // Each round fetches eight bytes and uses what is still needed: 20 bytes take three rounds, of
  // 8, 8 and 4. If a round fails, the bytes of the earlier ones stay in the caller's buffer. Only
  // the local view moves forward.
  while (!random.empty()) {
    const CardResult result =
        card.ExecuteInto(challenge, Apdu(Instruction::kGetChallenge).Expect(challenge.size()));
    if (result != kOk) return result;
    const ByteView used = FirstAtMost(challenge, random.size());
    CopyInto(random, used);
    random = random.subspan(used.size());
  }
  return kOk;
}

CardResult GetCardSerial(CardChannel& card, CardSerial& serial) {
  return card.ExecuteInto(
      serial, Apdu::Proprietary(Instruction::kGetCardData, kCardDataSerial).Expect(serial.size()),
      {}, AutoGetResponse::kOff);
}

CardResult GetCardVersion(CardChannel& card, CardVersion& version) {
  return card.ExecuteInto(
      version,
      Apdu::Proprietary(Instruction::kGetCardData, kCardDataVersion).Expect(version.size()));
}

}  // namespace tolven
