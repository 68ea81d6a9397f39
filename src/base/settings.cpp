#include "base/settings.h"

#include <cstdlib>

namespace tolven {

std::optional<SecureBytes> DefaultUserPin() {
  const char* setting = std::getenv("TOLVEN_DEFAULT_USER_PIN");
  const std::string_view defaultUserPin = setting != nullptr ? setting : "60917392";
  if (defaultUserPin.size() != 8) return std::nullopt;
  if (defaultUserPin.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return ToSecureBytes(TextBytes(defaultUserPin));
}

}  // namespace tolven
