// An empty directory that is the system's temporary directory, for this process and for as long as
// it lives.
#pragma once

#include <filesystem>
#include <random>

#ifdef _WIN32
#include "support/scratch_registry.h"
#else
#include <cstdlib>
#endif

namespace tolven::test {

class ScratchDirectory {
 public:
  ScratchDirectory() {
    do {
      path_ = outer_ / ("tolven-" + std::to_string(std::random_device()()));
    } while (!std::filesystem::create_directory(path_));
    MakeTemporary(path_);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    MakeTemporary(outer_);
    std::error_code stillInUse;
    std::filesystem::remove_all(path_, stillInUse);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
#ifdef _WIN32
  void MakeTemporary(const std::filesystem::path& path) { registry_.SetTemp(path.c_str()); }
  ScratchRegistry registry_;
#else
  void MakeTemporary(const std::filesystem::path& path) { setenv("TMPDIR", path.c_str(), true); }
#endif

  const std::filesystem::path outer_ = std::filesystem::temp_directory_path();
  std::filesystem::path path_;
};

}  // namespace tolven::test
