#include "card/second_applet_commands.h"

#include "base/byte_reader.h"
#include "card/file_commands.h"
#include "card/reference_commands.h"

namespace tolven {
namespace {

constexpr uint8_t kMainAppletId[] = {0xF0, 'V', 'E', 'L', 'K'};
constexpr uint8_t kSecondAppletId[] = {0xF0, 'V', 'E', 'L', 'K', 'D', 'H', 0x00};

enum Operation : uint8_t { kEncipher = 0, kDecipher = 1, kComputeMac = 2, kVerifyMac = 3 };
enum Deletion : uint8_t { kKeyPair = 0, kSecretKey = 1, kNonTokenKeys = 2, kAllKeys = 3 };

Apdu SelectApplet(ByteView id) {
  constexpr uint8_t kSelectByName = 0x04;
  return Apdu(Instruction::kSelect, kSelectByName).Data(id);
}

// The applet numbers the curves in its own way.
std::optional<uint8_t> AppletCurve(uint8_t curve) {
  constexpr uint8_t kAppletCurves[] = {0x05, 0x00, 0x01, 0x02};
  if (curve < 1 || curve > std::size(kAppletCurves)) return std::nullopt;
  return kAppletCurves[curve - 1];
}

CardResult SendChained(CardChannel& card, Instruction instruction, uint8_t p1, uint8_t p2,
                       ByteView data, StatusRules rules) {
  if (data.empty()) return kBadArgument;
  ByteReader rest(data);
  while (rest.Has(kMaxCommandData + 1)) {
    const CardResult result = card.Execute(
        Apdu::Proprietary(instruction, p1, p2, Piece::kMore).Data(rest.Take(kMaxCommandData)));
    if (result != kOk) return result;
  }
  return card.Execute(Apdu::Proprietary(instruction, p1, p2).Data(rest.Rest()), rules);
}

CardResult Delete(CardChannel& card, Deletion what, KeyReference key = 0) {
  return card.Execute(Apdu::Proprietary(Instruction::kDeleteKey, key, what),
                      {kOnAccessDenied, kOnReferenceMissing});
}

Apdu Pso(Operation operation, Piece piece) {
  return Apdu::Proprietary(Instruction::kPerformSecurityOperation, operation, 0, piece);
}

}  // namespace

CardResult SelectSecondApplet(CardChannel& card) {
  return card.Execute(SelectApplet(kSecondAppletId), {kOnFileMissing});
}

CardResult SelectMainApplet(CardChannel& card) {
  const CardResult result = card.Execute(SelectApplet(kMainAppletId));
  return result == kOk ? SelectFileById(card, kMasterFile) : result;
}

CardResult SecondAppletGetCapability(CardChannel& card, Capability& capability) {
  ByteArray<2> answer{};
  const CardResult result =
      card.ExecuteInto(answer, Apdu::Proprietary(Instruction::kGetData).Expect(answer.size()));
  // The first applets do not know the question.
  if (result != kOk && card.status() != kStatusInstructionUnknown) return result;
  capability = answer[0];
  return kOk;
}

CardResult SecondAppletVerifyPin(CardChannel& card, Role role, ByteView pin) {
  const auto cardPin = ToCardPin(pin);
  if (!cardPin) return kBadArgument;
  return card.Execute(Apdu::Proprietary(Instruction::kVerify, 0, PinReference(role)).Data(*cardPin),
                      {kOnWrongPin, kOnWrongPinLow, kOnBlocked});
}

CardResult SecondAppletGetReferenceStatus(CardChannel& card, uint8_t reference, uint8_t& status) {
  const CardResult answer = card.Execute(
      Apdu::Proprietary(Instruction::kVerify, 0, reference).Data(ByteView()), {kOnBlocked});
  return ReadReferenceStatus(card, answer, status);
}

CardResult SecondAppletChangePin(CardChannel& card, Role role, const CardPin& pin, uint8_t tries) {
  return card.Execute(
      Apdu::Proprietary(Instruction::kChangeReferenceData, tries, PinReference(role)).Data(pin),
      {kOnAccessDenied});
}

CardResult SecondAppletVerifyFinger(CardChannel& card, uint8_t finger, ByteView fingerTemplate) {
  return SendChained(card, Instruction::kVerify, 0, finger, fingerTemplate,
                     {kOnWrongPin, kOnWrongPinLow, kOnBlocked});
}

CardResult SecondAppletWriteFingerTemplate(CardChannel& card, uint8_t finger,
                                           ByteView fingerTemplate, uint8_t tries) {
  return SendChained(card, Instruction::kChangeReferenceData, tries, finger, fingerTemplate,
                     {kOnAccessDenied});
}

bool IsSecondAppletCurve(uint8_t curve) { return AppletCurve(curve).has_value(); }

CardResult SecondAppletGenerateKeyPair(CardChannel& card, KeyReference key, uint8_t curve,
                                       bool signs, GostKeyPair& pair) {
  constexpr uint8_t kAgreementOnly = 0x80;
  const auto appletCurve = AppletCurve(curve);
  if (!appletCurve) return kBadArgument;
  const uint8_t options = signs ? *appletCurve : *appletCurve | kAgreementOnly;
  return card.ExecuteInto(
      pair.bytes,
      Apdu::Proprietary(Instruction::kGenerateKeyPair, key, options).Expect(pair.bytes.size()));
}

CardResult SecondAppletLoadPrivateKey(CardChannel& card, KeyReference key, uint8_t curve,
                                      ByteView value) {
  const auto appletCurve = AppletCurve(curve);
  if (!appletCurve) return kBadArgument;
  return card.Execute(Apdu::Proprietary(Instruction::kLoadKey, key, *appletCurve).Data(value));
}

CardResult SecondAppletAgreeKey(CardChannel& card, const KeyAgreement& agreement) {
  constexpr unsigned kGost2012 = 0x01;
  constexpr unsigned kDiversify = 0x80;
  unsigned options = agreement.gost2012 ? kGost2012 : 0;
  if (agreement.diversify) options |= kDiversify | unsigned{agreement.sboxes} << 4;
  return card.Execute(Apdu::Proprietary(Instruction::kAgreeKey, agreement.ownKey, LowByte(options))
                          .Data(agreement.peerKey, agreement.ukm));
}

CardResult SecondAppletStoreAgreedKey(CardChannel& card, KeyReference key, uint8_t sboxes,
                                      bool token, bool extractable) {
  constexpr unsigned kNotToken = 0x01;
  constexpr unsigned kExtractable = 0x02;
  const uint8_t flags = LowByte((token ? 0 : kNotToken) | (extractable ? kExtractable : 0));
  return card.Execute(Apdu::Proprietary(Instruction::kStoreAgreedKey, key, sboxes).Data(flags));
}

CardResult SecondAppletReadKeyValue(CardChannel& card, KeyReference key, SecureBytes& value) {
  value.resize(kGost28147KeySize);
  return card.ExecuteInto(value,
                          Apdu::Proprietary(Instruction::kReadKey, key).Expect(value.size()));
}

CardResult SecondAppletDeleteKeyPair(CardChannel& card, KeyReference key) {
  return Delete(card, kKeyPair, key);
}

CardResult SecondAppletDeleteSecretKey(CardChannel& card, KeyReference key) {
  return Delete(card, kSecretKey, key);
}

CardResult SecondAppletDeleteNonTokenKeys(CardChannel& card) { return Delete(card, kNonTokenKeys); }

CardResult SecondAppletDeleteAllKeys(CardChannel& card) { return Delete(card, kAllKeys); }

CardResult SecondAppletMseSet(CardChannel& card, KeyReference key, CipherMode mode,
                              const Gost28147Iv& iv) {
  const uint8_t appletMode = mode == CipherMode::kFeedback ? 0x02 : 0x01;
  return card.Execute(
      Apdu::Proprietary(Instruction::kManageSecurityEnvironment, appletMode, key).Data(iv));
}

CardResult SecondAppletPsoCipher(CardChannel& card, Direction direction, Piece piece,
                                 ByteView data) {
  if (data.size() > kMaxPieceSize) return kBadArgument;
  const CardResult result =
      card.Execute(Pso(direction == Direction::kEncrypt ? kEncipher : kDecipher, piece).Data(data));
  return result == kOk && card.response().empty() ? kUnexpectedStatus : result;
}

CardResult SecondAppletPsoComputeMac(CardChannel& card, Piece piece, ByteView data, Mac& mac) {
  if (data.size() > kMaxPieceSize) return kBadArgument;
  return card.ExecuteInto(piece == Piece::kLast ? MutableBytes(mac) : MutableBytes(),
                          Pso(kComputeMac, piece).Data(data));
}

CardResult SecondAppletPsoVerifyMac(CardChannel& card, Piece piece, ByteView data, const Mac& mac) {
  if (data.size() > kMaxMacCheckPieceSize) return kBadArgument;
  return card.Execute(
      Pso(kVerifyMac, piece).Data(data, piece == Piece::kLast ? ByteView(mac) : ByteView()),
      {kOnMismatch});
}

}  // namespace tolven
