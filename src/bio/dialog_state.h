// All that passes between the dialog's thread and the others while the dialog is open.
#pragma once

#include <mutex>
#include <optional>

#include "bio/finger.h"
#include "platform/window.h"

namespace tolven {

// Every event ends the capture before it, so of several between two polls the last says it all.
struct DialogEvent {
  enum Kind { kFingerChosen, kBack };

  Kind kind;
  uint8_t finger = kNoFinger;
};

struct DialogRequests {
  std::optional<std::string> statusText;
  bool end = false;
};

class BioDialogState {
 public:
  // ---- For the flow and the capture ----

  bool HasEvent() const;
  std::optional<DialogEvent> TakeEvent();
  void SetBioDialogText(const std::string& text);
  void RequestEnd();

  // ---- For the dialog ----

  // The window to wake for requests, also for those made before; null before it is destroyed.
  void Attach(Window* window);
  void Report(DialogEvent event);
  DialogRequests TakeRequests();

 private:
  void WakeDialog();

  mutable std::mutex mutex_;
  std::optional<DialogEvent> event_;
  DialogRequests requests_;
  Window* window_ = nullptr;
};

}  // namespace tolven
