// Fingers count from 1: the left hand from the thumb to the little finger, then the right.
#pragma once

#include <bitset>

#include "card/file_system.h"

namespace tolven {

inline constexpr uint8_t kNoFinger = 0;

// Bit n - 1 stands for finger n.
using FingerMask = std::bitset<kFingerCount>;

inline bool HasFinger(FingerMask mask, uint8_t finger) {
  return finger != kNoFinger && mask.test(finger - 1u);
}

}  // namespace tolven
