// A card that gives prepared answers, for tests of single commands.
#pragma once

#include <cstring>
#include <deque>
#include <functional>

#include "card/card_channel.h"
#include "support/known_answers.h"
#include "support/wire.h"

namespace tolven::test {

// Each is data and status word in hexadecimal, or a single byte: the code of a transport failure.
// After the last, every command is answered 9000.
using Answers = std::deque<std::string>;

inline const std::string kMasterFileFcp = "620A 820138 83023F00 8A0105 9000";

class ScriptedCard {
 public:
  explicit ScriptedCard(Answers answers) : answers_(std::move(answers)) {
    const ScriptedCard* self = this;
    std::memcpy(context_.hostData, &self, sizeof(void*));
  }

  CardChannel& channel() { return channel_; }
  testing::AssertionResult Sent(const Wire& expected) const { return SentExactly(log_, expected); }

 private:
  static uint32_t Transmit(CardContext context, const uint8_t* command, uint32_t commandLength,
                           uint8_t* response, uint32_t* length, uint8_t* sw1, uint8_t* sw2,
                           uint8_t autoGetResponse, uint32_t reserved) {
    ScriptedCard* self = nullptr;
    std::memcpy(&self, context.hostData, sizeof(void*));
    EXPECT_EQ(reserved, 0u);
    self->log_.push_back({{command, command + commandLength}, autoGetResponse == 1, *length});

    if (self->answers_.empty()) self->answers_.emplace_back("9000");
    const Bytes answer = Hex(self->answers_.front());
    self->answers_.pop_front();
    if (answer.size() == 1) {
      *sw1 = 0x90;  // a failing host may leave anything behind
      *sw2 = 0x00;
      return answer[0];
    }
    const auto size = static_cast<uint32_t>(answer.size() - 2);
    std::copy_n(answer.begin(), std::min(size, *length), response);
    *length = size;
    *sw1 = answer[size];
    *sw2 = answer[size + 1];
    return 0;
  }

  Answers answers_;
  std::vector<sim::Exchange> log_;
  CardContext context_{{}, Transmit, nullptr, 0, {}};
  CardChannel channel_{&context_};
};

using Command = std::function<CardResult(CardChannel&)>;

// What a command sends, and what it makes of the answers.
struct Dialogue {
  Command command;
  Wire sent;
  Answers answers = {};
  CardResult result = kOk;
};

inline void ExpectDialogues(std::initializer_list<Dialogue> dialogues) {
  for (const Dialogue& dialogue : dialogues) {
    SCOPED_TRACE(testing::Message() << "row " << &dialogue - dialogues.begin());
    ScriptedCard card(dialogue.answers);
    EXPECT_EQ(dialogue.command(card.channel()), dialogue.result);
    EXPECT_TRUE(card.Sent(dialogue.sent));
  }
}

// The function with all its arguments but the channel.
template <typename Function, typename... Arguments>
Command Call(Function function, Arguments... arguments) {
  return [=](CardChannel& card) mutable { return function(card, arguments...); };
}

}  // namespace tolven::test
