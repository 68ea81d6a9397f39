// One capture of one finger, on a thread of its own.
#pragma once

#include <future>

#include "bio/scanner_set.h"

namespace tolven {

struct CapturedFinger {
  uint8_t finger;
  SecureBytes fingerTemplate;  // fit for the card
};

class CaptureJob {
 public:
  // Throws std::system_error when the thread cannot be had.
  CaptureJob(ScannerSet& scanners, Purpose purpose, uint8_t finger, StatusSink show);
  ~CaptureJob();

  bool EndsWithin(std::chrono::milliseconds time) const;

  // Cancels a capture that still runs. Nothing when it was cancelled in time, or when it failed and
  // has told the user why.
  std::optional<CapturedFinger> Finish();

 private:
  std::optional<CapturedFinger> Run();
  void Stop();

  ScannerSet& scanners_;
  const Purpose purpose_;
  const uint8_t finger_;
  const StatusSink show_;
  std::atomic<bool> cancel_ = false;
  std::future<std::optional<CapturedFinger>> thread_;
};

}  // namespace tolven
