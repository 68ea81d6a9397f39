#include "platform/windows/environment.h"

#include <windows.h>

namespace tolven {

std::wstring ExpandVariables(const std::wstring& text) {
  std::wstring expanded;
  for (DWORD room = MAX_PATH; room > expanded.size();) {
    expanded.resize(room);
    room = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), room);
    if (room == 0) return {};
  }
  return expanded.c_str();
}

}  // namespace tolven
