/*
 * Simulates a card reader behind the transmit callback of a CardContext. Transmit recovers its
 * Reader from the context's host data, Run answers the command itself or passes it to the display
 * or the card, and Transmit copies the outcome into the caller's buffers. The before and after
 * hooks surround that step, and one mutex guards the log.
 */
#include "host/reader.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tolven::sim {
namespace {

const Bytes kKeepAlive = {0xFF, 0xFF, 0x02};
const Bytes kGetName = {0xFF, 0xFF, 0x03};
constexpr uint8_t kClassNotice = 0xBD;
constexpr uint8_t kClassDisplay = 0xF0;

constexpr uint16_t kDone = 0x9000;
constexpr uint16_t kRefused = 0x6600;
constexpr uint16_t kWrongData = 0x6A80;
constexpr uint8_t kMoreData = 0x61;

Bytes DisplayDigest(uint8_t algorithm, const Bytes& data) {
  constexpr uint8_t kGost94 = 1;
  Bytes digest(32);
  // Algorithms other than 1 take Stribog; both hashes give 32 bytes, the size of the buffer.
  gcry_md_hash_buffer(algorithm == kGost94 ? GCRY_MD_GOSTR3411_CP : GCRY_MD_STRIBOG256,
                      digest.data(), data.data(), data.size());
  return digest;
}

}  // namespace

CardContext Reader::NewContext() {
  CardContext context{};
  const Reader* self = this;
  // The context holds the bare address, so this reader must neither move nor be destroyed while
  // its contexts are in use.
  std::memcpy(context.hostData, &self, sizeof(void*));
  context.transmit = Transmit;
  return context;
}

void Reader::MakeSecure(Display behaviour) {
  name = u"Vantorel Secure Reader 0";
  display_ = behaviour;
}

std::vector<Exchange> Reader::TakeLog() {
  const std::lock_guard lock(mutex_);
  // Emptying the log also restarts at zero the index that the hooks get.
  return std::exchange(log_, {});
}

size_t Reader::KeepAlives() const {
  const std::lock_guard lock(mutex_);
  return keepAlives_;
}

uint32_t Reader::Transmit(CardContext context, const uint8_t* command, uint32_t commandLength,
                          uint8_t* response, uint32_t* responseLength, uint8_t* sw1, uint8_t* sw2,
                          uint8_t autoGetResponse, uint32_t) {
  Reader* reader = nullptr;
  std::memcpy(&reader, context.hostData, sizeof(void*));
  Exchange exchange{{command, command + commandLength}, autoGetResponse != 0, *responseLength};
  reader->Run(exchange);
  if (exchange.result != 0) return exchange.result;

  // The name's length counts characters.
  const size_t unit = exchange.command == kGetName ? sizeof(char16_t) : 1;
  // A null response asks for the length alone. A 24-character name is 50 bytes with its terminator
  // and is reported as 25.
  if (response != nullptr) {
    std::copy_n(exchange.response.begin(),
                std::min(exchange.response.size(), exchange.capacity * unit), response);
  }
  *responseLength = static_cast<uint32_t>(exchange.response.size() / unit);
  if (sw1 != nullptr) *sw1 = static_cast<uint8_t>(exchange.status >> 8);
  if (sw2 != nullptr) *sw2 = static_cast<uint8_t>(exchange.status);
  return 0;
}

void Reader::Run(Exchange& exchange) {
  const std::lock_guard lock(mutex_);
  // Neither logged nor shown to the hooks, so keep-alives don't shift the indices.
  if (exchange.command == kKeepAlive) {
    ++keepAlives_;
    return;
  }
  // A nonzero result fails the transmission: the card isn't asked and after doesn't run, but the
  // exchange is still logged.
  if (before) exchange.result = before(log_.size(), exchange);
  if (exchange.result == 0) {
    exchange.status = kDone;
    if (exchange.command == kGetName) {
      const auto* text = reinterpret_cast<const uint8_t*>(name.c_str());
      exchange.response.assign(text, text + (name.size() + 1) * sizeof(char16_t));
    } else if (exchange.command.at(0) == kClassDisplay) {
      AskDisplay(exchange);
    } else if (exchange.command.at(0) != kClassNotice) {
      AskCard(exchange);
    }
    if (after) after(log_.size(), exchange);
  }
  log_.push_back(exchange);
}

void Reader::AskCard(Exchange& exchange) {
  Bytes command = exchange.command;
  while (true) {
    const Bytes answer = card.Exchange(command);
    const uint8_t sw1 = answer[answer.size() - 2];
    const uint8_t sw2 = answer.back();
    exchange.response.insert(exchange.response.end(), answer.begin(), answer.end() - 2);
    exchange.status = static_cast<uint16_t>(sw1 << 8 | sw2);
    // Status 61 10 announces 16 more bytes, which GET RESPONSE with length 10 fetches and the next
    // round appends. Without autoGetResponse the caller gets the 61 itself.
    if (sw1 != kMoreData || !exchange.autoGetResponse) return;
    command = Bytes{0x00, 0xC0, 0x00, 0x00, sw2};
  }
}

// F0 01 algorithm stage Lc, then the session byte and any data.
void Reader::AskDisplay(Exchange& exchange) {
  enum Stage : uint8_t { kStart = 1, kData = 2, kFinish = 3 };
  constexpr uint8_t kSession = 0x5A;
  const Bytes& command = exchange.command;
  const uint8_t stage = command.at(3);

  // Two bytes of data plus the session byte make Lc 3 and a command of 8 bytes.
  if (command.size() != 5u + command.at(4) || (stage != kStart && command.at(5) != kSession)) {
    exchange.status = kWrongData;
  } else if (stage == kStart) {
    shown.clear();
    exchange.response.push_back(kSession);
  } else if (stage == kData) {
    shown.insert(shown.end(), command.begin() + 6, command.end());
    if (display_ == Display::kRefuses) exchange.status = kRefused;
  } else {
    exchange.response = DisplayDigest(command[2], shown);
    // Flipping one bit keeps the length right but makes the digest differ.
    if (display_ == Display::kReturnsOtherDigest) exchange.response[0] ^= 1;
  }
}

}  // namespace tolven::sim
