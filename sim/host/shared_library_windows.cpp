#include <windows.h>

#include <system_error>

#include "host/shared_library.h"

namespace tolven::sim {
namespace {

[[noreturn]] void ThrowLastError(const std::string& what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

}  // namespace

SharedLibrary::SharedLibrary(const std::filesystem::path& path) {
  const HMODULE library = LoadLibraryW(absolute(path).make_preferred().c_str());
  if (library == nullptr) ThrowLastError(path.string());
  handle_.reset(library, FreeLibrary);
}

void* SharedLibrary::AddressOf(const char* name) const {
  const FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_.get()), name);
  if (address == nullptr) ThrowLastError(name);
  return reinterpret_cast<void*>(address);
}

}  // namespace tolven::sim
