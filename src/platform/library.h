// Libraries that are found by name while the module runs.
#pragma once

#include <memory>

namespace tolven {

class Library {
 public:
  // Takes the library of that name that the process already has, or else looks where the system
  // keeps libraries, but never in the current directory. One that is not found exports nothing.
  explicit Library(const char* name);

  template <typename Function>
  bool Resolve(const char* name, Function*& function) const {
    function = reinterpret_cast<Function*>(AddressOf(name));
    return function != nullptr;
  }

  bool Exports(const char* name) const { return AddressOf(name) != nullptr; }

 private:
  struct ReleaseLibraryHandle {
    void operator()(void* handle) const;
  };

  void* AddressOf(const char* name) const;

  std::unique_ptr<void, ReleaseLibraryHandle> handle_;
};

}  // namespace tolven
