/*
 * Verifies a PIN or a fingerprint on the card, opens the session in the token cache, and at logout
 * resets what the card holds as verified. Both logins keep one order: read the PIN rules, probe
 * the retry counters, verify, then BeginSession. Rules and used tries are gathered before the
 * verification and carried along as values, since a success resets the counters. What BeginSession
 * leaves in the cache is what later calls on a Token compare with the card.
 */
#include "token/login.h"

#include "base/host_arguments.h"
#include "card/reference_commands.h"
#include "token/journal.h"
#include "token/pin_policy.h"
#include "token/token.h"
#include "token/token_cache.h"

namespace tolven {
namespace {

// Files that cannot be read keep nobody from logging in. Both come from the card, whatever another
// program has changed since this context last read them.
struct PinRules {
  // An unreadable file turns into zeros: MinLength then gives 4, a maxAge of 0 sets no limit, and
  // no flag refuses anything.
  explicit PinRules(CardChannel& card)
      : policy(ReadPinPolicy(card).value_or(PinPolicy())),
        changes(LoadPinChangeRecord(card).value_or(PinChangeRecord())) {}

  PinPolicy policy;
  PinChangeRecord changes;
};

// The credential has been accepted, and no housekeeping that fails changes that.
void BeginSession(CardChannel& card, uint8_t userType, const PinRules& rules, UsedTries usedTries,
                  Purge purge, const std::optional<Credential>& credential) {
  card.NoteCredentialProven();
  const bool user = userType == kUserTypeUser;
  if (user) {
    try {
      purge(card, credential);
    } catch (const TokenError&) {  // also a second applet that refuses it: its keys wait
    }
  }
  SettleJournal(card, usedTries);

  TokenCache& cache = GetOrCreateTokenCache(card.context());
  const Role role = user ? Role::kUser : Role::kSecurityOfficer;
  // Token::CheckPinChangeRecord compares this with the card later: if 3 is noted here and another
  // program's change makes it 4, the session is refused.
  cache.pinChangeCounter = rules.changes.changeCounter[role];
  cache.loginRole = role;
  cache.loggedIn = true;
  // Each login decides anew, whoever has changed the SO PIN since the last one.
  cache.mustRelogin = MustChangeSoPinFirst(userType, rules.policy, rules.changes);
  // A refusal left from an earlier session would otherwise be passed on by Token's constructor to
  // the channel of each later call.
  cache.sessionRefused = false;
  cache.refusedForOldSoPin = false;
}

// The first credential byte is the finger's number, so one that starts with 2 gives
// FingerReference(2). Without credential bytes it falls back to the role's PIN.
KeyReference LoginReference(const SessionRecord& session) {
  if (session.pinLength == 0 && session.credentialKind != kCredentialPin) {
    const ByteView credential = ArgumentSpan(session.credential);
    if (!credential.empty()) return FingerReference(credential.front());
  }
  return PinReference(RoleOf(session.userType));
}

Bytes AllLoginReferences() {
  Bytes references = {kUserPinReference, kSoPinReference};
  for (uint8_t finger = 1; finger <= kFingerCount; ++finger) {
    references.push_back(FingerReference(finger));
  }
  return references;
}

}  // namespace

// Bytes and length go out together or not at all; the kind does not depend on them.
void CredentialOutput::Store(uint8_t credentialKind, ByteView bytes) const {
  if (credential != nullptr && length != nullptr) {
    *credential = CopyForHost(bytes);
    *length = static_cast<uint32_t>(bytes.size());
  }
  StoreIfWanted(kind, credentialKind);
}

void Login(Purge purge, CardContext* context, const ByteVector* profile, const uint8_t* pin,
           uint32_t pinLength, uint8_t userType) {
  CardChannel card(context);
  ProfileArgument(profile);
  const ByteView typedPin = ArgumentSpan(pin, pinLength);

  const PinRules rules(card);
  // Refused before the VERIFY, so an over-age PIN costs no try.
  CheckPinAge(userType, rules.policy, rules.changes);
  // A PIN that is too long counts as incorrect without reaching the card.
  Require(typedPin.size() <= kMaxPinLength, CKR_PIN_INCORRECT);

  const UsedTries usedTries = ProbeRetryCounters(card);
  // The probe has left the application DF.
  Require(SelectApplicationDf(card));
  Require(VerifyPinAndJournal(card, RoleOf(userType), typedPin), {kPinIncorrect, kPinBlocked});
  BeginSession(card, userType, rules, usedTries, purge, Credential{RoleOf(userType), {}, typedPin});
}

void LoginWithFingerprint(Purge purge, FingerprintFlow flow, CardContext* context,
                          const ByteVector* profile, const void*, const void*, uint8_t userType,
                          uint8_t** credential, uint32_t* credentialLength,
                          uint8_t* credentialKind) {
  CardChannel card(context);
  const PinRules rules(card);
  Require(userType == kUserTypeUser, CKR_FUNCTION_NOT_SUPPORTED);
  const TokenProfile tokenProfile = ProfileArgument(profile);

  const UsedTries usedTries = ProbeRetryCounters(card);
  const DialogLogin login = flow(card, tokenProfile, rules.policy.MinLength(Role::kUser));
  // The flow has already had the card verify, so only its result is left to journal.
  Require(JournalIfWrong(card, Role::kUser, login.result),
          {kPinIncorrect, kPinBlocked, kCancelled});
  // Which credential was used is known only after the dialog. A finger is not held to the PIN's
  // age.
  if (login.kind == kCredentialPin) {
    CheckPinAge(userType, rules.policy, rules.changes);
  }
  BeginSession(card, userType, rules, usedTries, purge,
               CredentialOf(Role::kUser, login.kind, login.credential));
  // Comes last, so a login that fails before this hands out no credential.
  CredentialOutput{credential, credentialLength, credentialKind}.Store(login.kind,
                                                                       login.credential);
}

void Logout(CardContext* context, const SessionRecord* session) {
  CardChannel card(context);
  // With a session, the card is touched only for an alwaysVerify one of the user or the officer.
  // Without one, every login reference is reset.
  if (session != nullptr && (session->alwaysVerify == 0 || session->userType > kUserTypeUser)) {
    return;
  }
  const Bytes references = session ? Bytes{LoginReference(*session)} : AllLoginReferences();
  Ignore(SelectWithoutFcp(card, {kTokenDf, kApplicationDf}));
  for (KeyReference reference : references) Require(ResetSecurityStatus(card, reference));
}

void GetPinTriesLeft(CardContext* context, const void*, const void*, uint8_t userType,
                     uint8_t* tries) {
  CardChannel card(context);
  Require(userType <= kUserTypeUser);
  const Role role = RoleOf(userType);
  Require(SelectTokenDf(card));
  if (role == Role::kUser) Require(SelectApplicationDf(card));
  Require(SelectFileById(card, role == Role::kUser ? kUserPinFile : kSoPinFile));

  uint8_t status = 0;
  Require(GetPinStatus(card, role, status));
  // A verified PIN reports no count, so the tries come from the retry byte of the PIN file
  // selected above.
  StoreIfWanted(tries, status == kVerified ? card.file().keyRetryByte.value_or(status) : status);
}

}  // namespace tolven
