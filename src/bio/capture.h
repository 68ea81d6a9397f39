// What the scanners of both makers have in common.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/errors.h"

namespace tolven {

enum class Purpose { kEnrolment, kLogin };

// An ISO/IEC 19794-2 template, or nothing after a cancel. A capture that fails throws.
using Capture = std::optional<SecureBytes>;

// Takes a line for the user, on any thread.
using StatusSink = std::function<void(const std::string& text)>;

inline constexpr char kUseScannerText[] = "Используйте сканер";

// Asks a library's `convert(output, length)` for the length, and then for the template.
template <typename Convert>
SecureBytes ConvertInTwoCalls(Convert&& convert) {
  uint32_t length = 0;
  Require(convert(nullptr, &length));
  SecureBytes converted(length);
  Require(convert(converted.data(), &length) && length <= converted.size());
  converted.resize(length);
  return converted;
}

}  // namespace tolven
