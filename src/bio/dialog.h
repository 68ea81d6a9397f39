// The dialog in which the user picks a finger or, at login, types the PIN. It never talks to the
// card or the scanner.
#pragma once

#include <future>

#include "bio/capture.h"
#include "bio/dialog_state.h"

namespace tolven {

struct DialogSettings {
  Purpose purpose;
  FingerMask fingerMask;  // the fingers that may be chosen
  size_t minPinLength;
  size_t maxPinLength;
};

// Shows the dialog on a thread of its own, at most for as long as it lives.
class DialogThread {
 public:
  explicit DialogThread(const DialogSettings& settings);
  ~DialogThread() { state.RequestEnd(); }

  bool EndsWithin(std::chrono::milliseconds time) const;

  // Closes the dialog if it is still open. Returns the PIN, in the ANSI code page, if one was
  // entered. Fails the call when there was no display.
  std::optional<SecureBytes> Finish();

  BioDialogState state;

 private:
  std::future<std::optional<SecureBytes>> thread_;
};

}  // namespace tolven
