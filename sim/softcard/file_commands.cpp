#include "softcard/file_commands.h"

#include <algorithm>
#include <utility>

#include "softcard/fcp.h"
#include "softcard/status_word.h"

namespace softcard {
namespace {

// P1 of SELECT.
constexpr uint8_t kSelectMasterFile = 0x00;
constexpr uint8_t kSelectByPath = 0x08;
constexpr uint8_t kSelectChild = 0x09;

// P2 of the record commands, whose P1 is a record number.
constexpr uint8_t kThatRecord = 0x04;
constexpr uint8_t kFromThatRecordOn = 0x05;

constexpr uint8_t kUpdateRuleP1 = 0x01;
constexpr size_t kIdSize = 2;

uint16_t IdOf(const Path& path) { return path.empty() ? kMasterFileId : path.back(); }

uint16_t IdIn(const Command& command) {
  command.ExpectData(kIdSize);
  return static_cast<uint16_t>(FromBigEndian(command.data));
}

Path PathIn(const Command& command) {
  command.ExpectData();
  Require(command.data.size() % kIdSize == 0, StatusWord::kWrongLength);
  Path path;
  for (ByteView ids = command.data; !ids.empty(); ids = ids.subspan(kIdSize)) {
    path.push_back(static_cast<uint16_t>(FromBigEndian(ids.first(kIdSize))));
  }
  return path;
}

Path PathToSelect(const FileSystem& files, const Command& command) {
  switch (command.p1) {
    case kSelectMasterFile:
      Require(IdIn(command) == kMasterFileId, StatusWord::kFileNotFound);
      return {};
    case kSelectByPath:
      return PathIn(command);
    case kSelectChild:
      return ChildOf(files.CurrentDirectory(), IdIn(command));
    default:
      Refuse(StatusWord::kWrongParameters);
  }
}

Path ChildOrCurrentDirectory(const FileSystem& files, uint16_t id) {
  Path directory = files.CurrentDirectory();
  if (Path child = ChildOf(directory, id); files.Find(child)) return child;
  Require(IdOf(directory) == id, StatusWord::kFileNotFound);
  return directory;
}

Bytes ReadFrom(ByteView content, size_t offset, size_t size) {
  Require(offset < content.size(), StatusWord::kWrongOffset);
  return ToBytes(content.subspan(offset, std::min(size, content.size() - offset)));
}

size_t RecordIndex(const RecordFile& file, uint8_t number) {
  Require(number >= 1 && number <= file.records.size(), StatusWord::kRecordNotFound);
  return number - 1u;
}

bool IsRule(ByteView pairs) {
  for (size_t i = 0; i < pairs.size(); i += 2) {
    if (pairs[i] != 1) return false;
  }
  return pairs.size() % 2 == 0;
}

}  // namespace

Bytes Select(FileSystem& files, const Command& command) {
  Require(command.p2 == 0, StatusWord::kWrongParameters);
  const Path path = PathToSelect(files, command);
  files.Select(path);
  return EncodeFcp(IdOf(path), files.At(path), files.FreeMemory());
}

Bytes Create(FileSystem& files, const Command& command) {
  command.ExpectParameters(0, 0);
  command.ExpectData();
  auto [id, file] = ParseFcp(command.data);
  const Path directory = files.CurrentDirectory();
  const Path path = ChildOf(directory, id);
  files.Authorise(directory, Operation::kCreateChild);
  Require(!files.Find(path), StatusWord::kFileExists);
  if (const auto* key = file.As<KeyFile>()) {
    Require(!files.FindKeyIn(directory, key->reference), StatusWord::kFileExists);
  }
  Require(file.Footprint() <= files.FreeMemory(), StatusWord::kNoRoom);
  files.Add(path, std::move(file));
  files.Select(path);
  return {};
}

Bytes Delete(FileSystem& files, const Command& command) {
  command.ExpectParameters(0, 0);
  const Path path = ChildOrCurrentDirectory(files, IdIn(command));
  files.Authorise(path, Operation::kDelete);
  files.Remove(path);
  files.Select(ParentOf(path));
  return {};
}

Bytes Activate(FileSystem& files, const Command& command) {
  command.ExpectParameters(0, 0);
  if (command.data.empty()) command.ExpectNothing();
  const Path path =
      command.data.empty() ? files.CurrentFile() : ChildOrCurrentDirectory(files, IdIn(command));
  files.At(path).lifeCycle = LifeCycle::kActivated;
  return {};
}

Bytes ReadBinary(FileSystem& files, const Command& command) {
  command.ExpectLe();
  const Path& path = files.CurrentFile();
  if (files.At(path).As<RulesFile>()) {
    return ReadFrom(files.Open<RulesFile>(path, Operation::kRead).Content(), command.P1P2(),
                    command.le);
  }
  return ReadFrom(files.Open<TransparentFile>(path, Operation::kRead).content, command.P1P2(),
                  command.le);
}

Bytes UpdateBinary(FileSystem& files, const Command& command) {
  command.ExpectData();
  Bytes& content = files.Open<TransparentFile>(files.CurrentFile(), Operation::kUpdate).content;
  const uint16_t offset = command.P1P2();
  Require(offset < content.size(), StatusWord::kWrongOffset);
  Require(command.data.size() <= content.size() - offset, StatusWord::kWrongLength);
  std::ranges::copy(command.data, content.begin() + offset);
  return {};
}

Bytes ReadRecord(FileSystem& files, const Command& command) {
  Require(command.p2 == kThatRecord, StatusWord::kWrongParameters);
  command.ExpectLe();
  const auto& file = files.Open<RecordFile>(files.CurrentFile(), Operation::kRead);
  const Bytes& record = file.records[RecordIndex(file, command.p1)];
  command.ExpectLe(record.size());
  return record;
}

Bytes UpdateRecord(FileSystem& files, const Command& command) {
  Require(command.p2 == kThatRecord, StatusWord::kWrongParameters);
  auto& file = files.Open<RecordFile>(files.CurrentFile(), Operation::kUpdate);
  command.ExpectData(file.recordSize);
  file.records[RecordIndex(file, command.p1)] = command.data;
  return {};
}

Bytes AppendRecord(FileSystem& files, const Command& command) {
  command.ExpectParameters(0, 0);
  auto& file = files.Open<RecordFile>(files.CurrentFile(), Operation::kAppend);
  command.ExpectData(file.recordSize);
  if (file.records.size() == file.maxRecords) {
    Require(file.cyclic && !file.records.empty(), StatusWord::kNoRoom);
    file.records.erase(file.records.begin());
  }
  file.records.push_back(command.data);
  return {};
}

Bytes EraseRecords(FileSystem& files, const Command& command) {
  Require(command.p2 == kFromThatRecordOn, StatusWord::kWrongParameters);
  command.ExpectNothing();
  auto& file = files.Open<RecordFile>(files.CurrentFile(), Operation::kUpdate);
  file.records.resize(RecordIndex(file, command.p1));
  return {};
}

Bytes UpdateRule(FileSystem& files, const Command& command) {
  Require(command.p1 == kUpdateRuleP1 && IsRuleNumber(command.p2), StatusWord::kWrongParameters);
  command.ExpectData();
  auto& file = files.Open<RulesFile>(files.CurrentFile(), Operation::kUpdate);
  Require(IsRule(command.data), StatusWord::kWrongData);
  RulesFile updated = file;
  updated.rules[command.p2] = command.data;
  Require(updated.Content().size() <= file.capacity, StatusWord::kNoRoom);
  file = std::move(updated);
  return {};
}

}  // namespace softcard
