#include "token/pin_change.h"

#include <exception>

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

bool IsDefaultPin(const CardPin& pin) {
  const auto defaultPin = DefaultUserPin();
  return defaultPin && Equal(pin, *defaultPin);
}

// A flag that calls another PIN the default would have every finger login present the default PIN,
// at a try each time. So the flag is cleared before the change to another PIN, and set only once
// the card has the default PIN.
void ClearDefaultPinFlagBefore(CardChannel& card, bool tracked, const CardPin& newPin) {
  if (tracked && !IsDefaultPin(newPin)) WriteDefaultPinFlag(card, false);
}

// Bookkeeping: the PIN is changed whatever becomes of it.
void RecordNewUserPin(CardChannel& card, bool tracked, const CardPin& pin) {
  Attempt([&] { UpdateFreshnessCounters(card, Stale::kPins); });
  if (tracked && IsDefaultPin(pin)) Attempt([&] { WriteDefaultPinFlag(card, true); });
  Ignore(WriteJournalEvent(card, JournalEvent::kUserPinChanged));
}

// Sets the old PIN back when a change fails after the main applet may have taken the new one and
// before every applet has, and makes the default-PIN flag true to the PIN in force. An answer that
// was lost counts as a change made, since setting the old PIN again is harmless. None of it is a
// VERIFY, so none of it costs a try: the card still has the old PIN verified, and a change keeps it
// so. Each command goes once, the first refusal ends the take-back, and the call keeps its own
// failure. As in the change itself, the flag is cleared before another PIN is set and raised only
// after the default is, so that no failure leaves it calling the PIN in force the default.
class OldPinTakeBack {
 public:
  // `tracked`: the call may write the default-PIN flag.
  OldPinTakeBack(CardChannel& card, Role role, const CardPin& oldPin, bool tracked)
      : card_(card),
        role_(role),
        oldPin_(oldPin),
        tracked_(tracked),
        unwinding_(std::uncaught_exceptions()) {}
  OldPinTakeBack(const OldPinTakeBack&) = delete;

  ~OldPinTakeBack() {
    if (everyApplet_ || std::uncaught_exceptions() <= unwinding_) return;
    if (!changeSent_ && !tracked_) return;
    Once([&] {
      // The way back from the second applet leaves the master file current, above the PINs.
      Require(SelectApplicationDf(card_));
      const bool oldIsDefault = IsDefaultPin(oldPin_);
      if (tracked_ && !oldIsDefault) WriteDefaultPinFlag(card_, false);
      if (changeSent_) Require(ChangeReferenceData(card_, PinReference(role_), oldPin_));
      if (derivedKeySent_) Require(SetPinDerivedKey(card_, oldPin_));
      if (tracked_ && oldIsDefault) WriteDefaultPinFlag(card_, true);
    });
  }

  void ChangeSent() { changeSent_ = true; }
  void DerivedKeySent() { derivedKeySent_ = true; }
  // From here on the change is made, whatever the rest of the call does.
  void EveryAppletHasIt() { everyApplet_ = true; }

 private:
  CardChannel& card_;
  const Role role_;
  const CardPin& oldPin_;
  const bool tracked_;
  const int unwinding_;
  bool changeSent_ = false;
  bool derivedKeySent_ = false;
  bool everyApplet_ = false;
};

}  // namespace

// There is no old PIN to set back: a failure before the second applet has the PIN leaves the
// officer to call again.
void InitPIN(CardContext* context, const SessionRecord* session, const ByteVector* profile,
             const uint8_t* pin, uint32_t pinLength) {
  Token token(context, session, profile);
  CardChannel& card = token.card;
  const CardPin userPin = UsablePin(OptionalSpan(pin, pinLength), CKR_PIN_LEN_RANGE);
  // The card would let the user do this too, past the policy and on the main applet alone.
  token.RequireHolds(kSecurityOfficer);

  token.BeginProtectedCall();
  const bool tracked = (token.profile.features & kFeatureDefaultPinTracking) != 0;
  ClearDefaultPinFlagBefore(card, tracked, userPin);
  Require(ChangeReferenceData(card, kUserPinReference, userPin, AutoGetResponse::kOff));
  Require(ResetRetryCounter(card, kUserPinReference));
  // For the card's security state alone: the PIN is set whether or not this works.
  Ignore(VerifyPin(card, Role::kUser, userPin));
  RecordNewUserPin(card, tracked, userPin);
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
  const bool tracked =
      role == Role::kUser && (tokenProfile.features & kFeatureDefaultPinTracking) != 0;
  OldPinTakeBack takeBack(card, role, oldCardPin, tracked);
  ClearDefaultPinFlagBefore(card, tracked, newCardPin);
  takeBack.ChangeSent();
  Require(ChangeReferenceData(card, PinReference(role), newCardPin));
  if (role == Role::kUser) {
    RecordNewUserPin(card, tracked, newCardPin);
  } else {
    // The key follows the officer's PIN, so it is part of the change.
    takeBack.DerivedKeySent();
    Require(SetPinDerivedKey(card, newCardPin));
    Ignore(WriteJournalEvent(card, JournalEvent::kSoPinChanged));
  }
  SetPinOnSecondApplet(card, role, oldCardPin, newCardPin);
  takeBack.EveryAppletHasIt();

  // Other programs learn of the change from the record. Without it they stay logged in, and the
  // PIN keeps its age.
  Attempt([&] { UpdatePinChangeRecord(card, role); });
  // The officer has done what the old PIN was refused for, and may go on.
  TokenCache& cache = GetOrCreateTokenCache(card.context());
  if (role == Role::kSecurityOfficer && cache.refusedForOldSoPin) {
    cache.sessionRefused = cache.refusedForOldSoPin = false;
  }
}

}  // namespace tolven
