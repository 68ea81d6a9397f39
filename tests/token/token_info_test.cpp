#include "token_steps.h"

namespace tolven::test {
namespace {

template <size_t N>
std::string TextOf(const char (&field)[N]) {
  return {field, N};
}

int Both(CK_VERSION version) { return version.major << 8 | version.minor; }

TEST(TokenInfo, DescribesAnInitialisedToken) {
  TestToken token(InitialisedCard());
  ASSERT_EQ(SetPolicy(token.host, "0706" + Times(15, "00")), CKR_OK);
  token.reader.TakeLog();

  const CK_TOKEN_INFO info = *token.host.GetTokenInfo();
  EXPECT_EQ(TextOf(info.label), "Test token" + Times(22, " "));
  EXPECT_EQ(TextOf(info.manufacturerID), "VELK" + Times(28, " "));
  EXPECT_EQ(TextOf(info.model), "TOLVENToken GOST");
  EXPECT_EQ(TextOf(info.serialNumber), "0A1B2C3D4E5F6071");
  EXPECT_EQ(TextOf(info.utcTime), std::string(16, 0));
  const CK_ULONG free = token.card.FreeMemory();
  EXPECT_THAT((std::vector{info.ulMaxSessionCount, info.ulSessionCount, info.ulMaxRwSessionCount,
                           info.ulRwSessionCount, info.ulMaxPinLen, info.ulMinPinLen,
                           info.ulTotalPublicMemory, info.ulFreePublicMemory,
                           info.ulTotalPrivateMemory, info.ulFreePrivateMemory}),
              testing::ElementsAre(10, 0, 10, 0, 100, 6, 0x12000, free, 0x12000, free));
  EXPECT_EQ(Both(info.hardwareVersion), 0x0100);
  EXPECT_EQ(Both(info.firmwareVersion), 0x0307);
  EXPECT_TRUE(Sent(token, kToPolicy + "00B00000 11;" + kReadChanges +
                              "!80060000 08; 00A40800 04 8F01 0001; 00200081 00;" + Select("7F01") +
                              "80060300 20;" + kToSecondApplet + "80CA0000 02;" + kToMainApplet +
                              kToApplicationDf + Select("5032") + "00B00000 80;" + Select("0002") +
                              "00200083 00;"));
}

TEST(TokenInfo, DescribesAFactoryCard) {
  for (const auto& [capability, firmware] : {std::pair{kNoSecondApplet, 0xFF00}, {0, 0}}) {
    TestToken token(FactoryCard({capability}));
    const CK_TOKEN_INFO info = *token.host.GetTokenInfo();
    EXPECT_EQ(TextOf(info.label), Times(32, " "));
    EXPECT_EQ(info.ulMinPinLen, 4u);
    EXPECT_EQ(info.ulFreePublicMemory, 0xFFFFFFFF);
    EXPECT_EQ(Both(info.firmwareVersion), firmware);
    EXPECT_TRUE(Sent(
        token, kToPolicy + kToChanges + "!80060000 08; 00A40800 04 8F01 0001; 00200081 00;" +
                   Select("7F01") + "80060300 20;" + kToSecondApplet +
                   (capability == 0 ? "80CA0000 02;" : "") + kToMainApplet + kToApplicationDf));
  }
}

TEST(TokenInfo, TakesAsMuchOfTheVersionAsItCanRead) {
  TestToken token(InitialisedCard());
  for (const auto& [text, version] : {std::pair{"QUELT_12.345    ", 0x0C59},
                                      {"QUELT_-2.0000007", 0xFE07},
                                      {"QUELT_4.        ", 0x04FF},
                                      {"QUELT_4         ", 0xFFFF},
                                      {"QUELL_4.2       ", 0xFFFF},
                                      {"QUELT_4.2      ", 0xFFFF},
                                      {"QUELT_4.2        ", 0xFFFF}}) {
    Falsify(token, "80060300", [answer = Text(Times(16, " ") + text)](sim::Exchange& exchange) {
      exchange.response = answer;
    });
    EXPECT_EQ(Both(token.host.GetTokenInfo()->hardwareVersion), version) << text;
  }
}

TEST(TokenInfo, ATryLimitOfOneIsAFinalTryButNotALowCount) {
  TestToken token(FactoryCard());
  ASSERT_EQ(InitWithPolicy(token.host, "01 03 01"), CKR_OK);
  EXPECT_EQ(token.host.GetTokenInfo()->flags, 0x2040Du);
}

TEST(TokenInfo, AnInconsistentCardIsNotRecognised) {
  const softcard::Card card = InitialisedCard();
  const std::pair<std::string, CK_RV> files[] = {
      {"30820005 A003 0C01 41" + Times(119, "00"), 0},
      {"30820005 A003 0C01 41" + Times(120, "00"), 0xE1},
      {"3025 A023 0C21" + Times(33, "41"), 0xE1},
      {"3105 A003 0C01 41", 0xE1},
      {"3006 A003 0C01 41", 0xE1},
      {"3080 A003 0C01 41", 0xE1},
      {"3003 0C01 41", 0xE1},
  };
  for (const auto& [content, result] : files) {
    TestToken token(card);
    token.card.PlantFile(InApplicationDf({0x5032}), Hex(content));
    EXPECT_EQ(token.host.GetTokenInfo().rv, result) << content;
  }
  for (const softcard::Path& missing :
       {softcard::Path{0x8F01, 0x0001}, InApplicationDf({0x0002}), InApplicationDf({0x5032})}) {
    TestToken token(card);
    token.card.Remove(missing);
    EXPECT_EQ(token.host.GetTokenInfo().rv, 0xE1u) << missing.back();
  }
}

TEST(TokenInfo, ALostExchangeNeverMakesATokenLookBlank) {
  const softcard::Card card = InitialisedCard();
  for (size_t lost = 0; lost < 20; ++lost) {
    TestToken token(card);
    token.reader.after = [&](size_t index, sim::Exchange& exchange) {
      if (index == lost) exchange.result = 2;
    };
    const auto info = token.host.GetTokenInfo();
    EXPECT_TRUE(info.rv == 0xE1 || info->flags == 0x40D) << lost;
    EXPECT_TRUE(token.card.MainAppletSelected()) << lost;
  }
}

}  // namespace
}  // namespace tolven::test
