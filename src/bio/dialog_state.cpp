#include "bio/dialog_state.h"

#include <utility>

namespace tolven {

bool BioDialogState::HasEvent() const {
  const std::lock_guard lock(mutex_);
  return event_.has_value();
}

std::optional<DialogEvent> BioDialogState::TakeEvent() {
  const std::lock_guard lock(mutex_);
  return std::exchange(event_, std::nullopt);
}

void BioDialogState::SetBioDialogText(const std::string& text) {
  const std::lock_guard lock(mutex_);
  requests_.statusText = text;
  WakeDialog();
}

void BioDialogState::RequestEnd() {
  const std::lock_guard lock(mutex_);
  requests_.end = true;
  WakeDialog();
}

void BioDialogState::Attach(Window* window) {
  const std::lock_guard lock(mutex_);
  window_ = window;
  WakeDialog();
}

void BioDialogState::Report(DialogEvent event) {
  const std::lock_guard lock(mutex_);
  event_ = event;
  requests_.statusText.reset();  // It was meant for the page that the user has left.
}

DialogRequests BioDialogState::TakeRequests() {
  const std::lock_guard lock(mutex_);
  return std::exchange(requests_, {});
}

void BioDialogState::WakeDialog() {
  if (window_ != nullptr) window_->Wake();
}

}  // namespace tolven
