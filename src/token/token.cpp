#include "token/token.h"

#include <algorithm>
#include <new>

#include "base/byte_reader.h"
#include "base/host_arguments.h"
#include "card/reference_commands.h"
#include "card/remembered_credential.h"
#include "token/pin_policy.h"
#include "token/token_cache.h"

namespace tolven {

TokenProfile ProfileArgument(const ByteVector* profile) {
  const ByteView bytes = ArgumentSpan(Argument(profile));
  Require(bytes.size() >= sizeof(TokenProfile), CKR_ARGUMENTS_BAD);
  return RecordFrom<TokenProfile>(bytes.first(sizeof(TokenProfile)));
}

Token::Token(CardContext* context, const SessionRecord* session)
    : card(context), session_(session) {
  // Every presentation of the credential, on either applet, asks the channel first.
  const TokenCache* cache = FindTokenCache(card.context());
  if (session_ != nullptr && IsLoggedIn() && cache != nullptr && cache->sessionRefused) {
    card.NoteRefusedSession();
  }
}

Token::Token(CardContext* context, const SessionRecord* session, const ByteVector* hostProfile)
    : Token(context, session) {
  profile = ProfileArgument(hostProfile);
}

Token::~Token() {
  if (!card.sessionRefused()) return;
  try {
    GetOrCreateTokenCache(card.context()).sessionRefused = true;
  } catch (const std::bad_alloc&) {  // The next call presents the credential once more.
  }
}

const SessionRecord& Token::session() const { return Argument(session_); }

void Token::BeginProtectedCall() {
  CheckStanding();
  Require(SelectApplicationDf(card));
  CheckSession();
}

void Token::CheckSession() {
  CheckTokenUnchanged();
  EnsureAuthenticated();
}

void Token::CheckTokenUnchanged() {
  CheckStanding();
  // Learnt before anything is presented, while no file of the call is selected yet.
  LearnRules();
  CheckPinChangeRecord();
}

// A stale program would otherwise spend one try of the PIN at each call, and block it.
void Token::CheckStanding() {
  Argument(session_);
  EndIfRefused();
}

bool Token::Holds(Access access, RuleScope scope) {
  if (access == kAlways) return true;
  // A record without a credential has nothing to show the card, which would go by what others
  // have verified.
  if (!IsLoggedIn() || !CredentialOf(session())) return false;
  CheckStanding();
  switch (access) {
    case kNever:
      return false;
    case kAnyLogin:
      return IsSecurityOfficer() || FingerHoldsRules(scope);
    case kUser:
      return IsUser() && FingerHoldsRules(scope);
    case kSoOrDerivedKey:
    case kSecurityOfficer:
    case kDerivedKey:
      return IsSecurityOfficer();
    default: {
      const auto credential = CredentialOf(session());
      return credential && credential->reference() == access;
    }
  }
}

void Token::RequireHolds(Access access, RuleScope scope) {
  Require(Holds(access, scope), CKR_USER_NOT_LOGGED_IN);
}

bool Token::HoldsAnyOf(ByteView references) {
  return std::ranges::any_of(references, [&](uint8_t reference) {
    return Holds(static_cast<Access>(reference), RuleScope::kRole);
  });
}

bool Token::IsFingerSession() const {
  const auto credential = CredentialOf(session());
  return credential && credential->finger;
}

// A PIN session holds what its role does. A finger holds the application DF's rules only where
// the rules file lists the fingers, which the token's own rules decide and not the login.
bool Token::FingerHoldsRules(RuleScope scope) {
  if (scope == RuleScope::kRole || !IsFingerSession()) return true;
  if (!rulesListFingers_) {
    // A call without the prologue may have a file of its own selected, which it gets back. A DF is
    // entered again by the steps that need it.
    const FileInfo& file = card.file();
    const bool inFile = file.fileId && file.descriptor != FileKind::kDirectory;
    const FileId selected = file.fileId.value_or(kNoFile);
    LearnRules();
    if (inFile) Require(SelectFileById(card, selected));
  }
  return *rulesListFingers_;
}

// Not every slot gets the profile, so the card tells.
void Token::LearnRules() {
  if (IsFingerSession() && !rulesListFingers_) rulesListFingers_ = RulesListFingers(card);
}

void Token::CheckPinChangeRecord() {
  TokenCache* cache = FindTokenCache(card.context());
  if (session().userType > kUserTypeUser || cache == nullptr) return;
  cache->loggedIn = card.context().hostLoggedIn != 0;

  // A record that cannot be read locks nobody out: the card still checks the PIN itself.
  const PinChangeRecord record = LoadPinChangeRecord(card).value_or(PinChangeRecord());
  if (record.active == 0) return;
  const bool changed = cache->pinChangeCounter != record.changeCounter[RoleOf(session().userType)];
  if (cache->loggedIn && changed) RefuseSession(card);
  if (cache->mustRelogin) {
    cache->refusedForOldSoPin = true;
    RefuseSession(card);
  }
}

void Token::EnsureAuthenticated() {
  const auto credential = CredentialOf(session());
  if (!credential) return;
  const ReferenceStatus status = QueryMainApplet(card, *credential);
  if (session().alwaysVerify != 1 && status == kVerified) return;
  PresentRemembered(card, *credential, status);
}

void Token::PresentCredentialAgain() {
  if (const auto credential = CredentialOf(session())) PresentRemembered(card, *credential);
}

}  // namespace tolven
