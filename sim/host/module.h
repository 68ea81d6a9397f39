// The token module, loaded as a host loads it.
#pragma once

#include <string>

#include "tolven/tolven.h"

namespace tolven::sim {

class Module {
 public:
  // Throws std::runtime_error when the library cannot be loaded.
  explicit Module(const std::string& path);
  Module(const Module&) = delete;
  ~Module();

  const EntryTable& slots() const { return *slots_; }

 private:
  void* library_;
  const EntryTable* slots_;
};

}  // namespace tolven::sim
