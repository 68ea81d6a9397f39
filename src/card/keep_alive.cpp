/*
 * The constructor starts a thread that asks the reader, ignores the answer and sleeps on the
 * condition variable until the interval ends or the destructor sets the flag, wakes it and joins
 * it.
 */
#include "card/keep_alive.h"

#include "card/card_channel.h"

namespace tolven {
namespace {

constexpr uint8_t kKeepAliveCommand[] = {0xFF, 0xFF, 0x02};
constexpr std::chrono::milliseconds kInterval(100);

}  // namespace

// The thread is the last member declared, so the flag and mutex exist before Run uses them.
ReaderKeepAlive::ReaderKeepAlive(const CardContext& context)
    : context_(context), thread_(&ReaderKeepAlive::Run, this) {}

ReaderKeepAlive::~ReaderKeepAlive() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_one();
  thread_.join();
}

void ReaderKeepAlive::Run() noexcept {
  try {
    while (!stop_) {
      uint8_t answer[100];
      uint32_t length = sizeof answer;
      std::ignore = AskReader(context_, kKeepAliveCommand, answer, length);
      std::unique_lock lock(mutex_);
      stopped_.wait_for(lock, kInterval, [this] { return stop_.load(); });
    }
  } catch (...) {  // A callback that throws fails the slot's own next exchange as well.
  }
}

}  // namespace tolven
