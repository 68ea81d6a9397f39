/*
 * Loads the library once for the whole program and supplies cards, fresh or initialised, for
 * tokens to be built on.
 */
#include "support/test_token.h"

#include "host/module.h"
#include "support/wire.h"

namespace tolven::test {

const EntryTable& Slots() {
  // Never destroyed, so that every test program also exits with the library loaded.
  static const sim::Module* const module = new sim::Module(TOLVEN_LIBRARY);
  return module->slots();
}

softcard::Card FactoryCard(CardModel model) {
  std::array<uint8_t, 8> soPin{};
  // The PIN's eight digits fill the array exactly; a longer PIN would not fit.
  std::ranges::copy(kSoPin, soPin.begin());
  return {soPin, model.capability, model.memory};
}

softcard::Card InitialisedCard(CardModel model) {
  TestToken token(FactoryCard(model));
  EXPECT_EQ(token.host.InitToken(kSoPin, "Test token"), CKR_OK);
  token.card.Reset();
  // Returns a copy, since the card itself belongs to the local token's reader.
  return token.card;
}

softcard::Path InApplicationDf(softcard::Path path) {
  // The path {0x70FE} becomes {0x8F01, 0x7F01, 0x70FE}.
  path.insert(path.begin(), {0x8F01, 0x7F01});
  return path;
}

std::vector<std::string> TestToken::TakeCommands() {
  std::vector<std::string> commands;
  for (const sim::Exchange& exchange : reader.TakeLog())
    commands.push_back(HexOf(exchange.command));
  return commands;
}

UserToken::UserToken(softcard::Card inserted) : TestToken(std::move(inserted)) {
  EXPECT_EQ(host.Login(kUserTypeUser, kUserPin), CKR_OK);
  // Drops the commands of the login, so that a test's log starts with its own.
  reader.TakeLog();
}

uint8_t UserTriesLeft(sim::Host& host) {
  uint8_t tries = 0;
  EXPECT_EQ(host.slots.getPinTriesLeft(&host.context, nullptr, nullptr, kUserTypeUser, &tries),
            CKR_OK);
  return tries;
}

std::string MakeLoginStale(sim::Host& host) {
  EXPECT_EQ(host.session.pinLength, 8u);
  // Flips the lowest bit, which turns a digit into its neighbour: 6 (0x36) becomes 7 (0x37). The
  // length stays the same.
  host.session.pin[0] ^= 1;
  return HexOf(Bytes(host.session.pin, host.session.pin + 8));
}

}  // namespace tolven::test
