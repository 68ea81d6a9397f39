// A stand-in for the card reader, with the software card in it.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "softcard/card.h"
#include "tolven/records.h"

namespace tolven::sim {

using Bytes = softcard::Bytes;

// One call of the transmit callback.
struct Exchange {
  Bytes command;
  bool autoGetResponse = false;
  uint32_t capacity = 0;
  Bytes response = {};  // its length is reported in full even where it exceeds the capacity
  uint16_t status = 0;
  uint32_t result = 0;  // nonzero: a transport failure
};

// What a secure reader does with the data that it shows.
enum class Display { kConfirms, kRefuses, kReturnsOtherDigest };

// Serialises the callback's calls. Its members are for the time between slot calls.
class Reader {
 public:
  explicit Reader(softcard::Card inserted) : card(std::move(inserted)) {}

  // A context through which the module reaches this reader, which must outlive it.
  CardContext NewContext();

  void MakeSecure(Display behaviour);

  // The exchanges since the last call, keep-alives aside. The hooks count from here too.
  std::vector<Exchange> TakeLog();
  size_t KeepAlives() const;

  softcard::Card card;
  std::u16string name = u"Plain Reader 0";
  Bytes shown;  // what a secure reader showed last

  // A nonzero result fails the exchange before it reaches the card.
  std::function<uint32_t(size_t index, const Exchange&)> before;
  // May falsify the answer, or lose it by setting a result.
  std::function<void(size_t index, Exchange&)> after;

 private:
  static uint32_t Transmit(CardContext context, const uint8_t* command, uint32_t commandLength,
                           uint8_t* response, uint32_t* responseLength, uint8_t* sw1, uint8_t* sw2,
                           uint8_t autoGetResponse, uint32_t reserved);
  void Run(Exchange& exchange);
  void AskCard(Exchange& exchange);
  void AskDisplay(Exchange& exchange);

  mutable std::mutex mutex_;
  std::vector<Exchange> log_;
  size_t keepAlives_ = 0;
  Display display_ = Display::kConfirms;
};

}  // namespace tolven::sim
