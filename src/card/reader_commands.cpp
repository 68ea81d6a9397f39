/*
 * Exchanges commands with the reader rather than with an applet. A pair of fixed commands brackets
 * a key transfer, whatever the answers. The digest confirmation looks up the mechanism, asks the
 * reader for its name, and then runs three stages: the start yields a session byte, the data
 * follow in pieces under that byte, and the finish returns the digest to compare.
 */
#include "card/reader_commands.h"

#include <string>

#include "base/byte_reader.h"
#include "base/table.h"

namespace tolven {
namespace {

constexpr uint8_t kBeginKeyTransfer[] = {0xBD, 0xF8, 0x17, 0x50, 0x38, 0x27, 0x69, 0xCA, 0xDC};
constexpr uint8_t kEndKeyTransfer[] = {0xBD, 0xF4, 0x58, 0x40, 0x56, 0x30, 0x68, 0xED, 0xBD};
constexpr uint8_t kGetReaderName[] = {0xFF, 0xFF, 0x03};

constexpr std::u16string_view kSecureReaderLabel = u"vantorel";
constexpr size_t kShortestSecureName = 10;
constexpr size_t kLongestReaderName = 0x10000;

struct ReaderAlgorithm {
  CK_MECHANISM_TYPE mechanism;
  uint8_t number;
};

constexpr ReaderAlgorithm kReaderAlgorithms[] = {
    {CKM_GOSTR3411, 1},
    {CKM_SHA_1, 2},
    {CKM_GOSTR3411_12_256, 4},
    {CKM_GOSTR3411_12_512, 5},
};

enum class Stage : uint8_t { kStart = 1, kData = 2, kFinish = 3 };
constexpr size_t kDisplayPieceSize = 224;
constexpr StatusRule kOnUserRefusal{0x6600, 0xFFFF, kCancelled};

void SendReaderCommand(CardChannel& card, ByteView command) {
  Ignore(card.Transmit(command, AutoGetResponse::kOff));
}

// Holds for ASCII letters only: for u'v' the second comparison is with u'V'.
bool SameLetter(char16_t letter, char16_t lowerCase) {
  return letter == lowerCase || letter == lowerCase - u'a' + u'A';
}

// Nothing when the reader does not tell its name.
std::optional<bool> IsSecureReader(const CardContext& context) {
  // The first call passes no buffer and learns only the length, which sizes the buffer for the
  // second.
  uint32_t length = 0;
  if (!AskReader(context, kGetReaderName, nullptr, length)) return std::nullopt;
  if (length == 0 || length > kLongestReaderName) return std::nullopt;
  if (length < kShortestSecureName) return false;

  // Hosts count the length in characters or in bytes; this is room enough for both.
  std::u16string name(length, 0);
  if (!AskReader(context, kGetReaderName, reinterpret_cast<uint8_t*>(name.data()), length)) {
    return std::nullopt;
  }
  // Only the first eight characters count, so whatever follows the label in the name makes no
  // difference.
  return std::ranges::equal(name.substr(0, kSecureReaderLabel.size()), kSecureReaderLabel,
                            SameLetter);
}

template <typename... Parts>
CardResult SendToDisplay(CardChannel& card, StatusRules rules, uint8_t algorithm, Stage stage,
                         const Parts&... data) {
  constexpr uint8_t kDisplayCommand[] = {0xF0, 0x01};
  constexpr size_t kAnswerCapacity = 256;
  ByteWriter<kMaxCommandData> command;
  // The length byte covers the session byte and the piece: at most 1 + 224 = 225, which fits. With
  // the five bytes before them the command data reach 230.
  command.Put(kDisplayCommand, algorithm, stage, LowByte(TotalSize(data...)), data...);
  const CardResult result = card.Transmit(command, AutoGetResponse::kOff, kAnswerCapacity);
  return result == kOk ? card.Interpret(rules) : result;
}

CardResult ShowAndCompare(CardChannel& card, uint8_t algorithm, ByteView data, ByteView digest) {
  CardResult result = SendToDisplay(card, {}, algorithm, Stage::kStart);
  if (result != kOk) return result;
  // The session byte is the first of the answer, so an empty answer must stop here, before front()
  // reads it.
  if (card.response().empty()) return kUnexpectedStatus;
  const uint8_t session = card.response().front();

  // 500 bytes go out as 224, 224 and 52. The first failure, a refusal by the user included, ends
  // the loop, and the finish stage is then not sent.
  for (ByteReader rest(data); !rest.AtEnd() && result == kOk;) {
    result = SendToDisplay(card, {kOnUserRefusal}, algorithm, Stage::kData, session,
                           rest.TakeAtMost(kDisplayPieceSize));
  }
  if (result == kOk) result = SendToDisplay(card, {}, algorithm, Stage::kFinish, session);
  // The response is now that of the finish stage. A digest that differs, in length too, turns
  // success into kUnexpectedStatus.
  return result == kOk && !Equal(card.response(), digest) ? kUnexpectedStatus : result;
}

}  // namespace

KeyTransferNotice::KeyTransferNotice(CardChannel& card) : card_(card) {
  SendReaderCommand(card_, kBeginKeyTransfer);
}

KeyTransferNotice::~KeyTransferNotice() {
  // An exception that left a destructor would end the program.
  try {
    SendReaderCommand(card_, kEndKeyTransfer);
  } catch (...) {  // The host's callback threw, which counts no more than any other answer.
  }
}

CardResult ConfirmDigestOnSecureReader(CardChannel& card, CK_MECHANISM_TYPE digestMechanism,
                                       ByteView data, ByteView digest) {
  const auto* algorithm = FindRow(kReaderAlgorithms, &ReaderAlgorithm::mechanism, digestMechanism);
  // A mechanism without a row ends here before anything is sent, so kOk does not tell that the
  // user has seen the data.
  if (algorithm == nullptr) return kOk;
  const auto secure = IsSecureReader(card.context());
  // A reader that does not tell its name fails the call instead of passing for an ordinary one.
  if (!secure) return kTransportFailure;
  if (!*secure || data.empty()) return kOk;
  return ShowAndCompare(card, algorithm->number, data, digest);
}

}  // namespace tolven
