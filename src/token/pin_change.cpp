#include "token/pin_change.h"

#include "base/host_arguments.h"
#include "base/settings.h"
#include "card/reference_commands.h"
#include "card/second_applet.h"
#include "token/card_cache_file.h"
#include "token/journal.h"
#include "token/pin_policy.h"
#include "token/token.h"
#include "token/token_cache.h"

namespace tolven {
namespace {

CardPin UsablePin(ByteView pin, CK_RV otherwise) {
  Require(!pin.empty(), otherwise);
  return Required(ToCardPin(pin), otherwise);
}

void RecordNewUserPin(CardChannel& card, const TokenProfile& profile, const CardPin& pin) {
  UpdateFreshnessCounters(card, Stale::kPins);
  if (profile.features & kFeatureDefaultPinTracking) {
    const auto defaultPin = DefaultUserPin();
    WriteDefaultPinFlag(card, defaultPin && Equal(pin, *defaultPin));
  }
  Ignore(WriteJournalEvent(card, JournalEvent::kUserPinChanged));
}

void RecordNewSoPin(CardChannel& card, const CardPin& pin) {
  Require(SetPinDerivedKey(card, pin));
  Ignore(WriteJournalEvent(card, JournalEvent::kSoPinChanged));
}

}  // namespace

void InitPIN(CardContext* context, const SessionRecord* session, const ByteVector* profile,
             const uint8_t* pin, uint32_t pinLength) {
  Token token(context, session, profile);
  CardChannel& card = token.card;
  const CardPin userPin = UsablePin(OptionalSpan(pin, pinLength), CKR_PIN_LEN_RANGE);
  // The card would let the user do this too, past the policy and on the main applet alone.
  token.RequireHolds(kSecurityOfficer);

  token.BeginProtectedCall();
  Require(ChangeReferenceData(card, kUserPinReference, userPin, AutoGetResponse::kOff));
  Require(ResetRetryCounter(card, kUserPinReference));
  Require(VerifyPin(card, Role::kUser, userPin));
  RecordNewUserPin(card, token.profile, userPin);
  InitPinOnSecondApplet(card, token.session(), userPin);
}

void SetPIN(CardContext* context, const ByteVector* profile, const uint8_t* oldPin,
            uint32_t oldLength, const uint8_t* newPin, uint32_t newLength, uint8_t userType) {
  CardChannel card(context);
  const TokenProfile tokenProfile = ProfileArgument(profile);
  Require(userType <= kUserTypeUser, CKR_USER_TYPE_INVALID);
  const Role role = RoleOf(userType);

  const ByteView oldTyped = OptionalSpan(oldPin, oldLength);
  const ByteView newTyped = OptionalSpan(newPin, newLength);
  Require(oldTyped.size() <= kMaxPinLength, CKR_PIN_INCORRECT);
  Require(newTyped.size() <= kMaxPinLength, CKR_PIN_LEN_RANGE);
  const CardPin oldCardPin = UsablePin(oldTyped, CKR_PIN_INCORRECT);
  const CardPin newCardPin = UsablePin(newTyped, CKR_PIN_LEN_RANGE);
  CheckNewPin(ReadPinPolicyForPinChange(card), role, oldTyped, newTyped);

  Require(SelectApplicationDf(card));
  Require(VerifyPinAndJournal(card, role, oldCardPin), {kPinIncorrect});
  Require(ChangeReferenceData(card, PinReference(role), newCardPin));
  if (role == Role::kUser) {
    RecordNewUserPin(card, tokenProfile, newCardPin);
  } else {
    RecordNewSoPin(card, newCardPin);
  }
  SetPinOnSecondApplet(card, role, oldCardPin, newCardPin);
  UpdatePinChangeRecord(card, role);

  // The officer has done what the old PIN was refused for, and may go on.
  TokenCache& cache = GetOrCreateTokenCache(card.context());
  if (role == Role::kSecurityOfficer && cache.refusedForOldSoPin) {
    cache.sessionRefused = cache.refusedForOldSoPin = false;
  }
}

}  // namespace tolven
