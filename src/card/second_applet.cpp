#include "card/second_applet.h"

#include "card/file_commands.h"
#include "card/remembered_credential.h"

namespace tolven {
namespace {

constexpr Capability kCapabilitySetZ = 2;
constexpr Capability kCapabilityDiversification = 3;

template <typename Errand>
void IfPresent(CardChannel& card, Errand&& errand) {
  SecondAppletVisit visit(card);
  if (!visit.HasApplet()) return;
  errand(visit);
  visit.Leave();
}

// One command under the credential.
template <typename Command>
void AsHolder(CardChannel& card, const std::optional<Credential>& credential, Command&& command) {
  IfPresent(card, [&](SecondAppletVisit& visit) {
    visit.PresentCredential(credential);
    Require(command());
  });
}

// One command under the session's credential.
template <typename Command>
void AsSession(CardChannel& card, const SessionRecord& session, Command&& command) {
  AsHolder(card, CredentialOf(session), command);
}

// A PIN that the applet has taken is set, even where the way back fails at once: the visit sends
// it again, and the caller must not report the change as undone.
template <typename Change>
void ChangePin(CardChannel& card, Change&& change) {
  SecondAppletVisit visit(card);
  if (!visit.HasApplet()) return;
  change(visit);
  Attempt([&] { visit.Leave(); });
}

// A change that the applet may have made without saying so; a refusal says that it did not.
bool MayHaveChanged(CardResult change) {
  return change == kTransportFailure || change == kUnexpectedStatus;
}

// Whether the applet holds the new PIN after all, once the answer to its change is lost. It is
// asked with the new PIN itself, but only where a wrong one would still leave a try; it is selected
// once more before it is asked, since a reference that the call has just verified shows no count.
// A wrong answer means that the old PIN holds, which then gives the applet its try back. False too
// where the applet cannot tell.
bool TookNewPinAfterAll(CardChannel& card, Role role, const CardPin& oldPin,
                        const CardPin& newPin) {
  if (SelectSecondApplet(card) != kOk) return false;
  const Credential asked{.role = role, .finger = std::nullopt, .secret = newPin};
  if (!SparesTheLastTry(QuerySecondApplet(card, asked))) return false;
  const CardResult presented = SecondAppletVerifyPin(card, role, newPin);
  if (presented == kPinIncorrect) Ignore(SecondAppletVerifyPin(card, role, oldPin));
  return presented == kOk;
}

// A key that the applet does not have is deleted already.
CardResult Deleted(CardResult result) { return result == kNotFound ? kOk : result; }

uint8_t AppletSboxes(CipherParamSet paramSet, Capability capability) {
  constexpr uint8_t kSboxesA = 0;
  constexpr uint8_t kSboxesZ = 4;
  Require(paramSet != CipherParamSet::kCardOnly);
  if (paramSet != CipherParamSet::kTc26Z) {
    return static_cast<uint8_t>(paramSet) - static_cast<uint8_t>(CipherParamSet::kCryptoProA);
  }
  // An applet that only hands the value out does not care about the S-boxes.
  if (capability == 0) return kSboxesA;
  Require(capability >= kCapabilitySetZ, CKR_ATTRIBUTE_VALUE_INVALID);
  return kSboxesZ;
}

}  // namespace

// Only a clear "not found" says that the main applet is still selected.
SecondAppletVisit::SecondAppletVisit(CardChannel& card)
    : card_(card), selection_(SelectSecondApplet(card)), away_(selection_ != kNotFound) {}

// Every later call relies on the main applet, so one lost exchange must not strand the card.
SecondAppletVisit::~SecondAppletVisit() {
  for (int attempt = 0; away_ && attempt < 2; ++attempt) {
    try {
      away_ = SelectMainApplet(card_) != kOk;
    } catch (...) {  // The host's callback threw, which is one more way to lose an exchange.
    }
  }
}

void SecondAppletVisit::PresentCredential(const std::optional<Credential>& credential) {
  if (card_.sessionRefused()) RefuseSession(card_);
  Require(selection_);
  if (!credential) return;
  const ReferenceStatus status = QuerySecondApplet(card_, *credential);
  if (!card_.credentialProven() && !SparesTheLastTry(status)) {
    // The applet counts its tries apart, and logins go to the main applet only: a right
    // credential must not be locked out here by the wrong tries of stale programs. Under a limit
    // of one try the main applet cannot prove it, and only the applet's own count is at stake.
    if (status != kLastTry) RefuseSession(card_);
    ProveOnMainApplet(*credential);
  }
  RequireAccepted(card_,
                  credential->finger
                      ? SecondAppletVerifyFinger(card_, *credential->finger, credential->secret)
                      : SecondAppletVerifyPin(card_, credential->role, credential->secret));
}

void SecondAppletVisit::ProveOnMainApplet(const Credential& credential) {
  Leave();
  Require(SelectApplicationDf(card_));
  PresentRemembered(card_, credential);
  selection_ = SelectSecondApplet(card_);
  away_ = selection_ != kNotFound;
  Require(selection_);
}

void SecondAppletVisit::Leave() {
  Require(SelectMainApplet(card_));
  away_ = false;
}

Capability GetSecondAppletCapability(CardChannel& card) {
  SecondAppletVisit visit(card);
  Require(visit.HasApplet());
  Capability capability = 0;
  Require(SecondAppletGetCapability(card, capability));
  visit.Leave();
  return capability;
}

void ResetSecondApplet(CardChannel& card, const CardPin& soPin, const CardPin& userPin,
                       uint8_t userTries) {
  IfPresent(card, [&](SecondAppletVisit&) {
    Require(SecondAppletVerifyPin(card, Role::kSecurityOfficer, soPin));
    Require(SecondAppletDeleteAllKeys(card));
    Require(SecondAppletChangePin(card, Role::kUser, userPin, userTries));
  });
}

void InitPinOnSecondApplet(CardChannel& card, const SessionRecord& soSession, const CardPin& pin) {
  ChangePin(card, [&](SecondAppletVisit& visit) {
    visit.PresentCredential(soSession);
    Require(SecondAppletChangePin(card, Role::kUser, pin, kKeepTryLimit));
  });
}

void SetPinOnSecondApplet(CardChannel& card, Role role, const CardPin& oldPin,
                          const CardPin& newPin) {
  ChangePin(card, [&](SecondAppletVisit&) {
    Require(SecondAppletVerifyPin(card, role, oldPin));
    const CardResult change = SecondAppletChangePin(card, role, newPin, kKeepTryLimit);
    // The caller sets the old PIN back on the main applet, which must not leave this one apart.
    if (MayHaveChanged(change) && TookNewPinAfterAll(card, role, oldPin, newPin)) return;
    Require(change);
  });
}

void WriteFingerTemplateOnSecondApplet(CardChannel& card, const SessionRecord& session,
                                       uint8_t finger, ByteView fingerTemplate, uint8_t tries) {
  AsSession(card, session,
            [&] { return SecondAppletWriteFingerTemplate(card, finger, fingerTemplate, tries); });
}

void DeleteKeyPairOnSecondApplet(CardChannel& card, const SessionRecord& session,
                                 KeyReference key) {
  DeleteKeyPairOnSecondAppletAs(card, CredentialOf(session), key);
}

void DeleteKeyPairOnSecondAppletAs(CardChannel& card, const std::optional<Credential>& credential,
                                   KeyReference key) {
  AsHolder(card, credential, [&] { return Deleted(SecondAppletDeleteKeyPair(card, key)); });
}

void DeleteSecretKeyOnSecondApplet(CardChannel& card, const SessionRecord& session,
                                   KeyReference key) {
  AsSession(card, session, [&] { return Deleted(SecondAppletDeleteSecretKey(card, key)); });
}

bool NotifySecondAppletOfPurge(CardChannel& card) {
  const auto dropped = Tried([&] {
    SecondAppletVisit visit(card);
    // Only the card's own "not found" says that there is no applet to keep a key.
    const bool done = !visit.HasApplet() || SecondAppletDeleteNonTokenKeys(card) == kOk;
    visit.Leave();
    return done;
  });
  return dropped.value_or(false);
}

GostKeyPair GenerateKeyPairOnSecondApplet(SecondAppletVisit& visit, const SessionRecord& session,
                                          KeyReference key, uint8_t curve, bool signs) {
  // A curve that the applet does not know is refused before the PIN goes to it.
  Require(IsSecondAppletCurve(curve));
  visit.PresentCredential(session);
  GostKeyPair pair;
  Require(SecondAppletGenerateKeyPair(visit.card(), key, curve, signs, pair));
  visit.Leave();
  return pair;
}

void ImportPrivateKeyOnSecondApplet(SecondAppletVisit& visit, const SessionRecord& session,
                                    KeyReference key, uint8_t curve, ByteView value) {
  Require(IsSecondAppletCurve(curve));
  visit.PresentCredential(session);
  Require(SecondAppletLoadPrivateKey(visit.card(), key, curve, value));
  visit.Leave();
}

SecureBytes ReadKeyValueFromSecondApplet(SecondAppletVisit& visit, const SessionRecord& session,
                                         KeyReference key) {
  visit.PresentCredential(session);
  SecureBytes value;
  Require(SecondAppletReadKeyValue(visit.card(), key, value));
  visit.Leave();
  return value;
}

SecureBytes DeriveKeyOnSecondApplet(CardChannel& card, const SessionRecord& session,
                                    Capability capability, Derivation derivation) {
  KeyAgreement& agreement = derivation.agreement;
  agreement.sboxes = AppletSboxes(derivation.paramSet, capability);
  agreement.diversify = agreement.diversify && capability >= kCapabilityDiversification;

  SecondAppletVisit visit(card);
  visit.PresentCredential(session);
  Require(SecondAppletAgreeKey(card, agreement));
  Require(SecondAppletStoreAgreedKey(card, derivation.newKey, agreement.sboxes, derivation.token,
                                     derivation.extractable && capability != 0));
  SecureBytes value;
  if (capability == 0) {
    Require(SecondAppletReadKeyValue(card, derivation.newKey, value));
    if (!derivation.extractable) Require(SecondAppletDeleteSecretKey(card, derivation.newKey));
  }
  visit.Leave();
  return value;
}

}  // namespace tolven
