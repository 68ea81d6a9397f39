#pragma once

#include <cstddef>
#include <cstdint>

namespace softcard {

// The status words of ISO 7816-4 that this card uses.
enum class StatusWord : uint16_t {
  kOk = 0x9000,
  kBytesWaiting = 0x6100,  // with a count
  kTriesLeft = 0x63C0,     // with a count
  kWrongLength = 0x6700,
  kChainingNotSupported = 0x6884,
  kMismatch = 0x6900,  // of a signature or a MAC
  kWrongFileStructure = 0x6981,
  kAccessDenied = 0x6982,
  kBlocked = 0x6983,
  kConditionsNotMet = 0x6985,
  kNoCurrentFile = 0x6986,
  kWrongData = 0x6A80,
  kNotSupported = 0x6A81,
  kFileNotFound = 0x6A82,
  kRecordNotFound = 0x6A83,
  kNoRoom = 0x6A84,
  kWrongParameters = 0x6A86,
  kReferenceNotFound = 0x6A88,
  kFileExists = 0x6A89,
  kWrongOffset = 0x6B00,
  kWrongLe = 0x6C00,  // with a count
  kUnknownInstruction = 0x6D00,
  kUnknownClass = 0x6E00,
  kInternalError = 0x6F00,
};

// A count of 256 is written 00.
constexpr StatusWord WithCount(StatusWord status, size_t count) {
  return static_cast<StatusWord>(static_cast<uint16_t>(status) | static_cast<uint8_t>(count));
}

// Ends a command with a status word other than 9000. Card::Exchange catches it.
struct Refusal {
  StatusWord status;
};

[[noreturn]] inline void Refuse(StatusWord status) { throw Refusal{status}; }

inline void Require(bool condition, StatusWord otherwise) {
  if (!condition) Refuse(otherwise);
}

}  // namespace softcard
