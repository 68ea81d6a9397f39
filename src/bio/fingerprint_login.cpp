#include "bio/fingerprint_login.h"

#include "base/byte_writer.h"
#include "base/settings.h"
#include "bio/bio_flow.h"
#include "bio/finger_files.h"
#include "card/file_commands.h"
#include "card/reference_commands.h"
#include "card/remembered_credential.h"
#include "token/card_cache_file.h"

namespace tolven {
namespace {

DialogLogin PresentPin(CardChannel& card, const SecureBytes& pin) {
  if (pin.empty()) return {kPinIncorrect};
  return {VerifyPin(card, Role::kUser, pin), kCredentialPin, pin};
}

DialogLogin PresentFinger(CardChannel& card, const CapturedFinger& captured) {
  return {VerifyBiometric(card, captured.finger, captured.fingerTemplate), kCredentialFinger,
          Join(captured.finger, captured.fingerTemplate)};
}

std::optional<DialogLogin> TryDefaultPin(CardChannel& card, const TokenProfile& profile) {
  const std::optional<SecureBytes> pin = DefaultUserPin();
  const bool tracked = (profile.features & kFeatureDefaultPinTracking) != 0;
  if (!tracked || !ReadDefaultPinFlag(card) || !pin) return std::nullopt;
  // Nobody typed it, so it may not spend the last try; the dialog then asks for the PIN.
  const Credential credential{Role::kUser, {}, *pin};
  if (!MayPresentUnasked(card, credential, QueryMainApplet(card, credential))) return std::nullopt;

  const DialogLogin login = PresentPin(card, *pin);
  // A flag that is wrong would cost a try at every login, until the PIN is blocked.
  if (login.result == kPinIncorrect) Attempt([&] { WriteDefaultPinFlag(card, false); });
  return login.result == kOk ? std::optional(login) : std::nullopt;
}

}  // namespace

DialogLogin LoginWithFingerprintOrPin(CardChannel& card, const TokenProfile& profile,
                                      uint8_t minPinLength) {
  Require(SelectApplicationDf(card));
  if (const std::optional<DialogLogin> login = TryDefaultPin(card, profile)) return *login;

  BioFlow flow(card.context(), {.purpose = Purpose::kLogin,
                                .fingerMask = FindEnrolledFingers(card),
                                .minPinLength = minPinLength,
                                .maxPinLength = kMaxPinLength});
  const std::optional<CapturedFinger> captured = flow.AwaitFinger();
  const std::optional<SecureBytes> pin = flow.EndDialog();
  if (captured) return PresentFinger(card, *captured);
  return pin ? PresentPin(card, *pin) : DialogLogin{kCancelled};
}

}  // namespace tolven
