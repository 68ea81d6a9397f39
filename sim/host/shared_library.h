// A library that is loaded from its path, on either system.
#pragma once

#include <filesystem>
#include <memory>

namespace tolven::sim {

// Throws std::runtime_error when the library or one of its functions is missing.
class SharedLibrary {
 public:
  explicit SharedLibrary(const std::filesystem::path& path);

  template <typename Function>
  Function* Find(const char* name) const {
    return reinterpret_cast<Function*>(AddressOf(name));
  }

 private:
  void* AddressOf(const char* name) const;

  std::shared_ptr<void> handle_;
};

}  // namespace tolven::sim
