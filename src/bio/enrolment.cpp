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

// The same finger may be enrolled again and again in one dialog.
void RenewCredential(const CredentialOutput& output, const CapturedFinger& captured) {
  if (output.credential == nullptr || output.length == nullptr) return;
  WipeAndFreeBuffer(std::exchange(*output.credential, nullptr), std::exchange(*output.length, 0));
  output.Store(kCredentialFinger, Join(captured.finger, captured.fingerTemplate));
}

}  // namespace

void EnrollFingerprint(CardContext* context, const SessionRecord* session,
                       const ByteVector* profile, uint8_t** credential, uint32_t* credentialLength,
                       uint8_t* credentialKind) {
  Token token(context, session, profile);
  Require(token.IsUser(), CKR_USER_NOT_LOGGED_IN);
  token.BeginProtectedCall();
  StoreIfWanted(credential, nullptr);
  StoreIfWanted(credentialLength, 0);
  StoreIfWanted(credentialKind, kCredentialNone);
  const std::optional<Credential> login = CredentialOf(token.session());

  BioFlow flow(token.card.context(), kEnrolmentDialog);
  while (const std::optional<CapturedFinger> captured = flow.AwaitFinger()) {
    flow.ShowStatus("Запись шаблона");
    if (!WriteToBothApplets(token, *captured)) {
      flow.ShowStatus("Ошибка записи шаблона");
      continue;
    }
    if (login && login->finger == captured->finger) {
      RenewCredential({credential, credentialLength, credentialKind}, *captured);
    }
    flow.ShowStatus("OK, шаблон был записан");
    Ignore(WriteJournalEvent(token.card, JournalEvent::kUserPinChanged));
  }
  flow.EndDialog();
}

}  // namespace tolven
