// The token module, loaded as a host loads it.
#pragma once

#include "host/shared_library.h"
#include "tolven/tolven.h"

namespace tolven::sim {

class Module {
 public:
  // Throws std::runtime_error when the library cannot be loaded.
  explicit Module(const std::filesystem::path& path)
      : library_(path), slots_(library_.Find<GetFunctionListFunction>(kGetFunctionListName)()) {}

  const EntryTable& slots() const { return *slots_; }

 private:
  SharedLibrary library_;
  const EntryTable* slots_;
};

}  // namespace tolven::sim
