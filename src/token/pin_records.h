// The token's PIN rules and the history of its PINs, as the module works with them.
#pragma once

#include "card/file_system.h"

namespace tolven {

template <typename T>
struct PerRole {
  T user{};
  T so{};

  T& operator[](Role role) { return role == Role::kUser ? user : so; }
  const T& operator[](Role role) const { return role == Role::kUser ? user : so; }
};

// What the security officer has decided. A token without a policy has one of zeros.
struct PinPolicy {
  uint8_t policyVersion = 0;
  PerRole<uint8_t> minLength;
  PerRole<uint32_t> maxAge;
  uint32_t flags = 0;
  PerRole<uint8_t> classes;

  uint8_t MinLength(Role role) const { return minLength[role] != 0 ? minLength[role] : 4; }
};

// What has happened since the policy was set.
struct PinChangeRecord {
  uint8_t active = 0;
  PerRole<uint8_t> pinChanged;
  PerRole<uint8_t> changeCounter;
  PerRole<uint32_t> changeTime;  // seconds since 1970
};

}  // namespace tolven
