#pragma once

#include <string>

namespace tolven {

// Puts the values of environment variables in place of their %NAME%. Empty on failure.
std::wstring ExpandVariables(const std::wstring& text);

}  // namespace tolven
