// What can be configured outside the card and the host's arguments.
#pragma once

#include <optional>

#include "base/bytes.h"

namespace tolven {

// The setting `defaultUserPin`: the environment variable TOLVEN_DEFAULT_USER_PIN, or 60917392 when
// it is not set. Nothing when it is set to something other than 8 digits.
std::optional<SecureBytes> DefaultUserPin();

}  // namespace tolven
