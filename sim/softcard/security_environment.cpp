#include "softcard/security_environment.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "softcard/curve.h"
#include "softcard/rsa.h"
#include "softcard/status_word.h"
#include "softcard/tlv.h"

namespace softcard {
namespace {

// P1 and P2 of MANAGE SECURITY ENVIRONMENT.
constexpr uint16_t kSetChecksum = 0xC1B4;
constexpr uint16_t kSetSignature = 0xC1B6;
constexpr uint16_t kSetConfidentiality = 0xC1B8;

constexpr uint8_t kReferenceTag = 0x83;
constexpr uint8_t kIvTag = 0x87;
constexpr uint8_t kOptionsTag = 0xA9;
constexpr uint8_t kModeTag = 0x8C;
constexpr uint8_t kMacKindTag = 0x8F;
constexpr uint8_t kMacSizeTag = 0x90;
constexpr uint8_t kPaddingTag = 0x91;
constexpr uint8_t kGostMac = 0x01;
constexpr uint8_t kNoPadding = 0x02;

// P1 and P2 of PERFORM SECURITY OPERATION.
constexpr uint16_t kSign = 0x9E9A;
constexpr uint16_t kVerifySignature = 0x00A8;
constexpr uint16_t kEncipher = 0x8480;
constexpr uint16_t kDecipher = 0x8084;
constexpr uint16_t kComputeChecksum = 0x8E80;
constexpr uint16_t kVerifyChecksum = 0x00A2;

constexpr uint8_t kPlainDataTag = 0x80;
constexpr uint8_t kChecksumTag = 0x8E;
constexpr uint8_t kDigestTag = 0x9A;
constexpr uint8_t kSignatureTag = 0x9E;

CipherMode ParseCipherOptions(ByteView bytes) {
  const Template options(bytes, {kModeTag, kPaddingTag});
  Require(options.GetByte(kPaddingTag) == kNoPadding, StatusWord::kWrongData);
  const auto mode = static_cast<CipherMode>(options.GetByte(kModeTag));
  Require(mode == CipherMode::kEcb || mode == CipherMode::kCbc || mode == CipherMode::kGostCfb,
          StatusWord::kWrongData);
  return mode;
}

void CheckMacOptions(ByteView bytes) {
  const Template options(bytes, {kMacKindTag, kMacSizeTag, kPaddingTag});
  Require(options.GetByte(kMacKindTag) == kGostMac && options.GetByte(kMacSizeTag) == kMacSize &&
              options.GetByte(kPaddingTag) == kNoPadding,
          StatusWord::kWrongData);
}

}  // namespace

Bytes SecurityEnvironment::Manage(FileSystem& files, const Command& command) {
  // After a refusal no earlier key may be taken for the one that was asked for.
  *this = {};
  command.ExpectData();
  const Template given(command.data, {kReferenceTag, kOptionsTag, kIvTag});
  const std::optional<ByteView> options = given.Find(kOptionsTag);
  const std::optional<ByteView> iv = given.Find(kIvTag);

  SecurityEnvironment next;
  switch (command.P1P2()) {
    case kSetSignature:
      next.purpose_ = Purpose::kSignature;
      break;
    case kSetConfidentiality:
      next.purpose_ = options ? Purpose::kCipher : Purpose::kRsa;
      if (options) next.mode_ = ParseCipherOptions(*options);
      break;
    case kSetChecksum:
      next.purpose_ = Purpose::kMac;
      CheckMacOptions(given.Get(kOptionsTag));
      break;
    default:
      Refuse(StatusWord::kWrongParameters);
  }

  next.reference_ = given.GetByte(kReferenceTag);
  const KeyFile& key = files.BodyOf<KeyFile>(files.LocateKey(next.reference_));
  if (key.IsPair()) {
    Require(!options && !iv, StatusWord::kWrongData);
  } else {
    next.iv_ = iv ? ToBytes(*iv) : Bytes(BlockSizeOf(key.Traits().cipher));
  }
  Require(next.Suits(key), StatusWord::kWrongData);
  *this = std::move(next);
  return {};
}

Bytes SecurityEnvironment::Perform(FileSystem& files, Command& command) const {
  switch (command.P1P2()) {
    case kSign:
      return Sign(files, command);
    case kVerifySignature:
      return VerifySignature(files, command);
    case kEncipher:
      return Transform(files, command, Direction::kEncrypt);
    case kDecipher:
      return Transform(files, command, Direction::kDecrypt);
    case kComputeChecksum:
      return ComputeChecksum(files, command);
    case kVerifyChecksum:
      return VerifyChecksum(files, command);
    default:
      Refuse(StatusWord::kWrongParameters);
  }
}

bool SecurityEnvironment::Suits(const KeyFile& key) const {
  if (purpose_ == Purpose::kSignature) return key.Family() == KeyFamily::kCurvePair;
  if (purpose_ == Purpose::kRsa) return key.Family() == KeyFamily::kRsaPair;
  const bool needsGost = purpose_ == Purpose::kMac || mode_ == CipherMode::kGostCfb;
  return key.Family() == KeyFamily::kSecretKey && (!needsGost || key.type == KeyType::kGost28147) &&
         iv_.size() == BlockSizeOf(key.Traits().cipher);
}

// The key is looked up anew, since its file may have been replaced or left behind meanwhile.
const KeyFile& SecurityEnvironment::OpenKey(FileSystem& files, Purpose purpose,
                                            Operation operation) const {
  Require(purpose == purpose_, StatusWord::kConditionsNotMet);
  const KeyFile& key = files.Open<KeyFile>(files.LocateKey(reference_), operation);
  const Bytes& needed = operation == Operation::kUsePublicKey ? key.publicKey : key.secret;
  Require(Suits(key) && !needed.empty(), StatusWord::kConditionsNotMet);
  return key;
}

Bytes SecurityEnvironment::Sign(FileSystem& files, const Command& command) const {
  const KeyFile& key = OpenKey(files, Purpose::kSignature, Operation::kUse);
  command.ExpectData(kScalarSize);
  return SignDigest(key.KeyCurve(), key.secret, command.data);
}

Bytes SecurityEnvironment::VerifySignature(FileSystem& files, const Command& command) const {
  const KeyFile& key = OpenKey(files, Purpose::kSignature, Operation::kUsePublicKey);
  command.ExpectData();
  const Template given(command.data, {kDigestTag, kSignatureTag});
  Require(SignatureHolds(key.KeyCurve(), key.publicKey, given.Get(kDigestTag, kScalarSize),
                         given.Get(kSignatureTag, kSignatureSize)),
          StatusWord::kMismatch);
  return {};
}

Bytes SecurityEnvironment::Transform(FileSystem& files, Command& command,
                                     Direction direction) const {
  if (purpose_ != Purpose::kRsa) {
    const KeyFile& key = OpenKey(files, Purpose::kCipher, Operation::kUse);
    return CipherPiece(key.CipherKey(), mode_, direction, iv_, command);
  }
  const bool isPublic = direction == Direction::kEncrypt;
  const KeyFile& key =
      OpenKey(files, Purpose::kRsa, isPublic ? Operation::kUsePublicKey : Operation::kUse);
  Require(!key.publicKey.empty(), StatusWord::kConditionsNotMet);
  command.ExpectData(key.publicKey.size());
  return isPublic ? RsaPublicOperation(key.publicKey, key.PublicExponent(), command.data)
                  : RsaPrivateOperation(key.publicKey, key.secret, command.data);
}

Bytes SecurityEnvironment::ComputeChecksum(FileSystem& files, Command& command) const {
  const KeyFile& key = OpenKey(files, Purpose::kMac, Operation::kUse);
  const std::optional<Bytes> message = command.JoinPieces();
  return message ? ComputeMac(key.CipherKey(), iv_, *message) : Bytes{};
}

// Every piece wraps its share of the message; the last one adds the checksum.
Bytes SecurityEnvironment::VerifyChecksum(FileSystem& files, Command& command) const {
  const KeyFile& key = OpenKey(files, Purpose::kMac, Operation::kUse);
  command.ExpectPiece();
  const Template given(command.data, {kPlainDataTag, kChecksumTag});
  Append(command.carried, given.Get(kPlainDataTag));
  if (command.more) {
    Require(!given.Find(kChecksumTag), StatusWord::kWrongData);
  } else {
    const ByteView checksum = given.Get(kChecksumTag, kMacSize);
    Require(std::ranges::equal(ComputeMac(key.CipherKey(), iv_, command.carried), checksum),
            StatusWord::kMismatch);
  }
  return {};
}

}  // namespace softcard
