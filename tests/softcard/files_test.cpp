#include <gtest/gtest.h>

#include "softcard/card.h"
#include "terminal.h"

namespace softcard::test {
namespace {

std::string CreateTransparent(const std::string& id, const std::string& size,
                              const std::string& deleteReadUpdate = "000000") {
  return CreateCommand("8002" + size + "820101 8302" + id + "8609 FFFF" + deleteReadUpdate +
                       "FFFF0000 8A0105");
}

TEST(SoftCardTransport, RefusesMalformedCommands) {
  Terminal(Card::kNoSecondApplet)
      .Play({
          {"00A408", "6700"},
          {"00A40800 04 8F01", "6700"},
          {"00A40800 03 8F0100", "6700"},
          {"10A40800 02 8F01", "6884"},
          {"00A40700 02 8F01", "6A86"},
          {"00FE0000", "6D00"},
          {"A0A40800 02 8F01", "6E00"},
          {"80060000 10", "6C08"},
          {"00C00000 00", "6985"},
          {"00B00000 01", "6986"},
          {kSelectSecondApplet, "6A82"},
      });
}

TEST(SoftCardTransport, KeepsWaitingDataOnlyForGetResponse) {
  Card card = Terminal().card;
  card.SetFreeMemory(0x1234);
  const auto exchange = [&](const char* command) { return ToHex(card.Exchange(Hex(command))); };
  EXPECT_EQ(exchange("00A40800 04 8F010006"), "611A");
  EXPECT_EQ(exchange("00C00000 20"), "6C1A");
  EXPECT_EQ(exchange("00C00000 06"), ToHex(Hex("6218 80020005 6114")));
  EXPECT_EQ(exchange("00C00000 14"),
            ToHex(Hex("81020025 820101 83020006 8A0105 A504 82021234 9000")));
  EXPECT_EQ(exchange("00A40900 02 0006"), "611A");
  EXPECT_EQ(exchange("00B00000 FF"), "E103C601019000");
  EXPECT_EQ(exchange("00C00000 1A"), "6985");
}

TEST(SoftCardFiles, FollowsTheSelectionAndGivesMemoryBack) {
  Terminal terminal;
  const uint32_t freshMemory = terminal.card.FreeMemory();
  terminal.Personalise().Play({
      {kOfficerLogin},
      {CreateTransparent("3001", "0004")},
      {"00D60001 02 AABB"},
      {"00D60003 02 AABB", "6700"},
      {"00A40900 02 7F01", "6A82"},
      {"00A40900 02 0006", "6A82"},
      {"00E40000 02 0006", "6A82"},
      {"00B00000 10", "00AABB00 9000"},
      {"00B00004 01", "6B00"},
      {"00B20104 04", "6981"},
      {CreateTransparent("3001", "0004"), "6A89"},
      {CreateTransparent("3002", "FFFF")},
      {CreateTransparent("3003", "FFFF"), "6A84"},
      {"00E40000 02 7F01"},
      {"00A40900 02 0006"},
  });
  EXPECT_EQ(terminal.card.Children({0x8F01}), (std::vector<uint16_t>{0x0001, 0x0006}));
  EXPECT_FALSE(terminal.card.Exists({0x8F01, 0x7F01, 0x3001}));
  EXPECT_EQ(terminal.card.FreeMemory(), freshMemory);
}

TEST(SoftCardFiles, KeepsLinearAndCyclicRecords) {
  Terminal().Personalise().Play({
      {kUserLogin},
      {CreateCommand("80020004 820302C102 83025000 8608FFFF120012120000 8A0105")},
      {"00B20104 02", "6A83"},
      {"00DC0104 02 1111", "6A83"},
      {"00E20000 01 11", "6700"},
      {"00E20000 02 1111"},
      {"00E20000 02 2222"},
      {"00E20000 02 3333", "6A84"},
      {"000C0205"},
      {"00E20000 02 4444"},
      {"00DC0104 02 5555"},
      {"00B20104 FF", "6C02"},
      {"00B20104 00", "5555 9000"},
      {"00B20204 02", "4444 9000"},

      {CreateCommand("80020002 820306C101 83025001 8608FFFF120012120000 8A0105")},
      {"00E20000 01 01"},
      {"00E20000 01 02"},
      {"00E20000 01 03"},
      {"00B20104 01", "02 9000"},
      {"00B20204 01", "03 9000"},
  });
}

TEST(SoftCardAccess, AccessBytesAdmitTheirHoldersOnly) {
  const std::string logins[] = {kSelectApplication, kUserLogin, kOfficerLogin};
  const struct {
    std::string byte;
    bool admits[3];  // nobody, the user, the officer
  } cases[] = {
      {"00", {true, true, true}},    {"FF", {false, false, false}}, {"81", {false, false, true}},
      {"85", {false, false, false}}, {"10", {false, true, true}},   {"12", {false, true, false}},
      {"14", {false, false, true}},
  };
  for (const auto& [byte, admits] : cases) {
    // The file lies one level below the rules.
    Terminal prepared;
    prepared.Personalise().card.PlantDirectory({0x8F01, 0x7F01, 0x7001});
    prepared.Play({{"00A40900 02 7001"}, {CreateTransparent("6401", "0001", byte + byte + byte)}});
    for (size_t who = 0; who < 3; ++who) {
      SCOPED_TRACE(byte + " after " + logins[who]);
      const std::string status = admits[who] ? "9000" : "6982";
      Terminal(prepared).Play({
          {logins[who]},
          {"00A40800 08 8F017F0170016401"},
          {"00B00000 01", status},
          {"00D60000 01 55", status},
          {"00E40000 02 6401", status},
      });
    }
  }
}

TEST(SoftCardAccess, RulesBindFromActivationOn) {
  Terminal().Personalise().Play({
      {CreateTransparent("5031", "0001"), "6982"},
      {kUserLogin},
      {CreateCommand("800101 820101 83025031 8609FFFFFF00FFFFFF0200 8A0103")},
      {"00D60000 01 55"},
      {"00440000"},
      {"00D60000 01 66", "6982"},
      {"00B00000 01", "55 9000"},
  });
}

TEST(SoftCardAccess, ExpandedRulesSeeReferencesOfOtherDirectories) {
  const std::string createJournal =
      CreateCommand("80020002 820302C101 83020007 8A0105 A0" +
                    Sized("AB08 800140 A403830181  AB05 800118 9700  AB05 800104 9000  AB0F 800103 "
                          "A00A A403830181 A403830183"));
  Terminal().Personalise().Play({
      {kUserLogin},
      {"00A40800 02 8F01"},
      {createJournal},
      {"00E20000 01 01"},
      {"00B20104 01", "01 9000"},
      {"00E40000 02 0007", "6982"},
      {kSelectApplication},
      {"0020FF83"},
      {"00A40800 04 8F010007"},
      {"00E20000 01 05"},
      {"00B20104 01", "6982"},
      {"000C0205", "6982"},
      {CreateTransparent("0101", "0001"), "6982"},
  });
}

}  // namespace
}  // namespace softcard::test
