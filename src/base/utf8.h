#pragma once

#include <optional>
#include <string>

#include "base/bytes.h"

namespace tolven {

// Nothing for bytes that are not well-formed UTF-8.
std::optional<std::u16string> Utf8ToUtf16(ByteView utf8);

}  // namespace tolven
