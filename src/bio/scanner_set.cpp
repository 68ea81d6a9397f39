#include "bio/scanner_set.h"

namespace tolven {

const std::vector<std::string>& ScannerSet::EnumerateScanners() {
  const auto list = [this](const std::string& kind, size_t count) {
    constexpr size_t kMaxOfOneKind = 99;
    for (size_t number = 0; number < std::min(count, kMaxOfOneKind); ++number) {
      names_.push_back(kind + ' ' + std::to_string(number));
    }
  };
  names_.clear();
  list("AET", bsapi_.CountDevices());
  bsapiCount_ = names_.size();
  list("Futronic", futronic_.CountDevices());
  return names_;
}

bool ScannerSet::OpenScannerByName(const std::string& name) {
  const auto index = static_cast<size_t>(std::ranges::find(names_, name) - names_.begin());
  if (index == names_.size()) return false;
  return index < bsapiCount_ ? bsapi_.Open(index) : futronic_.Open(index - bsapiCount_);
}

Capture ScannerSet::CaptureTemplate(Purpose purpose, const StatusSink& show,
                                    const std::atomic<bool>& cancel) {
  return bsapi_.IsOpen() ? bsapi_.CaptureBsapiTemplate(purpose, show)
                         : futronic_.CaptureFutronicTemplate(cancel);
}

bool IsScannerAttached() { return !ScannerSet().EnumerateScanners().empty(); }

}  // namespace tolven
