/*
 * Takes one simulated token from the factory through initialisation, a locked PIN, PIN changes, an
 * expired PIN and a second initialisation, for cards with and without the second applet. Each step
 * builds on the state that the last one left, and AppletsAgree checks along the way that both
 * applets hold the same PIN.
 */
#include "token_steps.h"

namespace tolven::test {
namespace {

class TokenLife : public testing::TestWithParam<int> {
 protected:
  CK_FLAGS Flags() { return host.GetTokenInfo()->flags; }

  // Whether the second applet, where there is one, takes the PIN that the host used last.
  bool AppletsAgree(const std::string& reference) {
    // The last change of this reference is the one that counts; cutting off its first eight digits
    // leaves the length byte and the PIN. The question goes to a copy, so the real card keeps its
    // selection and its tries.
    std::string pin;
    for (const std::string& command : token.TakeCommands()) {
      if (command.starts_with("002401" + reference)) pin = command.substr(8);
    }
    softcard::Card copy = token.card;
    if (copy.Exchange(Hex("00A40400 08 F056454C4B444800")) == Hex("6A82")) return GetParam() < 0;
    return token.card.MainAppletSelected() &&
           copy.Exchange(Hex("802000" + reference + pin)) == Hex("9000");
  }

  TestToken token{FactoryCard({GetParam()})};
  sim::Host& host = token.host;
};

TEST_P(TokenLife, FromTheFactoryToTheNextInitialisation) {
  // This is 100 characters, the longest PIN that is taken: the tests of InitPin and SetPin have
  // 101 refused.
  const std::string longUserPin = Times(10, "long user ");
  const std::string longSoPin = "the officer's long PIN";
  EXPECT_EQ(Flags(), 0x5u);
  ASSERT_EQ(host.InitToken(kSoPin, "First"), CKR_OK);
  EXPECT_TRUE(AppletsAgree("83"));
  EXPECT_EQ(Flags(), 0x40Du);
  EXPECT_EQ(host.Login(kUser, kUserPin), CKR_OK);
  EXPECT_EQ(host.Logout(), CKR_OK);

  // The user locks the PIN, and the officer sets a new one.
  for (CK_FLAGS flags : {0x1040Du, 0x3040Du, 0x4040Du}) {
    EXPECT_EQ(host.Login(kUser, "0000"), 0xA0u);
    EXPECT_EQ(Flags(), flags);
  }
  EXPECT_EQ(host.Login(kUser, kUserPin), 0xA4u);
  EXPECT_EQ(host.SetPin(kUser, kUserPin, "1234"), 6u);
  EXPECT_EQ(host.Login(kSo, "0000"), 0xA0u);
  EXPECT_EQ(Flags(), 0x14040Du);
  EXPECT_EQ(Events(token, 7), Hex("01 050505 06"));
  ASSERT_EQ(host.Login(kSo, kSoPin), CKR_OK);
  EXPECT_EQ(Events(token, 7), Hex("01"));
  ASSERT_EQ(host.InitPin("unblocked"), CKR_OK);
  EXPECT_TRUE(AppletsAgree("83"));
  EXPECT_EQ(host.Logout(), CKR_OK);
  EXPECT_EQ(Flags(), 0x40Du);

  ASSERT_EQ(host.SetPin(kUser, "unblocked", "1234"), CKR_OK);
  EXPECT_TRUE(AppletsAgree("83"));
  ASSERT_EQ(host.SetPin(kUser, "1234", longUserPin), CKR_OK);
  EXPECT_TRUE(AppletsAgree("83"));
  ASSERT_EQ(host.SetPin(kSo, kSoPin, "5678"), CKR_OK);
  EXPECT_TRUE(AppletsAgree("81"));
  ASSERT_EQ(host.SetPin(kSo, "5678", longSoPin), CKR_OK);
  EXPECT_TRUE(AppletsAgree("81"));

  // The user's PIN may be a day old, and then becomes much older.
  ASSERT_EQ(SetPolicy(host, "01 0604 00015180 00000000 00000008 0000", longSoPin), CKR_OK);
  EXPECT_EQ(host.Login(kUser, longUserPin), CKR_OK);
  SetChangeTime(token, "00000001");
  EXPECT_EQ(Flags(), 0x8040Du);
  EXPECT_EQ(host.Login(kUser, longUserPin), 0xA3u);
  ASSERT_EQ(host.SetPin(kUser, longUserPin, "renewed"), CKR_OK);
  EXPECT_EQ(host.Login(kUser, "renewed"), CKR_OK);
  EXPECT_EQ(Flags(), 0x40Du);

  token.card.Reset();
  ASSERT_EQ(host.InitToken(longSoPin, "Second"), CKR_OK);
  EXPECT_TRUE(AppletsAgree("83"));
  EXPECT_EQ(host.Login(kUser, kUserPin), CKR_OK);
  EXPECT_EQ(Flags(), 0x40Du);
  // In order: the first initialisation, the four failures moved here by the officer's login,
  // InitPin, two user and two officer changes, the renewed PIN, and the second initialisation.
  EXPECT_EQ(Events(token, 8), Hex("02 050505 06 03 0303 0404 03 02"));
}

INSTANTIATE_TEST_SUITE_P(Capability, TokenLife, testing::Values(kNoSecondApplet, 0, 3));

}  // namespace
}  // namespace tolven::test
