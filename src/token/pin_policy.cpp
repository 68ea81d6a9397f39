/*
 * Reads, writes and applies the PIN policy and the record of PIN changes, two files in the
 * application DF. A policy that was read stays in the token cache until the next fresh read or
 * SetPinPolicy drops it, while the change record is fetched from the card at each load. The checks
 * on age, length and character classes work on values alone, so callers load both records first
 * and pass them in. The change counters link the contexts: UpdatePinChangeRecord raises the role's
 * counter on the card and notes it in its own cache, and a context that still holds the older
 * number finds its session out of date.
 */
#include "token/pin_policy.h"

#include <ctime>

#include "base/byte_reader.h"
#include "base/host_arguments.h"
#include "card/file_commands.h"
#include "card/reference_commands.h"
#include "token/journal.h"
#include "token/token_cache.h"

namespace tolven {
namespace {

// More than the 13 bytes of an encoded record. UpdatePinChangeRecord writes the bytes beyond them
// back as it read them.
constexpr size_t kPinChangeFileSize = 256;

uint32_t Now() { return static_cast<uint32_t>(std::time(nullptr)); }

// Nothing when the file is missing.
std::optional<SecureBytes> ReadApplicationFile(CardChannel& card, FileId id) {
  if (!Found(SelectApplicationFile(card, id))) return std::nullopt;
  SecureBytes content;
  // A failed read throws, which keeps an unreadable file apart from a missing one.
  Require(ReadSelectedFile(card, content));
  return content;
}

// Nothing when the file is too short to hold a policy.
std::optional<PinPolicy> ParsePinPolicy(ByteView content) {
  ByteReader reader(content);
  if (!reader.Has(sizeof(PinPolicyRecord))) return std::nullopt;
  // Braces evaluate from left to right, so these reads follow the file's order, user before SO in
  // each pair. A file that starts with 01 06 08 gives version 1 and minimum lengths of 6 for the
  // user and 8 for the SO.
  return PinPolicy{.policyVersion = reader.Byte(),
                   .minLength = {reader.Byte(), reader.Byte()},
                   .maxAge = {reader.BigEndian32(), reader.BigEndian32()},
                   .flags = reader.BigEndian32(),
                   .classes = {reader.Byte(), reader.Byte()}};
}

// The order must stay that of EncodePinChangeRecord, since an update parses the record, changes it
// and writes it back.
PinChangeRecord ParsePinChangeRecord(ByteView content) {
  ByteReader reader(content);
  return {.active = reader.Byte(),
          .pinChanged = {reader.Byte(), reader.Byte()},
          .changeCounter = {reader.Byte(), reader.Byte()},
          .changeTime = {reader.BigEndian32(), reader.BigEndian32()}};
}

SecureBytes EncodePinChangeRecord(const PinChangeRecord& record) {
  return Join(record.active, record.pinChanged.user, record.pinChanged.so,
              record.changeCounter.user, record.changeCounter.so,
              BigEndian<4>(record.changeTime.user), BigEndian<4>(record.changeTime.so));
}

// Nothing where the record cannot be read.
std::optional<uint8_t> CounterOnCard(CardChannel& card, Role role) {
  // Two layers of optional: the outer is empty when the read failed, the inner when the file is
  // missing.
  const auto content = Tried([&] { return ReadApplicationFile(card, kPinChangeFile); });
  if (!content || !*content) return std::nullopt;
  return ParsePinChangeRecord(**content).changeCounter[role];
}

void RewriteFile(CardChannel& card, FileId id, size_t size, Access update, ByteView content) {
  Ignore(DeleteFile(card, id));
  // Removal stays with the officer. The update right differs: the policy is the officer's alone,
  // but a user who changes the PIN must be able to write the change record.
  Require(CreateTransparentFile(card, id, size, {.remove = kSecurityOfficer, .update = update}));
  Require(UpdateBinary(card, 0, content));
}

// Starts the history over: both PINs age from now, the counters are 0, and the user PIN counts as
// initial again.
void WritePinChangeRecord(CardChannel& card) {
  const uint32_t now = Now();
  PinChangeRecord fresh;
  // Token::CheckPinChangeRecord passes over a record whose active byte is 0.
  fresh.active = 1;
  fresh.changeTime = {now, now};
  RewriteFile(card, kPinChangeFile, kPinChangeFileSize, kAnyLogin, EncodePinChangeRecord(fresh));
}

// By ASCII, whatever locale the host has chosen.
uint8_t CharacterClass(uint8_t character) {
  if (character >= '0' && character <= '9') return kClassDigit;
  if (character >= 'a' && character <= 'z') return kClassLowerCase;
  if (character >= 'A' && character <= 'Z') return kClassUpperCase;
  return kClassOther;
}

void CheckPinCharacterClasses(uint8_t required, ByteView pin) {
  // Bits outside the four classes are dropped, as no character could clear them and every PIN
  // would fail. If digit and upper case are required, "ab1" clears the digit bit, upper case
  // remains, and the PIN is refused.
  unsigned missing = required & (kClassDigit | kClassLowerCase | kClassUpperCase | kClassOther);
  for (uint8_t character : pin) missing &= ~unsigned{CharacterClass(character)};
  Require(missing == 0, CKR_VENDOR_PIN_POLICY_VIOLATED);
}

// Zeros for a token without the file, nothing where the file is too short. A card that does not
// show the file in any other way fails the call; where the absence must be certain, only the card's
// own "file not found" shows it.
std::optional<PinPolicy> ReadPinPolicyFile(CardChannel& card, Absence absence) {
  TokenCache& cache = GetOrCreateTokenCache(card.context());
  // Dropped first, so a read that fails leaves no outdated policy behind.
  cache.pinPolicy.reset();
  const CardResult selection = SelectApplicationFile(card, kPinPolicyFile);
  if (!Found(card, selection, absence)) return PinPolicy();
  SecureBytes content;
  Require(ReadSelectedFile(card, content));
  const auto policy = ParsePinPolicy(content);
  if (policy) cache.pinPolicy = policy;
  return policy;
}

}  // namespace

std::optional<PinPolicy> LoadPinPolicy(CardChannel& card) {
  const TokenCache& cache = GetOrCreateTokenCache(card.context());
  return cache.pinPolicy ? cache.pinPolicy : ReadPinPolicy(card);
}

std::optional<PinPolicy> ReadPinPolicy(CardChannel& card) {
  // Flattens the two layers: a failed read and a file that is too short both come out as nothing.
  return Tried([&] { return ReadPinPolicyFile(card, Absence::kAsTheCardSaysIt); })
      .value_or(std::nullopt);
}

PinPolicy ReadPinPolicyForPinChange(CardChannel& card) {
  return ReadPinPolicyFile(card, Absence::kCertain).value_or(PinPolicy());
}

std::optional<PinChangeRecord> LoadPinChangeRecord(CardChannel& card) {
  TokenCache& cache = GetOrCreateTokenCache(card.context());
  return Tried([&] {
    const auto content = ReadApplicationFile(card, kPinChangeFile);
    // The cache gets a copy, but the next load asks the card again.
    return content ? cache.pinChangeRecord.emplace(ParsePinChangeRecord(*content))
                   : PinChangeRecord();
  });
}

void UpdatePinChangeRecord(CardChannel& card, Role role) {
  TokenCache& cache = GetOrCreateTokenCache(card.context());
  // Done before the file is read, so it holds even where there is no record to update.
  if (role == Role::kSecurityOfficer) cache.mustRelogin = false;

  auto content = ReadApplicationFile(card, kPinChangeFile);
  if (!content) return;
  PinChangeRecord record = ParsePinChangeRecord(*content);
  record.pinChanged[role] = 1;
  // One byte, so 255 is followed by 0. The counters are compared only for equality, and the wrap
  // still shows as a change.
  ++record.changeCounter[role];
  record.changeTime[role] = Now();
  CopyInto(*content, EncodePinChangeRecord(record));
  const uint8_t counter = record.changeCounter[role];
  // A write whose answer is lost may have reached the card all the same, which would then refuse
  // this context's own session with the others.
  const CardResult written = UpdateBinary(card, 0, *content);
  // Say the counter goes from 4 to 5 and the answer is lost: if the card then shows 5, the write
  // arrived and the cache takes 5; if it shows 4, the cache stays as it is.
  const bool arrived = written == kOk || CounterOnCard(card, role) == counter;
  // A change of the other role's PIN must not end this context's own session.
  if (arrived && (!cache.loginRole || *cache.loginRole == role)) cache.pinChangeCounter = counter;
  // Throws only after the cache has been brought into line with the card.
  Require(written);
}

bool IsPinToBeChanged(Role role, const PinPolicy& policy, const PinChangeRecord& record) {
  const bool initial = role == Role::kUser && record.pinChanged.user == 0;
  if (initial && (policy.flags & kPolicyInitialPinMustChange)) return true;
  // No limit, or no recorded change, means no ageing. With a maxAge of 86400 and a change at
  // 1000000, the PIN is over age from 1086401 on.
  if (policy.maxAge[role] == 0 || record.changeTime[role] == 0) return false;
  // A change in the future, by another machine's clock, makes no PIN old.
  return int64_t{std::time(nullptr)} - record.changeTime[role] > policy.maxAge[role];
}

void CheckPinAge(uint8_t userType, const PinPolicy& policy, const PinChangeRecord& record) {
  if (userType != kUserTypeUser || !IsPinToBeChanged(Role::kUser, policy, record)) return;
  // Also stops an initial PIN that the policy wants changed. Without the flag the login goes on.
  Require(!(policy.flags & kPolicyRefuseOldUserPin), CKR_PIN_EXPIRED);
}

// The officer's login itself succeeds. BeginSession keeps this answer as mustRelogin, for which
// Token::CheckPinChangeRecord refuses the session until an SO PIN change clears it.
bool MustChangeSoPinFirst(uint8_t userType, const PinPolicy& policy,
                          const PinChangeRecord& record) {
  return userType == kUserTypeSecurityOfficer && (policy.flags & kPolicyRestrictOldSoPin) &&
         IsPinToBeChanged(Role::kSecurityOfficer, policy, record);
}

void CheckNewPin(const PinPolicy& policy, Role role, ByteView oldPin, ByteView newPin) {
  constexpr PerRole<uint32_t> kMustDiffer = {kPolicyUserPinMustDiffer, kPolicySoPinMustDiffer};
  // MinLength gives 4 where the policy says 0, so a PIN of three bytes is refused even without a
  // policy.
  Require(newPin.size() >= policy.MinLength(role), CKR_PIN_INVALID);
  Require(!(policy.flags & kMustDiffer[role]) || !Equal(oldPin, newPin), CKR_PIN_INVALID);
  CheckPinCharacterClasses(policy.classes[role], newPin);
}

void SetPinPolicy(CardContext* context, const void*, const uint8_t* policy, uint32_t policyLength,
                  const uint8_t* soPin, uint32_t soPinLength) {
  // A policy that cannot be read back would make the token unrecognisable.
  Require(
      policyLength >= sizeof(PinPolicyRecord) && policyLength <= kMaxFileSize && soPinLength != 0,
      CKR_ARGUMENTS_BAD);
  const ByteView content = ArgumentSpan(policy, policyLength);
  const ByteView pin = ArgumentSpan(soPin, soPinLength);

  CardChannel card(context);
  Require(SelectApplicationDf(card));
  Require(VerifyPinAndJournal(card, Role::kSecurityOfficer, pin), {kPinIncorrect, kPinBlocked});

  TokenCache* cache = FindTokenCache(card.context());
  // Dropped before the file is touched, so a rewrite that stops halfway cannot leave the old
  // policy in the cache.
  if (cache != nullptr) cache->pinPolicy.reset();
  RewriteFile(card, kPinPolicyFile, content.size(), kSecurityOfficer, content);
  WritePinChangeRecord(card);
  // Matches the fresh record. With an older count, say 3, this context's next check would take the
  // reset for a PIN change and refuse its own session.
  if (cache != nullptr) cache->pinChangeCounter = 0;
}

void GetPinPolicy(CardContext* context, uint8_t* output, uint32_t length) {
  const MutableBytes buffer = NonEmptyArgument(output, length);
  CardChannel card(context);
  // Where the file holds less than the buffer, the rest reads as zeros.
  std::ranges::fill(buffer, 0);
  Require(Found(SelectApplicationFile(card, kPinPolicyFile)), CKR_FUNCTION_NOT_SUPPORTED);
  size_t received = 0;
  Require(ReadBinary(card, 0, FirstAtMost(buffer, sizeof(PinPolicyRecord)), received));
}

}  // namespace tolven
