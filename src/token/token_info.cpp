#include "token/token_info.h"

#include <cstdlib>
#include <string>

#include "base/host_arguments.h"
#include "base/tlv.h"
#include "card/second_applet.h"
#include "token/card_cache_file.h"
#include "token/pin_policy.h"
#include "token/token.h"

namespace tolven {
namespace {

constexpr std::string_view kManufacturer = "VELK";
constexpr std::string_view kModel = "TOLVENToken GOST";
constexpr CK_ULONG kMaxSessions = 10;
constexpr CK_ULONG kTotalMemory = 0x12000;
constexpr uint8_t kUnknownVersion = 0xFF;

struct PinFlags {
  CK_FLAGS countLow;
  CK_FLAGS finalTry;
  CK_FLAGS locked;
  CK_FLAGS toBeChanged;
};

constexpr PerRole<PinFlags> kPinFlags = {
    {CKF_USER_PIN_COUNT_LOW, CKF_USER_PIN_FINAL_TRY, CKF_USER_PIN_LOCKED,
     CKF_USER_PIN_TO_BE_CHANGED},
    {CKF_SO_PIN_COUNT_LOW, CKF_SO_PIN_FINAL_TRY, CKF_SO_PIN_LOCKED, CKF_SO_PIN_TO_BE_CHANGED},
};

template <size_t N>
void SetText(char (&field)[N], ByteView text) {
  std::ranges::fill(field, ' ');
  CopyInto(MutableBytesOf(field), text);
}

CK_TOKEN_INFO FixedInfo(const PinPolicy& policy) {
  CK_TOKEN_INFO info{};
  SetText(info.label, {});
  SetText(info.manufacturerID, TextBytes(kManufacturer));
  SetText(info.model, TextBytes(kModel));
  info.flags = CKF_RNG | CKF_LOGIN_REQUIRED;
  info.ulMaxSessionCount = info.ulMaxRwSessionCount = kMaxSessions;
  info.ulMaxPinLen = kMaxPinLength;
  info.ulMinPinLen = policy.MinLength(Role::kUser);
  info.ulTotalPublicMemory = info.ulTotalPrivateMemory = kTotalMemory;
  return info;
}

// For the PIN whose file is selected.
CK_FLAGS RetryFlags(CardChannel& card, Role role) {
  uint8_t tries = 0;
  if (GetPinStatus(card, role, tries) != kOk || tries == kVerified) return 0;
  if (tries == 0) return kPinFlags[role].locked;

  const uint8_t limit = card.file().keyRetryByte.value_or(kMostTriesShown);
  return (tries < std::min(limit, kMostTriesShown) ? kPinFlags[role].countLow : 0) |
         (tries == 1 || limit == 1 ? kPinFlags[role].finalTry : 0);
}

// The second half of the answer reads "QUELT_major.minor".
CK_VERSION HardwareVersion(CardChannel& card) {
  constexpr std::string_view kPrefix = "QUELT_";
  CK_VERSION version = {kUnknownVersion, kUnknownVersion};
  CardVersion answer;
  if (GetCardVersion(card, answer) != kOk) return version;
  const std::string text(answer.begin() + answer.size() / 2, answer.end());
  if (!text.starts_with(kPrefix)) return version;

  char* end = nullptr;
  const char* start = &text[kPrefix.size()];
  const long long major = std::strtoll(start, &end, 10);
  if (end == start || *end != '.') return version;
  version.major = static_cast<uint8_t>(major);

  start = end + 1;
  const long long minor = std::strtoll(start, &end, 10);
  if (end != start) version.minor = static_cast<uint8_t>(minor);
  return version;
}

uint8_t FirmwareVersion(CardChannel& card) {
  Capability capability = kUnknownVersion;
  Attempt([&] {
    SecondAppletVisit visit(card);
    if (visit.HasApplet()) Ignore(SecondAppletGetCapability(card, capability));
    visit.Leave();
  });
  return capability;
}

void ReadLabel(CardChannel& card, CK_TOKEN_INFO& info) {
  Require(SelectFileById(card, kTokenInfoFile));
  Require(Required(card.file().fileSize) <= kTokenInfoFileSize);
  Bytes content(*card.file().fileSize);
  size_t received = 0;
  Require(ReadBinary(card, 0, content, received));

  const TlvElement tokenInfo = Required(ParseTlv(FirstAtMost(content, received)));
  Require(tokenInfo.tag == kTagSequence);
  SetText(info.label, Required(FindDerPath(tokenInfo.value, {ConstructedTag(0), kTagUtf8String})));
}

CK_TOKEN_INFO DescribeToken(CardChannel& card, uint8_t features, bool (*isScannerAttached)()) {
  const PinPolicy policy = Required(LoadPinPolicy(card));
  const PinChangeRecord changes = Required(LoadPinChangeRecord(card));
  CK_TOKEN_INFO info = FixedInfo(policy);
  for (Role role : {Role::kUser, Role::kSecurityOfficer}) {
    if (IsPinToBeChanged(role, policy, changes)) info.flags |= kPinFlags[role].toBeChanged;
  }

  CardSerial serial;
  Require(GetCardSerial(card, serial));
  SetText(info.serialNumber, TextBytes(ToHex(serial, kUpperCaseDigits)));

  Require(SelectFileByPath(card, {kTokenDf, kSoPinFile}));
  Require(card.file().lifeCycle == LifeCycle::kActivated);
  info.flags |= RetryFlags(card, Role::kSecurityOfficer);

  const bool initialised = Found(SelectFileById(card, kApplicationDf)) &&
                           Required(card.file().lifeCycle) == LifeCycle::kActivated;
  info.ulFreePublicMemory = info.ulFreePrivateMemory =
      initialised ? card.file().proprietarySize.value_or(CK_UNAVAILABLE_INFORMATION)
                  : CK_UNAVAILABLE_INFORMATION;

  info.hardwareVersion = HardwareVersion(card);
  info.firmwareVersion = {FirmwareVersion(card), policy.policyVersion};

  std::ignore = Found(SelectApplicationDf(card));
  if (!initialised) return info;

  ReadLabel(card, info);
  Require(SelectFileById(card, kUserPinFile));
  info.flags |= RetryFlags(card, Role::kUser) | CKF_USER_PIN_INITIALIZED | CKF_TOKEN_INITIALIZED;
  if ((features & kFeatureFingerLogin) && isScannerAttached()) {
    info.flags |= CKF_PROTECTED_AUTHENTICATION_PATH;
  }
  if ((features & kFeatureDefaultPinTracking) && ReadDefaultPinFlag(card)) {
    info.flags |= CKF_USER_PIN_TO_BE_CHANGED;
  }
  return info;
}

}  // namespace

SecureBytes EncodeTokenInfoFile(const CardSerial& serial, ByteView label) {
  constexpr uint8_t kVersion = 0;
  constexpr uint8_t kLoginRequiredAndRandomNumbers[] = {0x04, 0x60};
  return Tlv(kTagSequence, Tlv(kTagInteger, kVersion), Tlv(kTagOctetString, serial),
             Tlv(kTagUtf8String, TextBytes(kManufacturer)),
             Tlv(ConstructedTag(0), Tlv(kTagUtf8String, label)),
             Tlv(kTagBitString, kLoginRequiredAndRandomNumbers));
}

void GetTokenInfo(bool (*isScannerAttached)(), CardContext* context, const ByteVector* profile,
                  CK_TOKEN_INFO* info) {
  CK_TOKEN_INFO& out = Argument(info);
  const bool hasProfile = !ArgumentSpan(Argument(profile)).empty();
  const uint8_t features = hasProfile ? ProfileArgument(profile).features : 0;
  CardChannel card(context);
  out = FailingWith(CKR_TOKEN_NOT_RECOGNIZED,
                    [&] { return DescribeToken(card, features, isScannerAttached); });
}

}  // namespace tolven
