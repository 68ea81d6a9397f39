// Typed secrets, and the bytes that stand for them on this system.
#pragma once

#include "base/bytes.h"

namespace tolven {

using SecureText = std::vector<wchar_t, WipingAllocator<wchar_t>>;

// Converts to the ANSI code page, which on Linux is the locale's character set. A character that
// the code page lacks becomes a question mark, never one that looks like it.
SecureBytes ToAnsiCodePage(const SecureText& text);

}  // namespace tolven
