/*
 * Decides whether a remembered credential may go to the card, and presents it. A query turns into
 * an optional count of tries; the checks weigh that count or, for a verified reference, the limit
 * stated in its file. The presentation skips the checks once the channel notes the credential as
 * proven, and sets that note itself after the card accepts.
 */
#include "card/remembered_credential.h"

#include "card/file_commands.h"
#include "card/reference_commands.h"
#include "card/second_applet_commands.h"

namespace tolven {
namespace {

constexpr uint8_t kTriesToSpare = kLastTry + 1;

ReferenceStatus StatusOf(CardResult query, uint8_t status) {
  // A failed query becomes an empty status, which SparesTheLastTry lets pass.
  return query == kOk ? ReferenceStatus(status) : std::nullopt;
}

CardResult SelectCredentialFile(CardChannel& card, const Credential& credential) {
  if (credential.finger) {
    return SelectFileByPath(card, {kTokenDf, kApplicationDf, FingerFile(*credential.finger)});
  }
  if (credential.role == Role::kUser) {
    return SelectFileByPath(card, {kTokenDf, kApplicationDf, kUserPinFile});
  }
  return SelectFileByPath(card, {kTokenDf, kSoPinFile});
}

CardResult VerifyOnMainApplet(CardChannel& card, const Credential& credential) {
  return credential.finger ? VerifyBiometric(card, *credential.finger, credential.secret)
                           : VerifyPin(card, credential.role, credential.secret);
}

}  // namespace

ReferenceStatus QueryMainApplet(CardChannel& card, const Credential& credential) {
  uint8_t status = 0;
  const CardResult query = GetReferenceStatus(card, credential.reference(), status);
  return StatusOf(query, status);
}

ReferenceStatus QuerySecondApplet(CardChannel& card, const Credential& credential) {
  uint8_t status = 0;
  // This applet takes the bare finger number, where the main applet's query uses
  // credential.reference().
  const uint8_t reference = credential.finger ? *credential.finger : PinReference(credential.role);
  const CardResult query = SecondAppletGetReferenceStatus(card, reference, status);
  return StatusOf(query, status);
}

bool SparesTheLastTry(ReferenceStatus status) {
  // Counts of 0 and 1 give false, 2 and more give true.
  return !status || *status == kVerified || *status >= kTriesToSpare;
}

bool MayPresentUnasked(CardChannel& card, const Credential& credential, ReferenceStatus status) {
  // An empty status also differs from kVerified and so takes this way out.
  if (status != kVerified) return SparesTheLastTry(status);
  // A verified reference has every try of its limit, which the file that holds it states. A limit
  // that the card does not show lets the presentation go ahead, as before.
  const bool selected = SelectCredentialFile(card, credential) == kOk;
  // A limit of 1 gives false below, a limit of 3 true.
  const uint8_t limit = selected ? card.file().keyRetryByte.value_or(kTriesToSpare) : kTriesToSpare;
  // The selection above moved away from the application DF, which callers expect to be current, so
  // this runs even when that selection failed.
  Require(SelectApplicationDf(card));
  return limit >= kTriesToSpare;
}

void PresentRemembered(CardChannel& card, const Credential& credential, ReferenceStatus status) {
  if (!card.credentialProven() && !MayPresentUnasked(card, credential, status)) {
    // Where every try is the last, a verified reference stays as the card has it.
    if (status == kVerified) return;
    // This must not return, or the credential would be presented after all.
    RefuseSession(card);
  }
  RequireAccepted(card, VerifyOnMainApplet(card, credential));
  // Reached only after acceptance; later presentations then need neither query nor check.
  card.NoteCredentialProven();
}

void PresentRemembered(CardChannel& card, const Credential& credential) {
  const ReferenceStatus status =
      card.credentialProven() ? std::nullopt : QueryMainApplet(card, credential);
  PresentRemembered(card, credential, status);
}

}  // namespace tolven
