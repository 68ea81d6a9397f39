#include "card/file_templates.h"

#include <algorithm>
#include <iterator>

#include "base/tlv.h"

// The order of the elements and of the access bytes is the card's own, and differs from one kind of
// file to the next. Bytes without a name mean nothing to the module.
namespace tolven {
namespace {

constexpr uint8_t kDataCoding = 0xC1;
constexpr uint8_t kTagKeyOptions = 0xAB;

template <typename... Elements>
Fcp Template(const Elements&... elements) {
  return {Tlv(kTagFcp, elements...)};
}

SecureBytes Raw(uint8_t tag, std::initializer_list<uint8_t> value) {
  return Tlv(tag, ByteView(value.begin(), value.size()));
}

SecureBytes Size(size_t size) {
  Require(size <= UINT16_MAX);
  return Tlv(kTagFileSize, BigEndian<2>(size));
}

SecureBytes Id(FileId id) { return Tlv(kTagFileId, BigEndian<2>(id)); }
SecureBytes Kind(FileKind kind) { return Tlv(kTagDescriptor, kind); }
SecureBytes State(LifeCycle lifeCycle) { return Tlv(kTagLifeCycle, lifeCycle); }

// The access bytes from the third on, which is always deletion.
SecureBytes Allow(std::initializer_list<uint8_t> access) {
  return Tlv(kTagAccess, kNever, kNever, ByteView(access.begin(), access.size()));
}

Fcp TransparentOfSize(ByteView size, FileId id, FileAccess access, LifeCycle lifeCycle) {
  const uint8_t activation = lifeCycle == LifeCycle::kInitialising ? 0x02 : 0x00;
  return Template(size, Kind(FileKind::kTransparent), Id(id),
                  Allow({access.remove, access.read, access.update, kNever, kNever, activation, 0}),
                  State(lifeCycle));
}

SecureBytes RecordLayout(FileKind kind, FileId id, size_t count, uint8_t recordSize) {
  return Join(Size(count * recordSize), Tlv(kTagDescriptor, kind, kDataCoding, recordSize), Id(id));
}

Fcp Directory(FileId id, Access create, uint8_t activation, LifeCycle lifeCycle) {
  return Template(Raw(kTagFileSize, {0}), Kind(FileKind::kDirectory), Id(id),
                  Raw(kTagDirectoryName, {}), Allow({kSecurityOfficer, kNever, create, activation}),
                  State(lifeCycle), Tlv(kTagProprietary, Raw(kTagLifeCycle, {0x01})));
}

struct KeyDescription {
  KeyAlgorithm algorithm;
  uint16_t usage;
  KeyReference reference;
};

Fcp KeyFile(FileId id, ByteView access, LifeCycle lifeCycle, KeyDescription key, ByteView details) {
  return Template(Kind(FileKind::kKey), Id(id), access, State(lifeCycle),
                  Tlv(kTagProprietary, Tlv(kTagKeyType, key.algorithm),
                      Tlv(kTagKeyUsage, BigEndian<2>(key.usage)),
                      Tlv(kTagKeyReference, key.reference), details));
}

SecureBytes KeyOptions(const ByteArray<5>& options) {
  SecureBytes elements;
  uint8_t number = 0;
  for (uint8_t option : options) Append(elements, Tlv(ContextTag(number++), option));
  return Tlv(kTagKeyOptions, elements);
}

Fcp Authenticator(FileId id, KeyDescription key, uint8_t tries, PinAccess access) {
  return KeyFile(id, Allow({kNever, kAlways, kNever, access.change, access.unblock, kNever}),
                 LifeCycle::kInitialising, key, Tlv(kTagKeyRetries, tries));
}

constexpr uint16_t kUsageVerification = 0x0800;

// The journals lie outside the application DF and its rules file, so they spell their rules out.
constexpr uint8_t kModeRead = 0x01;
constexpr uint8_t kModeUpdate = 0x02;
constexpr uint8_t kModeAppend = 0x04;
constexpr uint8_t kModeLifeCycle = 0x18;
constexpr uint8_t kModeDelete = 0x40;
constexpr uint8_t kConditionAlways[] = {0x90, 0x00};
constexpr uint8_t kConditionNever[] = {0x97, 0x00};

SecureBytes Rule(uint8_t modes, ByteView condition) {
  constexpr uint8_t kTagRule = 0xAB;
  constexpr uint8_t kTagModes = 0x80;
  return Tlv(kTagRule, Tlv(kTagModes, modes), condition);
}

SecureBytes Verified(KeyReference reference) {
  constexpr uint8_t kTagAuthentication = 0xA4;
  constexpr uint8_t kTagReference = 0x83;
  return Tlv(kTagAuthentication, Tlv(kTagReference, reference));
}

SecureBytes AnyoneVerified() {
  constexpr uint8_t kTagAnyOf = 0xA0;
  SecureBytes choices;
  for (KeyReference reference : JournalReaders()) Append(choices, Verified(reference));
  return Tlv(kTagAnyOf, choices);
}

Fcp Journal(FileKind kind, FileId id, size_t records, ByteView useRules) {
  return Template(RecordLayout(kind, id, records, sizeof(JournalRecord)),
                  State(LifeCycle::kActivated),
                  Tlv(kTagExpandedAccess, Rule(kModeDelete, Verified(kSoPinReference)),
                      Rule(kModeLifeCycle, kConditionNever), useRules));
}

}  // namespace

Access AccessTo(const FileInfo& file, FileRight right) {
  if (file.lifeCycle != LifeCycle::kActivated) return kAlways;
  const ByteView rules(file.securityAttributes.data(), file.securityAttributes.size());
  const size_t position = static_cast<size_t>(right) - 1;
  return position < rules.size() ? static_cast<Access>(rules[position]) : kAlways;
}

Bytes UserReferences() {
  Bytes references = {kUserPinReference};
  for (uint8_t finger = 1; finger <= kFingerCount; ++finger) {
    references.push_back(FingerReference(finger));
  }
  references.push_back(FingerReference(0));
  return references;
}

Bytes JournalReaders() {
  Bytes readers = {kSoPinReference};
  std::ranges::copy(UserReferences(), std::back_inserter(readers));
  return readers;
}

size_t SecurityRules::FileSize() const {
  // Each reference takes two bytes of a rule.
  return 2 * (anyLogin.size() + user.size() + officer.size());
}

SecurityRules SecurityRulesFor(bool fingers) {
  const Bytes officer = {kSoPinReference, kPinDerivedKeyReference};
  Bytes user = fingers ? UserReferences() : Bytes{kUserPinReference};
  Bytes anyLogin = user;
  std::ranges::copy(officer, std::back_inserter(anyLogin));
  return {std::move(anyLogin), std::move(user), officer};
}

Fcp Fcp::Transparent(FileId id, size_t size, FileAccess access, LifeCycle lifeCycle) {
  return TransparentOfSize(Size(size), id, access, lifeCycle);
}

Fcp Fcp::SmallTransparent(FileId id, uint8_t size, FileAccess access, LifeCycle lifeCycle) {
  return TransparentOfSize(Tlv(kTagFileSize, size), id, access, lifeCycle);
}

Fcp Fcp::Records(FileId id, size_t count, FileAccess access) {
  return Template(RecordLayout(FileKind::kLinearRecords, id, count, kObjectRecordSize),
                  Allow({access.remove, access.read, access.update, access.update, 0, 0}),
                  State(LifeCycle::kActivated));
}

Fcp Fcp::AuthenticationJournal(size_t records) {
  // A wrong PIN must be recordable while nobody is verified.
  return Journal(
      FileKind::kLinearRecords, kAuthenticationJournal, records,
      Join(Rule(kModeAppend, kConditionAlways), Rule(kModeRead | kModeUpdate, AnyoneVerified())));
}

Fcp Fcp::TokenLifeJournal(size_t records) {
  return Journal(FileKind::kCyclicRecords, kTokenLifeJournal, records,
                 Rule(kModeRead | kModeUpdate | kModeAppend, AnyoneVerified()));
}

Fcp Fcp::SecurityRules(size_t size) {
  constexpr uint8_t kTagRuleCount = 0x84;
  return Template(Size(size), Kind(FileKind::kRules), Id(kSecurityRulesFile),
                  State(LifeCycle::kInitialising), Allow({kNever, kAlways, kNever}),
                  Tlv(kTagProprietary, Raw(kTagRuleCount, {3})));
}

Fcp Fcp::ApplicationDf() {
  return Directory(kApplicationDf, kAnyLogin, 0x06, LifeCycle::kInitialising);
}

Fcp Fcp::TrustedCertificateDf() {
  return Directory(kTrustedCertificateDf, kSecurityOfficer, 0x00, LifeCycle::kActivated);
}

Fcp Fcp::MinidriverDf() {
  constexpr ByteArray<16> kName = {'m', 's', 'c', 'p'};
  return Template(Kind(FileKind::kDirectory), Id(kMinidriverDf),
                  Allow({kNever, kNever, kAlways, 0x02}), Raw(kTagFileSize, {0}),
                  State(LifeCycle::kInitialising), Tlv(kTagDirectoryName, kName));
}

Fcp Fcp::Pin(FileId id, KeyReference reference, uint8_t tries, PinAccess access) {
  return Authenticator(id, {kKeyAlgPin, kUsageVerification, reference}, tries, access);
}

Fcp Fcp::PinDerivedKey(uint8_t tries) {
  return Authenticator(kPinDerivedKeyFile, {kKeyAlgDes2, 0x0001, kPinDerivedKeyReference}, tries,
                       {.change = kSecurityOfficer, .unblock = kSecurityOfficer});
}

Fcp Fcp::Finger(uint8_t finger, uint8_t tries) {
  constexpr uint8_t kTagMatching = 0x90;
  return KeyFile(FingerFile(finger), Allow({kUser, kAlways, kUser, kUser, kUser, kNever}),
                 LifeCycle::kActivated,
                 {kKeyAlgFingerTemplate, kUsageVerification, FingerReference(finger)},
                 Join(Tlv(kTagKeyRetries, tries), Raw(kTagMatching, {0x00, 0x08, 0xFF, 0xFF})));
}

Fcp Fcp::KeyPair(FileId id, KeyAlgorithm algorithm, KeyReference reference, uint8_t parameter) {
  return KeyFile(id, Allow({kUser, kUser, kUser, kNever, kNever, kAlways, kNever}),
                 LifeCycle::kActivated, {algorithm, 0x00F0, reference},
                 Join(KeyOptions({0, 1, 0, 0, 0}), Tlv(kTagKeyParameter, parameter)));
}

Fcp Fcp::SecretKey(FileId id, KeyAlgorithm algorithm, KeyReference reference,
                   std::optional<uint8_t> parameter) {
  const SecureBytes access = Allow({kUser, kUser, kUser, kUser, kNever, kNever});
  if (!parameter) {
    return KeyFile(id, access, LifeCycle::kActivated, {algorithm, 0x0030, reference},
                   KeyOptions({0, 0, 0x0F, 0, 0}));
  }
  return KeyFile(id, access, LifeCycle::kActivated, {algorithm, 0x0330, reference},
                 Join(KeyOptions({0, 0, 0x0F, 1, 0}), Tlv(kTagKeyParameter, *parameter)));
}

}  // namespace tolven
