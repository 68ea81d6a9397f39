#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "softcard/bytes.h"

namespace softcard {

inline constexpr uint8_t kIsoClass = 0x00;
inline constexpr uint8_t kProprietaryClass = 0x80;

enum class Instruction : uint8_t {
  kGetCardData = 0x06,
  kEraseRecords = 0x0C,
  kVerify = 0x20,
  kManageEnvironment = 0x22,
  kChangeReferenceData = 0x24,
  kPerformOperation = 0x2A,
  kResetRetryCounter = 0x2C,
  kActivate = 0x44,
  kGenerateKeyPair = 0x46,
  kAgreeOnKey = 0x48,
  kKeepAgreedKey = 0x50,
  kReadSecretKey = 0x52,
  kLoadPrivateKey = 0x54,
  kDeleteKeys = 0x56,
  kGetChallenge = 0x84,
  kSelect = 0xA4,
  kReadBinary = 0xB0,
  kReadRecord = 0xB2,
  kGetResponse = 0xC0,
  kEnvelope = 0xC2,
  kGetData = 0xCA,
  kUpdateBinary = 0xD6,
  kUpdateRecord = 0xDC,
  kCreate = 0xE0,
  kAppendRecord = 0xE2,
  kDelete = 0xE4,
};

// A command APDU, or one piece of a chain of them.
struct Command {
  static constexpr size_t kAnyLength = 256;  // an Le of 00

  // Refuses bytes whose length fields do not add up.
  static Command Parse(ByteView bytes);

  bool Is(uint8_t otherClass, Instruction other) const { return cla == otherClass && ins == other; }
  bool Continues(const Command& piece) const {
    return Is(piece.cla, piece.ins) && P1P2() == piece.P1P2();
  }
  uint16_t P1P2() const { return static_cast<uint16_t>(p1 << 8 | p2); }
  // Whether Le asks for an answer of this size.
  bool Accepts(size_t size) const { return le == size || le == kAnyLength; }

  void ExpectParameters(uint8_t expectedP1, uint8_t expectedP2) const;

  // The shapes of a command. Each refuses any other shape; only the last two allow chaining.
  void ExpectNothing() const;
  void ExpectLe() const;
  void ExpectLe(size_t answerSize) const;
  void ExpectData() const;
  void ExpectData(size_t size) const;
  void ExpectPiece() const;
  // The data of the whole chain, once its last piece has come.
  std::optional<Bytes> JoinPieces();

  uint8_t cla = 0;  // without the chaining bit
  Instruction ins{};
  uint8_t p1 = 0;
  uint8_t p2 = 0;
  Bytes data;
  size_t le = 0;      // 0 when there is none
  bool more = false;  // another piece follows
  Bytes carried;      // what the previous piece left here for this one; empty in the first
};

}  // namespace softcard
