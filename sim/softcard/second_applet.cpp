#include "softcard/second_applet.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "softcard/finger.h"
#include "softcard/status_word.h"

namespace softcard {
namespace {

constexpr uint8_t kUserPinReference = 0x83;
constexpr uint8_t kFingerCount = 10;
constexpr uint8_t kKeepTryLimit = 0x00;
constexpr uint8_t kDefaultTryLimit = 10;

// P2 of generation and loading.
constexpr std::pair<uint8_t, Curve> kCurveCodes[] = {
    {0x00, Curve::kGostA},
    {0x01, Curve::kGostB},
    {0x02, Curve::kGostC},
    {0x05, Curve::kGostTest},
};
constexpr uint8_t kAgreementOnly = 0x80;

// P2 of key agreement. The S-box set is that of the diversification.
constexpr uint8_t kVko2012 = 0x01;
constexpr uint8_t kSboxSetMask = 0x70;
constexpr int kSboxSetShift = 4;
constexpr uint8_t kDiversify = 0x80;

constexpr SboxSet kSboxSetsByCode[] = {SboxSet::kA, SboxSet::kB, SboxSet::kC, SboxSet::kD,
                                       SboxSet::kZ};

// The flags of a derived key.
constexpr uint8_t kNotToken = 0x01;
constexpr uint8_t kExtractable = 0x02;

// P2 of deletion.
constexpr uint8_t kOneKeyPair = 0x00;
constexpr uint8_t kOneSecretKey = 0x01;
constexpr uint8_t kNotTokenKeys = 0x02;
constexpr uint8_t kEveryKey = 0x03;

// P1 of the environment.
constexpr uint8_t kEcbOrMac = 0x01;
constexpr uint8_t kCfb = 0x02;

// P1 of an operation.
constexpr uint8_t kEncrypt = 0x00;
constexpr uint8_t kDecrypt = 0x01;
constexpr uint8_t kComputeMac = 0x02;
constexpr uint8_t kVerifyMac = 0x03;

bool IsFinger(uint8_t number) { return number >= 1 && number <= kFingerCount; }

bool IsCredential(uint8_t number) {
  return number == kSoPinReference || number == kUserPinReference || IsFinger(number);
}

// A PIN comes whole; a template may come in pieces.
std::optional<Bytes> CredentialIn(Command& command) {
  if (!IsFinger(command.p2)) {
    command.ExpectData(kPinSize);
    return command.data;
  }
  std::optional<Bytes> fingerTemplate = command.JoinPieces();
  if (fingerTemplate) CheckFingerTemplate(*fingerTemplate);
  return fingerTemplate;
}

Curve CurveFor(int code) {
  for (const auto& [known, curve] : kCurveCodes) {
    if (known == code) return curve;
  }
  Refuse(StatusWord::kWrongParameters);
}

template <typename Map>
auto& Lookup(Map& map, uint8_t number) {
  const auto entry = map.find(number);
  Require(entry != map.end(), StatusWord::kReferenceNotFound);
  return entry->second;
}

}  // namespace

SecondApplet::SecondApplet(ByteView soPin, uint8_t capability) : capability_(capability) {
  credentials_.emplace(kSoPinReference, Credential{ToBytes(soPin), Verifier(kSoPinTryLimit)});
}

Bytes SecondApplet::Process(Command& command) {
  Require(command.cla == kProprietaryClass, StatusWord::kUnknownClass);
  switch (command.ins) {
    case Instruction::kGetData:
      return GetCapability(command);
    case Instruction::kVerify:
      return Verify(command);
    case Instruction::kChangeReferenceData:
      return SetCredential(command);
    case Instruction::kGenerateKeyPair:
      return GenerateKeyPair(command);
    case Instruction::kLoadPrivateKey:
      return LoadPrivateKey(command);
    case Instruction::kAgreeOnKey:
      return AgreeOnKey(command);
    case Instruction::kKeepAgreedKey:
      return KeepAgreedKey(command);
    case Instruction::kReadSecretKey:
      return ReadSecretKey(command);
    case Instruction::kDeleteKeys:
      return DeleteKeys(command);
    case Instruction::kManageEnvironment:
      return ManageEnvironment(command);
    case Instruction::kPerformOperation:
      return PerformOperation(command);
    default:
      Refuse(StatusWord::kUnknownInstruction);
  }
}

void SecondApplet::Deselect() {
  for (auto& [number, credential] : credentials_) credential.verifier.Forget();
  agreedKey_.reset();
  environment_.reset();
}

bool SecondApplet::HasFinger(uint8_t finger) const {
  return IsFinger(finger) && credentials_.contains(finger);
}

void SecondApplet::StoreKeyPair(uint8_t number, Curve curve, Bytes privateKey) {
  keyPairs_.insert_or_assign(number, KeyPair{curve, std::move(privateKey)});
}

bool SecondApplet::OfficerVerified() const {
  return credentials_.at(kSoPinReference).verifier.Verified();
}

bool SecondApplet::UserVerified() const {
  return std::ranges::any_of(credentials_, [](const auto& entry) {
    return entry.first != kSoPinReference && entry.second.verifier.Verified();
  });
}

void SecondApplet::RequireUser() const { Require(UserVerified(), StatusWord::kAccessDenied); }

SboxSet SecondApplet::SboxSetFor(size_t code) const {
  Require(code < std::size(kSboxSetsByCode), StatusWord::kWrongParameters);
  const SboxSet set = kSboxSetsByCode[code];
  Require(set != SboxSet::kZ || Has(Feature::kSboxSetZ), StatusWord::kWrongParameters);
  return set;
}

Bytes SecondApplet::GetCapability(const Command& command) const {
  Require(Has(Feature::kKeepsKeys), StatusWord::kUnknownInstruction);
  command.ExpectParameters(0, 0);
  Bytes answer = {capability_, 0};
  command.ExpectLe(answer.size());
  return answer;
}

Bytes SecondApplet::Verify(Command& command) {
  Require(command.p1 == 0 && IsCredential(command.p2), StatusWord::kWrongParameters);
  auto& [stored, verifier] = Lookup(credentials_, command.p2);
  if (AsksForState(command)) {
    verifier.Report();
  } else if (const std::optional<Bytes> presented = CredentialIn(command)) {
    verifier.Attempt(IsFinger(command.p2) ? FingerMatches(stored, *presented)
                                          : stored == *presented);
  }
  return {};
}

// The officer sets both PINs; the user sets the user's PIN and the fingers.
Bytes SecondApplet::SetCredential(Command& command) {
  Require(IsCredential(command.p2), StatusWord::kWrongParameters);
  Require((OfficerVerified() && !IsFinger(command.p2)) ||
              (UserVerified() && command.p2 != kSoPinReference),
          StatusWord::kAccessDenied);
  if (std::optional<Bytes> value = CredentialIn(command)) {
    auto& [stored, verifier] =
        credentials_.try_emplace(command.p2, Credential{{}, Verifier(kDefaultTryLimit)})
            .first->second;
    stored = std::move(*value);
    verifier.Unblock(command.p1 == kKeepTryLimit ? verifier.TryLimit() : command.p1);
  }
  return {};
}

Bytes SecondApplet::GenerateKeyPair(const Command& command) {
  const Curve curve = CurveFor(command.p2 & ~kAgreementOnly);
  const bool agreementOnly = (command.p2 & kAgreementOnly) != 0;
  Require(!agreementOnly || Has(Feature::kKeepsKeys), StatusWord::kWrongParameters);
  command.ExpectLe(kScalarSize + kPointSize);
  RequireUser();
  const Bytes privateKey = GeneratePrivateKey(curve);
  StoreKeyPair(command.p1, curve, privateKey);
  // A key that is not to sign need not be copied to the main applet, so it does not leave.
  return Join({agreementOnly ? Bytes(kScalarSize) : privateKey, PublicKeyOf(curve, privateKey)});
}

Bytes SecondApplet::LoadPrivateKey(const Command& command) {
  const Curve curve = CurveFor(command.p2);
  command.ExpectData(kScalarSize);
  RequireUser();
  StoreKeyPair(command.p1, curve, command.data);
  return {};
}

Bytes SecondApplet::AgreeOnKey(const Command& command) {
  agreedKey_.reset();
  const bool diversify = (command.p2 & kDiversify) != 0;
  const int knownBits =
      diversify && Has(Feature::kDiversification) ? kVko2012 | kSboxSetMask | kDiversify : kVko2012;
  Require((command.p2 & ~knownBits) == 0, StatusWord::kWrongParameters);
  const SboxSet sboxes =
      SboxSetFor(static_cast<size_t>((command.p2 & kSboxSetMask) >> kSboxSetShift));
  command.ExpectData(kPointSize + kUkmSize);
  RequireUser();

  const auto& [curve, privateKey] = Lookup(keyPairs_, command.p1);
  const ByteView peer = ByteView(command.data).first(kPointSize);
  const ByteView ukm = ByteView(command.data).last(kUkmSize);
  const Vko kind = (command.p2 & kVko2012) != 0 ? Vko::k2012 : Vko::k2001;
  const Bytes key = AgreeByVko(kind, curve, privateKey, peer, ukm);
  agreedKey_ = diversify ? Diversify(key, sboxes, ukm) : key;
  return {};
}

Bytes SecondApplet::KeepAgreedKey(const Command& command) {
  const SboxSet sboxes = SboxSetFor(command.p2);
  command.ExpectData(1);
  const uint8_t flags = command.data[0];
  Require((flags & ~(kNotToken | kExtractable)) == 0, StatusWord::kWrongData);
  RequireUser();
  Require(agreedKey_.has_value(), StatusWord::kConditionsNotMet);
  secretKeys_.insert_or_assign(command.p1,
                               DerivedKey{.key = {CipherAlgorithm::kGost28147, sboxes, *agreedKey_},
                                          .isToken = (flags & kNotToken) == 0,
                                          .extractable = (flags & kExtractable) != 0});
  agreedKey_.reset();
  return {};
}

Bytes SecondApplet::ReadSecretKey(const Command& command) const {
  Require(command.p2 == 0, StatusWord::kWrongParameters);
  RequireUser();
  const DerivedKey& derived = Lookup(secretKeys_, command.p1);
  Require(derived.extractable || !Has(Feature::kKeepsKeys), StatusWord::kAccessDenied);
  command.ExpectLe(derived.key.value.size());
  return derived.key.value;
}

Bytes SecondApplet::DeleteKeys(const Command& command) {
  command.ExpectNothing();
  switch (command.p2) {
    case kOneKeyPair:
      RequireUser();
      Require(keyPairs_.erase(command.p1) != 0, StatusWord::kReferenceNotFound);
      return {};
    case kOneSecretKey:
      RequireUser();
      Require(secretKeys_.erase(command.p1) != 0, StatusWord::kReferenceNotFound);
      return {};
    case kNotTokenKeys:
      command.ExpectParameters(0, kNotTokenKeys);
      std::erase_if(secretKeys_, [](const auto& entry) { return !entry.second.isToken; });
      return {};
    case kEveryKey:
      command.ExpectParameters(0, kEveryKey);
      Require(OfficerVerified(), StatusWord::kAccessDenied);
      keyPairs_.clear();
      secretKeys_.clear();
      std::erase_if(credentials_, [](const auto& entry) { return IsFinger(entry.first); });
      return {};
    default:
      Refuse(StatusWord::kWrongParameters);
  }
}

Bytes SecondApplet::ManageEnvironment(const Command& command) {
  environment_.reset();
  Require(Has(Feature::kKeepsKeys), StatusWord::kUnknownInstruction);
  Require(command.p1 == kEcbOrMac || command.p1 == kCfb, StatusWord::kWrongParameters);
  command.ExpectData(BlockSizeOf(CipherAlgorithm::kGost28147));
  RequireUser();
  Require(HasSecretKey(command.p2), StatusWord::kReferenceNotFound);
  environment_ = {command.p2, command.p1 == kCfb ? CipherMode::kGostCfb : CipherMode::kEcb,
                  command.data};
  return {};
}

Bytes SecondApplet::PerformOperation(Command& command) const {
  Require(Has(Feature::kKeepsKeys), StatusWord::kUnknownInstruction);
  Require(command.p1 <= kVerifyMac && command.p2 == 0, StatusWord::kWrongParameters);
  RequireUser();
  Require(environment_.has_value(), StatusWord::kConditionsNotMet);
  const auto& [keyNumber, mode, iv] = *environment_;
  const SecretKey& key = Lookup(secretKeys_, keyNumber).key;
  if (command.p1 == kEncrypt) return CipherPiece(key, mode, Direction::kEncrypt, iv, command);
  if (command.p1 == kDecrypt) return CipherPiece(key, mode, Direction::kDecrypt, iv, command);

  Require(mode == CipherMode::kEcb, StatusWord::kConditionsNotMet);
  const std::optional<Bytes> data = command.JoinPieces();
  if (!data) return {};
  if (command.p1 == kComputeMac) return ComputeMac(key, iv, *data);

  // The MAC to compare follows the message.
  Require(data->size() > kMacSize, StatusWord::kWrongLength);
  const ByteView message = ByteView(*data).first(data->size() - kMacSize);
  Require(std::ranges::equal(ComputeMac(key, iv, message), ByteView(*data).last(kMacSize)),
          StatusWord::kMismatch);
  return {};
}

}  // namespace softcard
