/*
 * Keeps a small file in the temporary directory that other users' processes can read and write
 * too. ProvideSharedFile creates it if need be and returns its path, which the other two functions
 * then open anew on each call. Failures are not reported: a read gives 0 bytes and a write does
 * nothing.
 */
#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <tuple>

namespace tolven {
namespace {

constexpr mode_t kEveryoneReadsAndWrites = 0666;

class OpenFile {
 public:
  // Without O_NONBLOCK a named pipe in the file's place would hold the call for ever.
  OpenFile(const std::filesystem::path& path, int flags)
      : descriptor_(open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                         kEveryoneReadsAndWrites)) {}
  OpenFile(const OpenFile&) = delete;
  ~OpenFile() {
    if (descriptor_ >= 0) close(descriptor_);
  }

  bool IsPlain() const {
    struct stat status;
    // One link means that the file has no second name elsewhere. A failed open ends the test
    // before fstat.
    return descriptor_ >= 0 && fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_nlink == 1;
  }

  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

std::filesystem::path TemporaryDirectory() {
  const char* chosen = secure_getenv("TMPDIR");
  return chosen != nullptr && *chosen != '\0' ? chosen : P_tmpdir;
}

}  // namespace

std::filesystem::path ProvideSharedFile(const char* name) {
  std::filesystem::path path = TemporaryDirectory() / name;
  // Opens nothing if the name exists, so the rights of a file that was already there stay as they
  // are.
  const OpenFile created(path, O_WRONLY | O_CREAT | O_EXCL);
  // The host's umask has taken the other users' rights away.
  if (created.IsPlain()) fchmod(created.descriptor(), kEveryoneReadsAndWrites);
  return path;
}

size_t ReadSharedFile(const std::filesystem::path& path, MutableBytes buffer) {
  const OpenFile file(path, O_RDONLY);
  const ssize_t count = file.IsPlain() ? read(file.descriptor(), buffer.data(), buffer.size()) : 0;
  return count > 0 ? static_cast<size_t>(count) : 0;
}

void WriteSharedFile(const std::filesystem::path& path, ByteView content) {
  const OpenFile file(path, O_WRONLY);
  // Emptied only after the check; O_TRUNC would have done it on opening, before anything was known
  // about the file.
  if (!file.IsPlain() || ftruncate(file.descriptor(), 0) != 0) return;
  std::ignore = write(file.descriptor(), content.data(), content.size());
}

}  // namespace tolven
