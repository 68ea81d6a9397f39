// The files through which a smart-card minidriver finds keys and certificates. Their numbers are
// little-endian.
#pragma once

#include "card/file_system.h"

namespace tolven {

// Gives a file of the card the name by which the minidriver knows it. A free entry is all zeros.
struct DirectoryEntry {
  ByteArray<2> fileId;
  FileKind kind;
  uint8_t flag;
  ByteArray<8> name;

  static DirectoryEntry For(FileId id, FileKind kind, uint8_t flag, std::string_view name) {
    DirectoryEntry entry{LittleEndian<2>(id), kind, flag, {}};
    CopyInto(entry.name, TextBytes(name));
    return entry;
  }
};

using MinidriverDirectory = std::array<DirectoryEntry, 21>;
static_assert(sizeof(MinidriverDirectory) == 252);

// Record n of the container map belongs to key pair n + 1. A free one is all zeros.
struct ContainerRecord {
  ByteArray<80> name;  // UTF-16, terminated
  uint8_t flags;
  uint8_t reserved;
  ByteArray<2> signatureKeyBits;
  ByteArray<2> exchangeKeyBits;
};
static_assert(sizeof(ContainerRecord) == 86);

constexpr size_t ContainerMapSize(size_t containers) {
  return containers * sizeof(ContainerRecord) + 1;
}

}  // namespace tolven
