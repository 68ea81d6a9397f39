#include "bio/enrolment.h"

#include <climits>

#include "base/byte_writer.h"
#include "base/host_arguments.h"
#include "bio/bio_flow.h"
#include "bio/finger_files.h"
#include "card/second_applet.h"
#include "token/journal.h"
#include "token/login.h"
#include "token/token.h"

namespace tolven {
namespace {

constexpr DialogSettings kEnrolmentDialog = {.purpose = Purpose::kEnrolment,
                                             .fingerMask = FingerMask(ULLONG_MAX),
                                             .minPinLength = 4,
                                             .maxPinLength = 8};

// False when an applet refuses. A session that does not outlive the write fails the call.
bool WriteToBothApplets(Token& token, const CapturedFinger& captured) {
  const uint8_t tries = token.profile.userPinTries;
  const CK_RV onMainApplet = Attempt([&] {
    Require(SelectApplicationDf(token.card));
    WriteFingerTemplate(token.card, captured.finger, captured.fingerTemplate, tries);
  });
  if (onMainApplet != CKR_OK) return false;

  const CK_RV onSecondApplet = Attempt([&] {
    WriteFingerTemplateOnSecondApplet(token.card, token.session(), captured.finger,
                                      captured.fingerTemplate, tries);
  });
  token.BeginProtectedCall();
  return onSecondApplet == CKR_OK;
}

bool WantsCredential(const CredentialOutput& output) {
  return output.credential != nullptr && output.length != nullptr;
}

void ReleaseCredential(const CredentialOutput& output) {
  if (!WantsCredential(output)) return;
  WipeAndFreeBuffer(std::exchange(*output.credential, nullptr), std::exchange(*output.length, 0));
  StoreIfWanted(output.kind, kCredentialNone);
}

// The same finger may be enrolled again and again in one dialog.
void RenewCredential(const CredentialOutput& output, const CapturedFinger& captured) {
  if (!WantsCredential(output)) return;
  ReleaseCredential(output);
  output.Store(kCredentialFinger, Join(captured.finger, captured.fingerTemplate));
}

void FollowDialog(Token& token, const CredentialOutput& output) {
  const std::optional<Credential> login = CredentialOf(token.session());
  BioFlow flow(token.card.context(), kEnrolmentDialog);
  while (const std::optional<CapturedFinger> captured = flow.AwaitFinger()) {
    flow.ShowStatus("Запись шаблона");
    if (!WriteToBothApplets(token, *captured)) {
      flow.ShowStatus("Ошибка записи шаблона");
      continue;
    }
    if (login && login->finger == captured->finger) RenewCredential(output, *captured);
    flow.ShowStatus("OK, шаблон был записан");
    Ignore(WriteJournalEvent(token.card, JournalEvent::kUserPinChanged));
  }
  flow.EndDialog();
}

}  // namespace

void EnrollFingerprint(CardContext* context, const SessionRecord* session,
                       const ByteVector* profile, uint8_t** credential, uint32_t* credentialLength,
                       uint8_t* credentialKind) {
  Token token(context, session, profile);
  token.RequireHolds(kUser);
  token.BeginProtectedCall();
  StoreIfWanted(credential, nullptr);
  StoreIfWanted(credentialLength, 0);
  StoreIfWanted(credentialKind, kCredentialNone);

  // A call that fails hands out nothing, also no credential that it had renewed before.
  const CredentialOutput output{credential, credentialLength, credentialKind};
  try {
    FollowDialog(token, output);
  } catch (...) {
    ReleaseCredential(output);
    throw;
  }
}

}  // namespace tolven
