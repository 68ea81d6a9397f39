#pragma once

#include <cstdint>

#include "softcard/bytes.h"
#include "softcard/file.h"

namespace softcard {

inline constexpr uint16_t kMasterFileId = 0x3F00;

struct NewFile {
  uint16_t id;
  File file;
};

// The empty file that the file control parameters of a CREATE describe.
NewFile ParseFcp(ByteView fcp);

// What SELECT answers.
Bytes EncodeFcp(uint16_t id, const File& file, uint32_t freeMemory);

}  // namespace softcard
