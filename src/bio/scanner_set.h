// The scanners of both makers, with their libraries loaded for as long as the set lives.
#pragma once

#include "bio/bsapi_scanner.h"
#include "bio/futronic_scanner.h"

namespace tolven {

class ScannerSet {
 public:
  // "AET 0", "AET 1", ..., then "Futronic 0", ...
  const std::vector<std::string>& EnumerateScanners();
  // One of the names that were listed last. It stays open as long as the set lives.
  bool OpenScannerByName(const std::string& name);

  // Waits for a finger on the open scanner. To end the wait, another thread sets `cancel` and calls
  // Interrupt until this has returned.
  Capture CaptureTemplate(Purpose purpose, const StatusSink& show, const std::atomic<bool>& cancel);
  void Interrupt() { bsapi_.Cancel(); }

 private:
  BsapiScanner bsapi_;
  FutronicScanner futronic_;
  std::vector<std::string> names_;
  size_t bsapiCount_ = 0;
};

bool IsScannerAttached();

}  // namespace tolven
