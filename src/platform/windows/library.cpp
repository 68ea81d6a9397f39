#include "platform/library.h"

#include <windows.h>

#include <filesystem>
#include <sstream>

#include "platform/windows/environment.h"

namespace tolven {
namespace {

// The program's directory, those that it has added, and the system's.
constexpr DWORD kTrustedPlaces = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;

// The loader's own search would come to PATH only by way of the current directory.
HMODULE Load(const std::filesystem::path& name) {
  if (HMODULE found = LoadLibraryExW(name.c_str(), nullptr, kTrustedPlaces)) return found;

  std::wistringstream searchPath(ExpandVariables(L"%PATH%"));
  for (std::wstring directory; std::getline(searchPath, directory, L';');) {
    const std::filesystem::path path = (directory / name).make_preferred();
    if (path.is_relative()) continue;
    constexpr DWORD kPlaces = kTrustedPlaces | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    if (HMODULE found = LoadLibraryExW(path.c_str(), nullptr, kPlaces)) return found;
  }
  return nullptr;
}

}  // namespace

Library::Library(const char* name) : handle_(Load(name)) {}

void Library::ReleaseLibraryHandle::operator()(void* handle) const {
  FreeLibrary(static_cast<HMODULE>(handle));
}

void* Library::AddressOf(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_.get()), name));
}

}  // namespace tolven
