/*
 * Splits the bytes of an APDU into a Command and lets handlers state which shape of command they
 * take. Parse checks only that the lengths add up; whether data, Le or chaining is welcome is
 * decided later by the Expect methods, which refuse with a status word.
 */
#include "softcard/command.h"

#include <utility>

#include "softcard/status_word.h"

namespace softcard {
namespace {

constexpr size_t kHeaderSize = 4;
constexpr size_t kExtendedLcSize = 3;
constexpr uint8_t kChainingBit = 0x10;

}  // namespace

// A single byte after the header is an Le. Otherwise an Lc comes first: in 00 A4 00 00 02 3F 00 00
// it is 2, the data are 3F 00, and the last 00 is an Le of 256.
Command Command::Parse(ByteView bytes) {
  Require(bytes.size() >= kHeaderSize, StatusWord::kWrongLength);
  Command command;
  command.cla = static_cast<uint8_t>(bytes[0] & ~kChainingBit);
  command.more = (bytes[0] & kChainingBit) != 0;
  command.ins = static_cast<Instruction>(bytes[1]);
  command.p1 = bytes[2];
  command.p2 = bytes[3];

  ByteView body = bytes.subspan(kHeaderSize);
  if (body.size() > 1) {
    const bool extended = body[0] == 0;
    const size_t lcSize = extended ? kExtendedLcSize : 1;
    Require(body.size() > lcSize, StatusWord::kWrongLength);
    // The extended form keeps its leading zero, which adds nothing to the number: 00 01 2C is 300.
    const size_t lc = FromBigEndian(body.first(lcSize));
    body = body.subspan(lcSize);
    Require(body.size() == lc || (!extended && body.size() == lc + 1), StatusWord::kWrongLength);
    command.data = ToBytes(body.first(lc));
    body = body.subspan(lc);
  }
  if (!body.empty()) command.le = body[0] == 0 ? kAnyLength : body[0];
  return command;
}

void Command::ExpectParameters(uint8_t expectedP1, uint8_t expectedP2) const {
  Require(p1 == expectedP1 && p2 == expectedP2, StatusWord::kWrongParameters);
}

void Command::ExpectNothing() const {
  Require(!more, StatusWord::kChainingNotSupported);
  // Under T=0 a command without a body still has a fifth byte, 00.
  Require(data.empty() && Accepts(0), StatusWord::kWrongLength);
}

void Command::ExpectLe() const {
  Require(!more, StatusWord::kChainingNotSupported);
  Require(data.empty() && le != 0, StatusWord::kWrongLength);
}

// The refusal carries the right size, so that the sender can repeat the command with it.
void Command::ExpectLe(size_t answerSize) const {
  ExpectLe();
  Require(Accepts(answerSize), WithCount(StatusWord::kWrongLe, answerSize));
}

void Command::ExpectData() const {
  Require(!more, StatusWord::kChainingNotSupported);
  ExpectPiece();
}

void Command::ExpectData(size_t size) const {
  ExpectData();
  Require(data.size() == size, StatusWord::kWrongLength);
}

void Command::ExpectPiece() const { Require(!data.empty(), StatusWord::kWrongLength); }

// Until the last piece comes, the sum stays in carried, from where it has to reach the next piece.
// The last call empties carried.
std::optional<Bytes> Command::JoinPieces() {
  ExpectPiece();
  Append(carried, data);
  if (more) return std::nullopt;
  return std::exchange(carried, {});
}

}  // namespace softcard
