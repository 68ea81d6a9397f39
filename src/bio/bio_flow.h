// What enrolment and login share: the scanner, and the threads of the dialog, the capture and the
// reader's keep-alive. The slot's own thread polls them and does all work on the card. However the
// slot ends, no thread outlives the flow.
#pragma once

#include "bio/capture_job.h"
#include "bio/dialog.h"
#include "card/keep_alive.h"

namespace tolven {

class BioFlow {
 public:
  // Opens the dialog and the first scanner.
  BioFlow(const CardContext& context, const DialogSettings& settings);

  // Captures what the user chooses until a template is good. Nothing once the dialog has ended.
  std::optional<CapturedFinger> AwaitFinger();

  void ShowStatus(const std::string& text) { dialog_.state.SetBioDialogText(text); }

  // Returns the PIN if the user entered one. Fails the call when the dialog could not be shown.
  std::optional<SecureBytes> EndDialog();

 private:
  void FollowUser();
  void ShowFailure(const std::string& text);

  // Destroyed from the last to the first: each thread ends before what it uses.
  const Purpose purpose_;
  ScannerSet scanners_;
  bool scannerUsable_ = false;
  ReaderKeepAlive keepAlive_;
  DialogThread dialog_;
  std::optional<CaptureJob> capture_;
};

}  // namespace tolven
