// An empty directory that is the process's temporary directory for as long as it lives.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace tolven::test {

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string name = (outer_ / "tolven-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make " + name);
    path_ = name;
    setenv("TMPDIR", path_.c_str(), true);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    setenv("TMPDIR", outer_.c_str(), true);
    std::filesystem::remove_all(path_);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  const std::filesystem::path outer_ = std::filesystem::temp_directory_path();
  std::filesystem::path path_;
};

}  // namespace tolven::test
