#include "card/card_channel.h"

#include "base/byte_reader.h"
#include "base/host_arguments.h"

namespace tolven {
namespace {

constexpr size_t kEnvelopePieceSize = 250;

uint32_t CallHost(const CardContext& context, ByteView command, uint8_t* answer, uint32_t& length,
                  uint8_t* sw1, uint8_t* sw2, AutoGetResponse getResponse) {
  return context.transmit(context, command.data(), static_cast<uint32_t>(command.size()), answer,
                          &length, sw1, sw2, static_cast<uint8_t>(getResponse), 0);
}

}  // namespace

CardChannel::CardChannel(CardContext* context) : context_(Argument(context)) {
  Require(context_.transmit != nullptr, CKR_ARGUMENTS_BAD);
}

CardResult CardChannel::Transmit(ByteView command, AutoGetResponse getResponse, size_t capacity) {
  responseLength_ = sw1_ = sw2_ = 0;
  auto length = static_cast<uint32_t>(capacity);
  uint8_t sw1 = 0;
  uint8_t sw2 = 0;
  lastResult_ = CallHost(context_, command, response_.data(), length, &sw1, &sw2, getResponse);

  // What a failed or impossible exchange left behind must never pass for the card's answer.
  if (lastResult_ != 0) return kTransportFailure;
  if (length > capacity) return kUnexpectedStatus;
  responseLength_ = length;
  sw1_ = sw1;
  sw2_ = sw2;
  return kOk;
}

CardResult CardChannel::Interpret(StatusRules rules) const {
  for (const StatusRule& rule : rules) {
    if ((status() & rule.mask) == rule.word) return rule.result;
  }
  return status() == kStatusOk ? kOk : kUnexpectedStatus;
}

CardResult CardChannel::Execute(ByteView command, StatusRules rules, AutoGetResponse getResponse) {
  const CardResult result = Transmit(command, getResponse);
  return result == kOk ? Interpret(rules) : result;
}

CardResult CardChannel::TakeResponse(MutableBytes answer) const {
  if (response().size() != answer.size()) return kUnexpectedStatus;
  CopyInto(answer, response());
  return kOk;
}

CardResult CardChannel::ExecuteInto(MutableBytes answer, ByteView command, StatusRules rules,
                                    AutoGetResponse getResponse) {
  const CardResult result = Execute(command, rules, getResponse);
  return result == kOk ? TakeResponse(answer) : result;
}

CardResult TransmitLongApdu(CardChannel& card, const Apdu& header, ByteView data,
                            StatusRules rules) {
  if (data.size() <= kMaxCommandData) return card.Execute(Apdu(header).Data(data), rules);
  if (data.size() > UINT16_MAX) return kBadArgument;

  // The extended Lc is a zero and two bytes of length.
  const SecureBytes command = Join(header, BigEndian<3>(data.size()), data);
  for (ByteReader rest(command); !rest.AtEnd();) {
    const CardResult result =
        card.ExecuteInto({}, Apdu(Instruction::kEnvelope).Data(rest.TakeAtMost(kEnvelopePieceSize)),
                         {}, AutoGetResponse::kOff);
    if (result != kOk) return result;
  }
  return card.Execute(Apdu(Instruction::kEnvelope).Data(ByteView()), rules);
}

bool AskReader(const CardContext& context, ByteView command, uint8_t* answer, uint32_t& length) {
  return CallHost(context, command, answer, length, nullptr, nullptr, AutoGetResponse::kOff) == 0;
}

}  // namespace tolven
