/*
 * Drives the software card through its C functions alone: creation, exchange of raw commands,
 * reset and destruction.
 */
#include <gtest/gtest.h>

#include "softcard/softcard.h"
#include "support/known_answers.h"
#include "support/wire.h"

namespace tolven::test {
namespace {

TEST(SoftCardLibrary, ServesAHostThroughItsCInterface) {
  const std::string soPin = "31323334FFFFFFFF";
  // The same call with 4 in place of -1 yields no card.
  EXPECT_EQ(SoftCardCreate(Hex(soPin).data(), 4, 0x12000), nullptr);
  const std::unique_ptr<SoftCard, decltype(&SoftCardDestroy)> card(
      SoftCardCreate(Hex(soPin).data(), -1, 0x12000), SoftCardDestroy);
  const auto exchange = [&](const std::string& text) {
    const sim::Bytes command = Hex(text);
    // Room for 256 bytes of data and the two status bytes.
    uint8_t answer[258];
    return HexOf({answer, SoftCardExchange(card.get(), command.data(), command.size(), answer)});
  };

  EXPECT_EQ(exchange("00A40400 08 F056454C4B444800"), "6A82");
  EXPECT_TRUE(exchange("00A40800 02 8F01").starts_with("61"));
  EXPECT_EQ(exchange("00200081 08" + soPin), "9000");
  // Without a PIN the command only asks for the state: 9000 once verified, and after the reset
  // below 63CA, which means not verified with ten tries left.
  EXPECT_EQ(exchange("00200081 00"), "9000");

  SoftCardReset(card.get());
  exchange("00A40800 04 8F01 0006");
  EXPECT_EQ(exchange("00B00000 05"), "E103C601019000");
  EXPECT_EQ(exchange("00200081 00"), "63CA");
}

}  // namespace
}  // namespace tolven::test
