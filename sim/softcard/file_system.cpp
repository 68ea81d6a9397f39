#include "softcard/file_system.h"

#include <algorithm>
#include <utility>

namespace softcard {
namespace {

constexpr uint8_t kCurrentFileReference = 0x00;

bool IsWithin(const Path& path, const Path& top) {
  return path.size() >= top.size() && std::equal(top.begin(), top.end(), path.begin());
}

bool HaveOneInCommon(ByteView some, ByteView others) {
  return std::ranges::find_first_of(some, others) != some.end();
}

}  // namespace

Path ParentOf(Path path) {
  if (!path.empty()) path.pop_back();
  return path;
}

Path ChildOf(Path path, uint16_t id) {
  path.push_back(id);
  return path;
}

FileSystem::FileSystem(uint32_t memoryBytes) : memory_(memoryBytes) {
  Add({}, {.body = Directory{}});
}

const File* FileSystem::Find(const Path& path) const {
  const auto entry = files_.find(path);
  return entry == files_.end() ? nullptr : &entry->second;
}

std::vector<uint16_t> FileSystem::Children(const Path& directory) const {
  std::vector<uint16_t> ids;
  for (auto entry = files_.upper_bound(directory);
       entry != files_.end() && IsWithin(entry->first, directory); ++entry) {
    if (entry->first.size() == directory.size() + 1) ids.push_back(entry->first.back());
  }
  return ids;
}

void FileSystem::Add(const Path& path, File file) { files_.emplace(path, std::move(file)); }

void FileSystem::Remove(const Path& path) {
  std::erase_if(files_, [&](const auto& entry) { return IsWithin(entry.first, path); });
  if (IsWithin(current_, path)) current_ = ParentOf(path);
}

uint32_t FileSystem::FreeMemory() const {
  // Planted files may overdraw the memory.
  const uint64_t left = memory_ - std::min(memory_, UsedMemory());
  return static_cast<uint32_t>(std::min<uint64_t>(left, UINT32_MAX));
}

uint64_t FileSystem::UsedMemory() const {
  uint64_t used = 0;
  for (const auto& [path, file] : files_) used += file.Footprint();
  return used;
}

Path FileSystem::CurrentDirectory() const {
  return files_.at(current_).As<Directory>() ? current_ : ParentOf(current_);
}

void FileSystem::Select(const Path& path) {
  Require(files_.contains(path), StatusWord::kFileNotFound);
  current_ = path;
}

std::optional<Path> FileSystem::FindKeyIn(const Path& directory, uint8_t reference) const {
  if (reference == kCurrentFileReference) return std::nullopt;
  for (uint16_t id : Children(directory)) {
    Path path = ChildOf(directory, id);
    const auto* key = files_.at(path).As<KeyFile>();
    if (key != nullptr && key->reference == reference) return path;
  }
  return std::nullopt;
}

Path FileSystem::LocateKey(uint8_t reference) const {
  if (reference == kCurrentFileReference && files_.at(current_).As<KeyFile>()) return current_;
  for (Path directory = CurrentDirectory();; directory.pop_back()) {
    if (const std::optional<Path> path = FindKeyIn(directory, reference)) return *path;
    Require(!directory.empty(), StatusWord::kReferenceNotFound);
  }
}

void FileSystem::Authorise(const Path& path, Operation operation) const {
  const File& file = files_.at(path);
  Require(file.lifeCycle != LifeCycle::kActivated || IsMet(file.access.For(operation), path),
          StatusWord::kAccessDenied);
}

void FileSystem::ForgetVerifications() {
  for (auto& [path, file] : files_) {
    if (auto* key = file.As<KeyFile>()) key->verifier.Forget();
  }
}

bool FileSystem::IsMet(const Condition& condition, const Path& path) const {
  switch (condition.kind) {
    case Condition::Kind::kAlways:
      return true;
    case Condition::Kind::kAnyoneVerified:
      return !VerifiedReferences().empty();
    case Condition::Kind::kOneOfReferences:
      return HaveOneInCommon(condition.references, VerifiedReferences());
    case Condition::Kind::kRule:
      return HaveOneInCommon(ReferencesOfRule(condition.rule, path), VerifiedReferences());
    case Condition::Kind::kNever:
      break;
  }
  return false;
}

Bytes FileSystem::VerifiedReferences() const {
  Bytes references;
  for (const auto& [path, file] : files_) {
    const auto* key = file.As<KeyFile>();
    if (key != nullptr && key->verifier.Verified()) references.push_back(key->reference);
  }
  return references;
}

// The nearest rules file that has the rule decides, starting inside the file itself.
Bytes FileSystem::ReferencesOfRule(uint8_t rule, Path path) const {
  for (; !path.empty(); path.pop_back()) {
    const File* file = Find(ChildOf(path, RulesFile::kId));
    const RulesFile* rules = file != nullptr ? file->As<RulesFile>() : nullptr;
    if (rules == nullptr || !rules->rules.contains(rule)) continue;
    const Bytes& pairs = rules->rules.at(rule);
    Bytes references;
    for (size_t i = 1; i < pairs.size(); i += 2) references.push_back(pairs[i]);
    return references;
  }
  return {};
}

}  // namespace softcard
