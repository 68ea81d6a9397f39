// Keeps the reader from dropping the card while a call waits for a person or a stream.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tolven/records.h"

namespace tolven {

// Sends the reader's keep-alive every 100 ms, on a thread of its own, for as long as it lives. The
// host serialises these calls with those of the slot.
class ReaderKeepAlive {
 public:
  explicit ReaderKeepAlive(const CardContext& context);
  ~ReaderKeepAlive();

 private:
  void Run() noexcept;

  const CardContext context_;  // a copy, since the slot may hang a cache into the host's
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;  // only so that the thread cannot fall asleep just as it is woken
  std::condition_variable stopped_;
  std::thread thread_;
};

}  // namespace tolven
