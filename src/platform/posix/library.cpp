#include "platform/library.h"

#include <dlfcn.h>

#include <filesystem>
#include <span>
#include <vector>

#include "base/owned.h"

namespace tolven {
namespace {

constexpr int kMode = RTLD_NOW | RTLD_LOCAL;

// The program's run path, LD_LIBRARY_PATH and the system's directories.
std::vector<std::filesystem::path> SearchPath() {
  const Owned<void, dlclose> program(dlopen(nullptr, kMode));
  Dl_serinfo sizes;
  if (!program || dlinfo(program.get(), RTLD_DI_SERINFOSIZE, &sizes) != 0) return {};

  // The record goes on past its declared end.
  std::vector<Dl_serinfo> info(sizes.dls_size / sizeof sizes + 1, sizes);
  if (dlinfo(program.get(), RTLD_DI_SERINFO, info.data()) != 0) return {};
  std::vector<std::filesystem::path> directories;
  for (const Dl_serpath& entry : std::span(&info[0].dls_serpath[0], sizes.dls_cnt)) {
    directories.emplace_back(entry.dls_name);
  }
  return directories;
}

// The loader's own search would take an empty element of LD_LIBRARY_PATH for the current directory.
void* Load(const char* name) {
  if (void* loaded = dlopen(name, kMode | RTLD_NOLOAD)) return loaded;
  for (const std::filesystem::path& directory : SearchPath()) {
    if (directory.is_relative()) continue;
    if (void* found = dlopen((directory / name).c_str(), kMode)) return found;
  }
  return nullptr;
}

}  // namespace

Library::Library(const char* name) : handle_(Load(name)) {}

void Library::ReleaseLibraryHandle::operator()(void* handle) const { dlclose(handle); }

void* Library::AddressOf(const char* name) const {
  return handle_ ? dlsym(handle_.get(), name) : nullptr;
}

}  // namespace tolven
