#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "softcard/access.h"
#include "softcard/file.h"
#include "softcard/status_word.h"

namespace softcard {

// File ids below the master file, whose own path is empty.
using Path = std::vector<uint16_t>;

Path ParentOf(Path path);
Path ChildOf(Path path, uint16_t id);

// The main applet's files, its memory and its selection. A verified reference is a mark on its key
// file, so it holds in every directory and goes when the file does.
class FileSystem {
 public:
  // Holds only a master file in which nothing may be created.
  explicit FileSystem(uint32_t memoryBytes);

  const File* Find(const Path& path) const;
  File& At(const Path& path) { return files_.at(path); }
  std::vector<uint16_t> Children(const Path& directory) const;

  // Neither asks for room or rights. Removal takes everything inside along, the selection too.
  void Add(const Path& path, File file);
  void Remove(const Path& path);

  uint32_t FreeMemory() const;
  void SetFreeMemory(uint32_t bytes) { memory_ = UsedMemory() + bytes; }

  const Path& CurrentFile() const { return current_; }
  Path CurrentDirectory() const;
  void Select(const Path& path);

  std::optional<Path> FindKeyIn(const Path& directory, uint8_t reference) const;
  // Looks in the current directory, then in its parents. Reference 00 is the current file.
  Path LocateKey(uint8_t reference) const;

  // Refuses unless the file's rules allow the operation now.
  void Authorise(const Path& path, Operation operation) const;
  void ForgetVerifications();

  // The file's body; refuses a file of another kind, then an operation that is not allowed.
  template <typename Body>
  Body& Open(const Path& path, Operation operation) {
    Body& body = BodyOf<Body>(path);
    Authorise(path, operation);
    return body;
  }

  // The same without a look at the rules.
  template <typename Body>
  Body& BodyOf(const Path& path) {
    File& file = At(path);
    Require(!file.As<Directory>(), StatusWord::kNoCurrentFile);
    Body* body = file.As<Body>();
    Require(body != nullptr, StatusWord::kWrongFileStructure);
    return *body;
  }

 private:
  uint64_t UsedMemory() const;
  bool IsMet(const Condition& condition, const Path& path) const;
  Bytes VerifiedReferences() const;
  Bytes ReferencesOfRule(uint8_t rule, Path path) const;

  // In this order a directory is directly followed by everything inside it.
  std::map<Path, File> files_;
  uint64_t memory_;
  Path current_;
};

}  // namespace softcard
