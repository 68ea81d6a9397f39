// A software token in a reader, and a host that has loaded the built library.
#pragma once

#include <gmock/gmock.h>

#include "host/host.h"
#include "support/test_data.h"

namespace tolven::test {

using sim::Bytes;
using sim::Length;
using sim::Template;
using sim::Text;

inline constexpr std::string_view kSoPin = "87654321";
inline constexpr std::string_view kUserPin = "60917392";  // the default
inline constexpr int kNoSecondApplet = softcard::Card::kNoSecondApplet;

// Of the library, which is loaded on first use and stays until the process ends.
const EntryTable& Slots();

struct CardModel {
  int capability = 3;
  uint32_t memory = 0x12000;
};

softcard::Card FactoryCard(CardModel model = {});
softcard::Card InitialisedCard(CardModel model = {});

// A path below the application DF.
softcard::Path InApplicationDf(softcard::Path path);

// Nobody is logged in.
struct TestToken {
  explicit TestToken(softcard::Card inserted) : reader(std::move(inserted)), host(Slots(), reader) {
    reader.TakeLog();
  }

  // The commands since the last call, in hexadecimal digits without spaces.
  std::vector<std::string> TakeCommands();

  sim::Reader reader;
  sim::Host host;
  softcard::Card& card = reader.card;
};

// The user is logged in.
struct UserToken : TestToken {
  explicit UserToken(softcard::Card inserted);
  explicit UserToken(CardModel model = {}) : UserToken(InitialisedCard(model)) {}
};

// Leaves the host's login of an 8-byte PIN with one that another program has changed since; the
// card keeps whatever it had verified. Returns the stale PIN in hexadecimal, as commands carry it.
std::string MakeLoginStale(sim::Host& host);

// As the host's slot reports them.
uint8_t UserTriesLeft(sim::Host& host);

}  // namespace tolven::test
