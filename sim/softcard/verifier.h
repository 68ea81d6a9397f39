#pragma once

#include <cstddef>
#include <cstdint>

#include "softcard/command.h"

namespace softcard {

inline constexpr size_t kPinSize = 8;
inline constexpr uint8_t kSoPinReference = 0x81;
inline constexpr uint8_t kSoPinTryLimit = 10;

// The retry counter of one PIN or finger, and whether its holder is verified now.
class Verifier {
 public:
  explicit Verifier(uint8_t tryLimit) : tryLimit_(tryLimit), triesLeft_(tryLimit) {}

  uint8_t TryLimit() const { return tryLimit_; }
  bool Verified() const { return verified_; }

  // Returns if the attempt matches and is still allowed. A wrong one costs a try.
  void Attempt(bool matches);
  // Returns if the holder is verified; else refuses with the tries left, or as blocked.
  void Report() const;

  void Forget() { verified_ = false; }
  void Unblock(uint8_t tryLimit) { tryLimit_ = triesLeft_ = tryLimit; }

 private:
  uint8_t tryLimit_;
  uint8_t triesLeft_;
  bool verified_ = false;
};

// VERIFY without data asks for the state and costs no try. Whether the command is such a question;
// one without data but with a wrong shape is refused.
bool AsksForState(const Command& command);

}  // namespace softcard
