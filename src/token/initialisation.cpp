#include "token/initialisation.h"

#include "base/byte_reader.h"
#include "base/host_arguments.h"
#include "base/settings.h"
#include "base/tlv.h"
#include "card/file_commands.h"
#include "card/reference_commands.h"
#include "card/second_applet.h"
#include "token/card_cache_file.h"
#include "token/journal.h"
#include "token/minidriver_format.h"
#include "token/token_cache.h"
#include "token/token_info.h"

namespace tolven {
namespace {

constexpr uint8_t kLayout = 2;
constexpr uint8_t kVersion = 2;
constexpr uint8_t kDefaultTries = 3;
constexpr uint8_t kDefaultGrowth = 3;
constexpr uint8_t kDefaultFeatures = 0x04;

constexpr size_t kMinSoPinLength = 4;
constexpr size_t kLabelSize = sizeof(CK_TOKEN_INFO::label);
constexpr size_t kSmallFileSize = 100;
constexpr uint8_t kCardIdSize = 17;

// Files are made with their access rules off, filled, and then activated.
constexpr FileAccess kReadOnly = {};
constexpr FileAccess kOpenToAll = {.update = kAlways};

bool IsWithinLimits(const TokenProfile& profile) {
  return profile.dataGrowth < 255 && profile.certificateGrowth < 255 &&
         profile.secretKeyGrowth < 255 && profile.publicKeyGrowth < 16 &&
         profile.privateKeyGrowth < 16;
}

void SelectFactoryDirectory(CardChannel& card, FileId id) {
  Require(Found(SelectFileById(card, id)), CKR_TOKEN_NOT_RECOGNIZED);
  Require(Required(card.file().lifeCycle) == LifeCycle::kActivated, CKR_TOKEN_NOT_RECOGNIZED);
}

void ForgetPinRules(const CardContext& context) {
  if (TokenCache* cache = FindTokenCache(context)) {
    cache->pinPolicy.reset();
    cache->pinChangeRecord.reset();
    cache->mustRelogin = false;
  }
}

// Returns the freshness counters of the token that was. A token whose counters cannot be read is
// left as it is, since its successor would show a host values that it may have cached. Its PIN
// rules hold until the erasure begins: a call that fails before that must not lift them.
CardCacheFile EraseApplicationDf(CardChannel& card) {
  const bool found = FoundForCertain(card, SelectFileById(card, kApplicationDf));
  const CardCacheFile freshness = found ? ReadFreshness(card) : CardCacheFile();
  ForgetPinRules(card.context());
  if (found) Require(DeleteFile(card, kApplicationDf));
  return freshness;
}

void Create(CardChannel& card, const Fcp& fcp) {
  Require(CreateFile(card, fcp, AutoGetResponse::kOff));
}

void CreateFilled(CardChannel& card, const Fcp& fcp, ByteView content) {
  Create(card, fcp);
  Require(UpdateBinary(card, 0, content, AutoGetResponse::kOff));
  Require(ActivateCurrentFile(card));
}

void CreateTransparent(CardChannel& card, FileId id, size_t size, FileAccess access,
                       ByteView content) {
  CreateFilled(card, Fcp::Transparent(id, size, access, LifeCycle::kInitialising), content);
}

void CreateSmallFile(CardChannel& card, FileId id, FileAccess access, ByteView head) {
  ByteArray<kSmallFileSize> content{};
  CopyInto(content, head);
  CreateTransparent(card, id, content.size(), access, content);
}

void CreateSecurityRulesFile(CardChannel& card, const TokenProfile& profile) {
  const SecurityRules rules = SecurityRulesFor((profile.features & kFeatureFingerRules) != 0);
  Create(card, Fcp::SecurityRules(rules.FileSize()));
  Require(WriteSecurityRule(card, kAnyLogin, rules.anyLogin));
  Require(WriteSecurityRule(card, kUser, rules.user));
  Require(WriteSecurityRule(card, kSoOrDerivedKey, rules.officer));
  Require(ActivateCurrentFile(card));
}

void SetAndActivate(CardChannel& card, KeyReference reference, const CardPin& pin) {
  Require(ChangeReferenceData(card, reference, pin, AutoGetResponse::kOff));
  Require(ActivateCurrentFile(card));
}

void CreatePinObjects(CardChannel& card, const TokenProfile& profile, const CardPin& soPin,
                      const CardPin& userPin) {
  Create(card, Fcp::Pin(kUserPinFile, kUserPinReference, profile.userPinTries,
                        {.change = kAnyLogin, .unblock = kSoOrDerivedKey}));
  SetAndActivate(card, kUserPinReference, userPin);

  Create(card, Fcp::PinDerivedKey(profile.derivedKeyTries));
  Require(SetPinDerivedKey(card, soPin));
  Require(ActivateCurrentFile(card));
}

// The PKCS#15 object directory: under which tag each object file is listed.
void CreateObjectDirectory(CardChannel& card) {
  constexpr std::pair<uint8_t, FileId> kObjectFiles[] = {
      {0, kPrivateKeyFile},  {1, kPublicKeyFile},  {3, kSecretKeyFile},
      {4, kCertificateFile}, {7, kDataObjectFile}, {8, kAuthenticationObjectFile},
  };
  Bytes content;
  for (const auto& [tag, file] : kObjectFiles) {
    Append(content,
           Tlv(ConstructedTag(tag), Tlv(kTagSequence, Tlv(kTagOctetString, BigEndian<2>(file)))));
  }
  CreateTransparent(card, kObjectDirectoryFile, content.size(), kReadOnly, content);
}

void WriteTokenInfoFiles(CardChannel& card, ByteView label) {
  CardSerial serial;
  Require(GetCardSerial(card, serial));
  CreateTransparent(card, kTokenInfoFile, kTokenInfoFileSize, kReadOnly,
                    EncodeTokenInfoFile(serial, label));
}

void CreateMinidriverDirectory(CardChannel& card, std::initializer_list<DirectoryEntry> entries) {
  Bytes content;
  for (const DirectoryEntry& entry : entries) Append(content, BytesOf(entry));
  CreateFilled(card,
               Fcp::SmallTransparent(kMinidriverDirectoryFile, sizeof(MinidriverDirectory),
                                     kOpenToAll, LifeCycle::kInitialising),
               content);
}

void CreateMinidriverFiles(CardChannel& card, const TokenProfile& profile) {
  Create(card, Fcp::SmallTransparent(kCardIdFile, kCardIdSize, {.update = kDerivedKey},
                                     LifeCycle::kActivated));
  CreateMinidriverDirectory(
      card, {DirectoryEntry::For(kCardIdFile, FileKind::kTransparent, 3, "cardid"),
             DirectoryEntry::For(kCardCacheFile, FileKind::kTransparent, 0, "cardcf"),
             DirectoryEntry::For(kMinidriverDf, FileKind::kDirectory, 0, "mscp")});

  Create(card, Fcp::MinidriverDf());
  Require(CreateContainerMapFile(card, ContainerMapSize(profile.publicKeyGrowth)));
  CreateMinidriverDirectory(
      card, {DirectoryEntry::For(kContainerMapFile, FileKind::kTransparent, 0, "cmapfile")});
  Require(ActivateFile(card, kMinidriverDf));
  Require(SelectApplicationDf(card));
}

void CreateFingerPinObject(CardChannel& card, const TokenProfile& profile) {
  Create(card, Fcp::Pin(FingerFile(0), FingerReference(0), profile.userPinTries,
                        {.change = kAnyLogin, .unblock = kAnyLogin}));
  CardPin unknown;
  Require(GetChallenge(card, unknown));
  SetAndActivate(card, FingerReference(0), unknown);
}

}  // namespace

void InitTokenWithPolicy(CardContext* context, const uint8_t* soPin, uint32_t soPinLength,
                         const uint8_t* label, const PolicyValues& values) {
  const auto profile = RecordFrom<TokenProfile>(Join(kLayout, kVersion, values));
  const ByteView typedPin = OptionalSpan(soPin, soPinLength);
  Require(typedPin.size() >= kMinSoPinLength && IsWithinLimits(profile), CKR_ARGUMENTS_BAD);
  const CardPin pin = Required(ToCardPin(typedPin), CKR_ARGUMENTS_BAD);
  const ByteView tokenLabel = ArgumentSpan(label, kLabelSize);
  CardChannel card(context);
  const CardPin userPin = Required(ToCardPin(Required(DefaultUserPin())));

  SelectFactoryDirectory(card, kMasterFile);
  SelectFactoryDirectory(card, kTokenDf);
  Require(VerifyPinAndJournal(card, Role::kSecurityOfficer, pin), {kPinIncorrect, kPinBlocked});
  if (!FoundForCertain(card, SelectFileById(card, DataFile(1)))) {
    Require(CreateDataFile(card, DataFile(1), kSmallFileSize));
  }

  const CardCacheFile oldFreshness = EraseApplicationDf(card);
  Create(card, Fcp::ApplicationDf());
  CreateSecurityRulesFile(card, profile);
  CreatePinObjects(card, profile, pin, userPin);
  CreateObjectDirectory(card);
  WriteTokenInfoFiles(card, tokenLabel);
  CreateSmallFile(card, kTokenProfileFile, kReadOnly, BytesOf(profile));
  CreateSmallFile(card, kCardCacheFile, kOpenToAll,
                  BytesOf(InitialCardCacheFile(oldFreshness, profile)));
  CreateMinidriverFiles(card, profile);
  CreateFingerPinObject(card, profile);
  Require(SelectApplicationDf(card));
  Require(ActivateCurrentFile(card));

  CreateJournalFiles(card);
  Require(WriteJournalEvent(card, JournalEvent::kTokenInitialised));
  ResetSecondApplet(card, pin, userPin, profile.userPinTries);
}

void InitTokenWithRetryCounts(CardContext* context, const uint8_t* soPin, uint32_t soPinLength,
                              const uint8_t* label, uint8_t derivedKeyTries, uint8_t userPinTries) {
  InitTokenWithPolicy(context, soPin, soPinLength, label,
                      {1, derivedKeyTries, userPinTries, 0, kDefaultGrowth, 0, kDefaultGrowth, 0,
                       kDefaultGrowth, 0, kDefaultGrowth, 0, kDefaultGrowth, 0, kDefaultFeatures});
}

void InitToken(CardContext* context, const uint8_t* soPin, uint32_t soPinLength,
               const uint8_t* label) {
  InitTokenWithRetryCounts(context, soPin, soPinLength, label, kDefaultTries, kDefaultTries);
}

}  // namespace tolven
