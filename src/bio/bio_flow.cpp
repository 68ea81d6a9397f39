#include "bio/bio_flow.h"

namespace tolven {
namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 50ms;

}  // namespace

BioFlow::BioFlow(const CardContext& context, const DialogSettings& settings)
    : purpose_(settings.purpose), keepAlive_(context), dialog_(settings) {
  const std::vector<std::string>& names = scanners_.EnumerateScanners();
  scannerUsable_ = !names.empty() && scanners_.OpenScannerByName(names.front());
}

// Whatever the user does next first ends a running capture, so one that delivers after all is still
// known by the finger for which it began.
std::optional<CapturedFinger> BioFlow::AwaitFinger() {
  while (!dialog_.EndsWithin(kPollInterval)) {
    if (capture_ && (capture_->EndsWithin(0ms) || dialog_.state.HasEvent())) {
      std::optional<CapturedFinger> captured = capture_->Finish();
      capture_.reset();
      if (captured) return captured;
    }
    if (!capture_) FollowUser();
  }
  return std::nullopt;
}

std::optional<SecureBytes> BioFlow::EndDialog() {
  capture_.reset();
  return dialog_.Finish();
}

void BioFlow::FollowUser() {
  const std::optional<DialogEvent> event = dialog_.state.TakeEvent();
  if (!event || event->kind != DialogEvent::kFingerChosen) return;
  if (purpose_ == Purpose::kLogin && event->finger == kNoFinger) return;
  if (!scannerUsable_) return ShowFailure("Ошибка сканера");

  ShowStatus(kUseScannerText);
  try {
    capture_.emplace(scanners_, purpose_, event->finger,
                     [this](const std::string& text) { ShowStatus(text); });
  } catch (const std::system_error&) {
    ShowFailure("Ошибка CreateThread");
  }
}

void BioFlow::ShowFailure(const std::string& text) {
  ShowStatus(purpose_ == Purpose::kLogin ? text + ", авторизуйтесь по ПИН-коду" : text);
}

}  // namespace tolven
