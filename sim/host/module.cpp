/*
 * Loads a shared library, calls the one export it looks up and keeps the returned table until the
 * destructor closes the library.
 */
#include "host/module.h"

#include <dlfcn.h>

#include <stdexcept>

namespace tolven::sim {

Module::Module(const std::string& path) : library_(dlopen(path.c_str(), RTLD_NOW)) {
  void* entry = library_ != nullptr ? dlsym(library_, kGetFunctionListName) : nullptr;
  if (entry == nullptr) throw std::runtime_error(dlerror());
  slots_ = reinterpret_cast<GetFunctionListFunction*>(entry)();
}

Module::~Module() { dlclose(library_); }

}  // namespace tolven::sim
