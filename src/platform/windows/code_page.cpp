#include "platform/code_page.h"

#include <windows.h>

#include "base/errors.h"

namespace tolven {

SecureBytes ToAnsiCodePage(const SecureText& text) {
  if (text.empty()) return {};
  // The ANSI code page may be UTF-8, which has every character and refuses the flag.
  const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const auto convert = [&](SecureBytes& into) {
    const int size = WideCharToMultiByte(CP_ACP, flags, text.data(), static_cast<int>(text.size()),
                                         reinterpret_cast<char*>(into.data()),
                                         static_cast<int>(into.size()), nullptr, nullptr);
    Require(size > 0);
    into.resize(static_cast<size_t>(size));
  };
  SecureBytes converted;
  convert(converted);  // Without room it only measures.
  convert(converted);
  return converted;
}

}  // namespace tolven
