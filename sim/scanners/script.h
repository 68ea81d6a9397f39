// What the stand-in scanner libraries find, deliver and get wrong. All four follow one script.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tolven::sim {

// An ISO/IEC 19794-2 record.
using Fingerprint = std::vector<uint8_t>;

struct ScannerMessage {
  uint32_t code;
  uint32_t percent = 0;
};

class ScannerScript {
 public:
  // ---- For the time when no library is at work ----

  uint32_t aetDevices = 0;
  std::set<uint32_t> futronicInterfaces;
  std::string failing;                   // a call, by the name under which Calls lists it
  std::string overstating;               // a call that reports more bytes than its buffer holds
  std::vector<ScannerMessage> messages;  // sent at the start of each AET capture
  int cancelsToMiss = 0;
  std::optional<Fingerprint> deliveredOnCancel;  // by the next AET capture that is cancelled

  // ---- For any thread ----

  // Each capture takes one finger, and waits while there is none.
  void Touch(Fingerprint finger) {
    const std::lock_guard lock(mutex_);
    fingers_.push_back(std::move(finger));
    changed_.notify_all();
  }

  std::vector<std::string> Calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

  // ---- For the libraries ----

  // Notes the call and says whether it is to succeed.
  bool Enter(const std::string& call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(call);
    return call != failing;
  }

  std::optional<Fingerprint> PollFinger() {
    const std::lock_guard lock(mutex_);
    return NextFinger();
  }

  // A cancel that came before the wait is forgotten.
  std::optional<Fingerprint> AwaitFinger() {
    std::unique_lock lock(mutex_);
    cancelled_ = false;
    changed_.wait(lock, [this] { return cancelled_ || !fingers_.empty(); });
    return cancelled_ ? std::exchange(deliveredOnCancel, std::nullopt) : NextFinger();
  }

  void Cancel() {
    const std::lock_guard lock(mutex_);
    if (cancelsToMiss-- <= 0) cancelled_ = true;
    changed_.notify_all();
  }

 private:
  std::optional<Fingerprint> NextFinger() {
    if (fingers_.empty()) return std::nullopt;
    Fingerprint finger = std::move(fingers_.front());
    fingers_.pop_front();
    return finger;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Fingerprint> fingers_;
  std::vector<std::string> calls_;
  bool cancelled_ = false;
};

}  // namespace tolven::sim
