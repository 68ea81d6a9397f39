#include "token/token.h"

#include "base/byte_reader.h"
#include "base/host_arguments.h"
#include "card/reference_commands.h"
#include "token/pin_policy.h"
#include "token/token_cache.h"

namespace tolven {

TokenProfile ProfileArgument(const ByteVector* profile) {
  const ByteView bytes = ArgumentSpan(Argument(profile));
  Require(bytes.size() >= sizeof(TokenProfile), CKR_ARGUMENTS_BAD);
  return RecordFrom<TokenProfile>(bytes.first(sizeof(TokenProfile)));
}

Token::Token(CardContext* context, const SessionRecord* session)
    : card(context), session_(session) {}

Token::Token(CardContext* context, const SessionRecord* session, const ByteVector* hostProfile)
    : card(context), profile(ProfileArgument(hostProfile)), session_(session) {}

const SessionRecord& Token::session() const { return Argument(session_); }

void Token::BeginProtectedCall() {
  Argument(session_);
  Require(SelectApplicationDf(card));
  CheckSession();
}

void Token::CheckSession() {
  CheckTokenUnchanged();
  EnsureAuthenticated();
}

void Token::CheckTokenUnchanged() {
  TokenCache* cache = FindTokenCache(card.context());
  if (session().userType > kUserTypeUser || cache == nullptr) return;
  cache->loggedIn = card.context().hostLoggedIn != 0;

  // A record that cannot be read locks nobody out: the card still checks the PIN itself.
  const PinChangeRecord record = LoadPinChangeRecord(card).value_or(PinChangeRecord());
  if (record.active == 0) return;
  const bool changed = cache->pinChangeCounter != record.changeCounter[RoleOf(session().userType)];
  Require(!(cache->loggedIn && changed) && !cache->mustRelogin, CKR_SESSION_HANDLE_INVALID);
}

void Token::EnsureAuthenticated() {
  const auto credential = CredentialOf(session());
  if (!credential) return;
  if (session().alwaysVerify != 1) {
    uint8_t status = 0;
    if (GetReferenceStatus(card, credential->reference(), status) == kOk && status == kVerified) {
      return;
    }
  }
  const CardResult result = PresentCredential();
  Require(result != kPinIncorrect && result != kPinBlocked, CKR_SESSION_HANDLE_INVALID);
  Require(result);
}

CardResult Token::PresentCredential() {
  const auto credential = CredentialOf(session());
  if (!credential) return kOk;
  return credential->finger ? VerifyBiometric(card, *credential->finger, credential->secret)
                            : VerifyPin(card, credential->role, credential->secret);
}

}  // namespace tolven
