// The file control parameters with which the card answers SELECT.
#pragma once

#include <optional>

#include "base/byte_writer.h"

namespace tolven {

using FileId = uint16_t;

inline constexpr uint8_t kTagFcp = 0x62;
inline constexpr uint8_t kTagFileSize = 0x80;
inline constexpr uint8_t kTagTotalSize = 0x81;
inline constexpr uint8_t kTagDescriptor = 0x82;
inline constexpr uint8_t kTagFileId = 0x83;
inline constexpr uint8_t kTagDirectoryName = 0x84;
inline constexpr uint8_t kTagAccess = 0x86;
inline constexpr uint8_t kTagLifeCycle = 0x8A;
inline constexpr uint8_t kTagExpandedAccess = 0xA0;
inline constexpr uint8_t kTagProprietary = 0xA5;
// Inside kTagProprietary.
inline constexpr uint8_t kTagFreeMemory = 0x82;
inline constexpr uint8_t kTagKeyType = 0x85;
inline constexpr uint8_t kTagKeyUsage = 0x86;
inline constexpr uint8_t kTagKeyReference = 0x87;
inline constexpr uint8_t kTagKeyRetries = 0x89;
inline constexpr uint8_t kTagKeyParameter = 0x8E;

enum class FileKind : uint8_t {
  kTransparent = 0x01,
  kLinearRecords = 0x02,
  kCyclicRecords = 0x06,
  kKey = 0x11,
  kRules = 0x12,
  kDirectory = 0x38,
};

// A file's access rules bind once it is activated.
enum class LifeCycle : uint8_t { kInitialising = 0x03, kActivated = 0x05 };

enum KeyAlgorithm : uint8_t {
  kKeyAlgPin = 0x00,
  kKeyAlgGost28147 = 0x01,
  kKeyAlgDes = 0x02,
  kKeyAlgDes2 = 0x03,
  kKeyAlgAes128 = 0x04,
  kKeyAlgAes192 = 0x05,
  kKeyAlgAes256 = 0x06,
  kKeyAlgGost256 = 0x21,
  kKeyAlgRsa1024 = 0x22,
  kKeyAlgRsa2048 = 0x23,
  kKeyAlgEcP256 = 0x24,
  kKeyAlgFingerTemplate = 0x31,
};

// What the card left out, or gave with all bits set, is unknown. The key fields are known only for
// key files, and the record count only for linear record files.
struct FileInfo {
  std::optional<FileKind> descriptor;
  std::optional<FileId> fileId;
  std::optional<LifeCycle> lifeCycle;
  ByteWriter<255> securityAttributes;
  std::optional<uint32_t> fileSize;
  std::optional<uint32_t> totalSize;
  std::optional<uint32_t> recordSize;
  std::optional<uint32_t> recordCount;
  std::optional<uint32_t> proprietarySize;  // the card's free memory
  std::optional<KeyAlgorithm> keyType;
  std::optional<uint8_t> keyParameter;
  std::optional<uint8_t> keyReference;
  std::optional<uint8_t> keyRetryByte;  // the try limit
};

// False when the answer is malformed or lacks a required element; `info` then holds what came
// before that.
[[nodiscard]] bool ParseFcp(ByteView answer, FileInfo& info);

}  // namespace tolven
