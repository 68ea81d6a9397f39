#include "card/security_commands.h"

#include "base/tlv.h"

namespace tolven {
namespace {

// The control reference templates.
constexpr uint8_t kTemplateChecksum = 0xB4;
constexpr uint8_t kTemplateSignature = 0xB6;
constexpr uint8_t kTemplateConfidentiality = 0xB8;
constexpr uint8_t kTagKey = 0x83;
constexpr uint8_t kTagInitialValue = 0x87;
constexpr uint8_t kTagAlgorithmOptions = 0xA9;
constexpr uint8_t kTagCipherMode = 0x8C;
constexpr uint8_t kFourByteMac[] = {0x8F, 0x01, 0x01, 0x90, 0x01, 0x04};
constexpr uint8_t kPaddedByHost[] = {0x91, 0x01, 0x02};

// An operation is named by the tags of what comes out (P1) and what goes in (P2).
constexpr uint8_t kNothing = 0x00;
constexpr uint8_t kPlainValue = 0x80;
constexpr uint8_t kCryptogram = 0x84;
constexpr uint8_t kChecksum = 0x8E;
constexpr uint8_t kDigestToSign = 0x9A;
constexpr uint8_t kSignature = 0x9E;
constexpr uint8_t kChecksumToVerify = 0xA2;
constexpr uint8_t kSignatureToVerify = 0xA8;

using DataObject = ByteWriter<kMaxCommandData>;

// Like Tlv, but on the stack: these commands go out with every use of a key.
template <typename... Parts>
DataObject Object(uint8_t tag, const Parts&... parts) {
  return DataObject().Put(tag, DerLength(TotalSize(parts...)), parts...);
}

template <typename... Parts>
CardResult MseSet(CardChannel& card, uint8_t controlTemplate, KeyReference key,
                  const Parts&... parts) {
  constexpr uint8_t kSetForComputation = 0xC1;
  return card.Execute(
      Apdu(Instruction::kManageSecurityEnvironment, kSetForComputation, controlTemplate)
          .Data(Object(kTagKey, key), parts...));
}

Apdu Pso(uint8_t output, uint8_t input, Piece piece = Piece::kLast) {
  return Apdu(Instruction::kPerformSecurityOperation, output, input, piece);
}

Apdu PsoCipher(Direction direction, Piece piece) {
  return direction == Direction::kEncrypt ? Pso(kCryptogram, kPlainValue, piece)
                                          : Pso(kPlainValue, kCryptogram, piece);
}

CardResult PsoLong(CardChannel& card, Direction direction, ByteView block, MutableBytes result) {
  if (result.size() != block.size()) return kBadArgument;
  const CardResult sent =
      TransmitLongApdu(card, PsoCipher(direction, Piece::kLast), block, {kOnAccessDenied});
  return sent == kOk ? card.TakeResponse(result) : sent;
}

}  // namespace

CardResult MseSetConfidentiality(CardChannel& card, KeyReference key) {
  return MseSet(card, kTemplateConfidentiality, key);
}

CardResult MseSetSignature(CardChannel& card, KeyReference key) {
  return MseSet(card, kTemplateSignature, key);
}

CardResult MseSetSymmetricCipher(CardChannel& card, KeyReference key, CipherMode mode,
                                 ByteView iv) {
  const bool sendIv = iv.size() == 8 || iv.size() == 16;
  return MseSet(card, kTemplateConfidentiality, key,
                Object(kTagAlgorithmOptions, Object(kTagCipherMode, mode), kPaddedByHost),
                sendIv ? Object(kTagInitialValue, iv) : DataObject());
}

CardResult MseSetChecksum(CardChannel& card, KeyReference key, const Gost28147Iv& iv) {
  return MseSet(card, kTemplateChecksum, key,
                Object(kTagAlgorithmOptions, kFourByteMac, kPaddedByHost),
                Object(kTagInitialValue, iv));
}

CardResult PsoEncipherOrDecipher(CardChannel& card, Direction direction, Piece piece,
                                 ByteView data) {
  if (data.size() > kMaxPieceSize) return kBadArgument;
  const CardResult result = card.Execute(PsoCipher(direction, piece).Data(data), {kOnAccessDenied});
  // Two bytes in answer to more or less are a status word that has strayed into the data.
  const bool stray = card.response().size() == 2 && data.size() != 2;
  return result == kOk && stray ? kUnexpectedStatus : result;
}

CardResult PsoEncipherLong(CardChannel& card, ByteView block, MutableBytes result) {
  return PsoLong(card, Direction::kEncrypt, block, result);
}

CardResult PsoDecipherLong(CardChannel& card, ByteView block, MutableBytes result) {
  return PsoLong(card, Direction::kDecrypt, block, result);
}

CardResult PsoComputeDigitalSignature(CardChannel& card, ByteView digest,
                                      CardSignature& signature) {
  return card.ExecuteInto(signature, Pso(kSignature, kDigestToSign).Data(digest),
                          {kOnAccessDenied});
}

CardResult PsoVerifyDigitalSignature(CardChannel& card, ByteView digest,
                                     const CardSignature& signature) {
  return card.Execute(Pso(kNothing, kSignatureToVerify)
                          .Data(Object(kDigestToSign, digest), Object(kSignature, signature)),
                      {kOnMismatch, kOnAccessDenied});
}

CardResult PsoComputeChecksum(CardChannel& card, Piece piece, ByteView data, Mac& mac) {
  if (data.size() > kMaxPieceSize) return kBadArgument;
  return card.ExecuteInto(piece == Piece::kLast ? MutableBytes(mac) : MutableBytes(),
                          Pso(kChecksum, kPlainValue, piece).Data(data), {kOnAccessDenied});
}

CardResult PsoVerifyChecksum(CardChannel& card, Piece piece, ByteView data, const Mac& mac) {
  if (data.size() > kMaxMacCheckPieceSize) return kBadArgument;
  DataObject objects = Object(kPlainValue, data);
  if (piece == Piece::kLast) objects.Put(Object(kChecksum, mac));
  return card.Execute(Pso(kNothing, kChecksumToVerify, piece).Data(objects),
                      {kOnMismatch, kOnAccessDenied});
}

}  // namespace tolven
