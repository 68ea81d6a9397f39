// Commands and status words of ISO 7816-4.
#pragma once

#include "base/byte_writer.h"
#include "card/card_result.h"

namespace tolven {

inline constexpr uint8_t kClassIso = 0x00;
inline constexpr uint8_t kClassProprietary = 0x80;
inline constexpr uint8_t kClassChained = 0x10;  // a bit: another piece follows

enum class Instruction : uint8_t {
  kGetCardData = 0x06,
  kEraseRecords = 0x0C,
  kVerify = 0x20,
  kManageSecurityEnvironment = 0x22,
  kChangeReferenceData = 0x24,
  kPerformSecurityOperation = 0x2A,
  kResetRetryCounter = 0x2C,
  kActivateFile = 0x44,
  kGenerateKeyPair = 0x46,
  kAgreeKey = 0x48,
  kStoreAgreedKey = 0x50,
  kReadKey = 0x52,
  kLoadKey = 0x54,
  kDeleteKey = 0x56,
  kGetChallenge = 0x84,
  kSelect = 0xA4,
  kReadBinary = 0xB0,
  kReadRecord = 0xB2,
  kEnvelope = 0xC2,
  kGetData = 0xCA,
  kUpdateBinary = 0xD6,
  kUpdateRecord = 0xDC,
  kCreateFile = 0xE0,
  kAppendRecord = 0xE2,
  kDeleteFile = 0xE4,
};

// Whether a piece of chained data is the last.
enum class Piece { kMore, kLast };

inline constexpr size_t kMaxCommandData = 255;

// A short command. It lives on the stack and wipes itself, since commands carry PINs and keys.
class Apdu : public ByteWriter<5 + kMaxCommandData> {
 public:
  explicit Apdu(Instruction instruction, uint8_t p1 = 0, uint8_t p2 = 0, Piece piece = Piece::kLast)
      : Apdu(kClassIso, instruction, p1, p2, piece) {}

  static Apdu Proprietary(Instruction instruction, uint8_t p1 = 0, uint8_t p2 = 0,
                          Piece piece = Piece::kLast) {
    return {kClassProprietary, instruction, p1, p2, piece};
  }

  // Lc and the data.
  template <typename... Parts>
  Apdu& Data(const Parts&... parts) {
    Put(LowByte(TotalSize(parts...)), parts...);
    return *this;
  }

  // Le.
  Apdu& Expect(size_t length) {
    Put(LowByte(length));
    return *this;
  }

 private:
  Apdu(uint8_t cla, Instruction instruction, uint8_t p1, uint8_t p2, Piece piece) {
    Put(LowByte(piece == Piece::kMore ? cla | kClassChained : cla), instruction, p1, p2);
  }
};

// Status words whose bits under `mask` equal `word`, and what they mean to one command.
struct StatusRule {
  uint16_t word;
  uint16_t mask;
  CardResult result;
};
using StatusRules = std::initializer_list<StatusRule>;

inline constexpr uint16_t kStatusOk = 0x9000;
inline constexpr uint16_t kStatusInstructionUnknown = 0x6D00;
inline constexpr uint16_t kStatusFileExists = 0x6A89;
inline constexpr uint8_t kSw1MoreData = 0x61;
inline constexpr uint8_t kSw1TriesLeft = 0x63;
inline constexpr uint8_t kSw1ExactLength = 0x6C;

inline constexpr StatusRule kOnAccessDenied{0x6982, 0xFFFF, kSecurityStatus};
inline constexpr StatusRule kOnBlocked{0x6983, 0xFFFF, kPinBlocked};
inline constexpr StatusRule kOnMismatch{0x6900, 0xFFFF, kVerificationFailed};
inline constexpr StatusRule kOnFileMissing{0x6A82, 0xFFFF, kNotFound};
inline constexpr StatusRule kOnRecordMissing{0x6A83, 0xFFFF, kNotFound};
inline constexpr StatusRule kOnReferenceMissing{0x6A88, 0xFFFF, kNotFound};
inline constexpr StatusRule kOnCardFull{0x6A84, 0xFFFF, kNoMemory};
inline constexpr StatusRule kOnWrongOffset{0x6B00, 0xFFFF, kWrongLength};
inline constexpr StatusRule kOnWrongLength{0x6C00, 0xFF00, kWrongLength};
// Together: 63xx with an SW2 of 0x40 or more.
inline constexpr StatusRule kOnWrongPin{0x6380, 0xFF80, kPinIncorrect};
inline constexpr StatusRule kOnWrongPinLow{0x6340, 0xFFC0, kPinIncorrect};

}  // namespace tolven
