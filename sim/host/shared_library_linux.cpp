#include <dlfcn.h>

#include <stdexcept>

#include "host/shared_library.h"

namespace tolven::sim {

SharedLibrary::SharedLibrary(const std::filesystem::path& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW);
  if (library == nullptr) throw std::runtime_error(dlerror());
  handle_.reset(library, dlclose);
}

void* SharedLibrary::AddressOf(const char* name) const {
  void* address = dlsym(handle_.get(), name);
  if (address == nullptr) throw std::runtime_error(dlerror());
  return address;
}

}  // namespace tolven::sim
