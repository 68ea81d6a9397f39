// The way to the card for the length of one slot call.
#pragma once

#include "card/apdu.h"
#include "card/fcp.h"
#include "tolven/records.h"

namespace tolven {

// Whether the host follows an answer 61xx with GET RESPONSE.
enum class AutoGetResponse : uint8_t { kOff = 0, kOn = 1 };

// No exchange allocates, and the last answer is wiped with the channel.
class CardChannel {
 public:
  static constexpr size_t kResponseCapacity = 258;

  explicit CardChannel(CardContext* context);
  CardChannel(const CardChannel&) = delete;

  // Sends the command: 9000 is kOk, and a status word without a rule kUnexpectedStatus.
  CardResult Execute(ByteView command, StatusRules rules = {},
                     AutoGetResponse getResponse = AutoGetResponse::kOn);

  // The same for a command whose answer must fill `answer` exactly.
  CardResult ExecuteInto(MutableBytes answer, ByteView command, StatusRules rules = {},
                         AutoGetResponse getResponse = AutoGetResponse::kOn);

  // Sends the command and leaves the status word to the caller: kOk when the card answered.
  CardResult Transmit(ByteView command, AutoGetResponse getResponse = AutoGetResponse::kOn,
                      size_t capacity = kResponseCapacity);

  // What the last status word means under these rules.
  CardResult Interpret(StatusRules rules) const;

  // Takes the last answer, which must fill `answer` exactly.
  CardResult TakeResponse(MutableBytes answer) const;

  // The last answer. Valid until the next exchange.
  ByteView response() const { return ByteView(response_).first(responseLength_); }
  uint8_t sw1() const { return sw1_; }
  uint8_t sw2() const { return sw2_; }
  uint16_t status() const { return static_cast<uint16_t>(sw1_ << 8 | sw2_); }
  // What the host's callback returned last.
  uint32_t lastResult() const { return lastResult_; }

  // The file that was selected last.
  const FileInfo& file() const { return file_; }
  FileInfo& file() { return file_; }

  // The host's own record, in which the token cache hangs.
  CardContext& context() const { return context_; }

  // This call refused the host's session: either applet refused its credential, or its login is
  // stale.
  void NoteRefusedSession() { sessionRefused_ = true; }
  bool sessionRefused() const { return sessionRefused_; }

  // The main applet has taken the session's credential in this call, so it is right.
  void NoteCredentialProven() { credentialProven_ = true; }
  bool credentialProven() const { return credentialProven_; }

 private:
  CardContext& context_;
  FileInfo file_;
  SecureArray<kResponseCapacity> response_;
  size_t responseLength_ = 0;
  uint8_t sw1_ = 0;
  uint8_t sw2_ = 0;
  uint32_t lastResult_ = 0;
  bool sessionRefused_ = false;
  bool credentialProven_ = false;
};

// Sends a command with data of any length, through ENVELOPE when it is too long for one exchange.
CardResult TransmitLongApdu(CardChannel& card, const Apdu& header, ByteView data,
                            StatusRules rules = {});

// For a command that has nothing to return.
inline CardResult ExchangeRawApdu(CardChannel& card, ByteView command, StatusRules rules = {}) {
  return card.Execute(command, rules, AutoGetResponse::kOff);
}

// A pseudo-command that the reader answers without a status word. `length` is the capacity of
// `answer` on entry; the reader may report more than that.
[[nodiscard]] bool AskReader(const CardContext& context, ByteView command, uint8_t* answer,
                             uint32_t& length);

}  // namespace tolven
