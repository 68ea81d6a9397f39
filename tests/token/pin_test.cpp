#include "support/failures.h"
#include "token_steps.h"

namespace tolven::test {
namespace {

const Wire kCountPinChange = Select("70FE") + "00B00000 08; 00D60000 08 0001000000000000;";

TEST(InitPin, SendsExactlyTheseCommands) {
  TestToken token(InitialisedCard());
  ASSERT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
  token.reader.TakeLog();
  EXPECT_EQ(token.host.InitPin(""), 0xA2u);
  EXPECT_EQ(token.host.InitPin(Times(101, "1")), 0xA2u);
  EXPECT_EQ(token.host.InitPin("1"), CKR_OK);
  EXPECT_TRUE(Sent(token, kToApplicationDf + kToChanges + "00200081 00; !00240183" + WithPin("1") +
                              "002C0383; 00200083" + WithPin("1") + kCountPinChange +
                              Journal("0008", "03") + kToSecondApplet + "80200081 00; 80200081" +
                              WithPin(kSoPin) + "80240083" + WithPin("1") + kToMainApplet));
}

TEST(InitPin, IsForTheSecurityOfficerAlone) {
  UserToken token;
  EXPECT_EQ(token.host.InitPin("1234"), 0x101u);
  token.host.session.userType = kUserTypeNone;
  EXPECT_EQ(token.host.InitPin("1234"), 0x101u);
  EXPECT_TRUE(Sent(token, ""));
}

TEST(SetPin, SendsExactlyTheseCommands) {
  TestToken token(InitialisedCard());
  const auto change = [](const std::string& reference, std::string_view oldPin, const Wire& notes) {
    return kToApplicationDf + "002000" + reference + WithPin(oldPin) + "002401" + reference +
           WithPin("1234") + notes + kToSecondApplet + "802000" + reference + WithPin(oldPin) +
           "802400" + reference + WithPin("1234") + kToMainApplet;
  };
  EXPECT_EQ(token.host.SetPin(kUser, kUserPin, "1234"), CKR_OK);
  EXPECT_TRUE(Sent(
      token,
      kToPolicy + change("83", kUserPin, kCountPinChange + Journal("0008", "03")) + kToChanges));

  ASSERT_EQ(SetPolicy(token.host, kLenientPolicy), CKR_OK);
  SetChangeTime(token, "00000001");
  token.reader.TakeLog();
  EXPECT_EQ(token.host.SetPin(kSo, kSoPin, "1234"), CKR_OK);
  const Wire derivedKey = "!00240185 10" + Times(16, "??") + ";";
  EXPECT_TRUE(Sent(token, kToPolicy + "00B00000 11;" +
                              change("81", kSoPin, derivedKey + Journal("0008", "04")) +
                              kReadChanges + "00D60000 FF 01 0001 0001 00000001 ????????" +
                              Times(242, "00") + "; 00D600FF 01 00;"));

  EXPECT_EQ(token.host.SetPin(kSo, kSoPin, "5678"), 0xA0u);
  EXPECT_TRUE(Sent(token, kToPolicy + "00B00000 11;" + kToApplicationDf + "00200081" +
                              WithPin(kSoPin) + Journal("0007", "06")));
}

TEST(SetPin, ChecksThePinsAsTheyWereTyped) {
  const std::string tooLong = Times(101, "1");
  const std::string user(kUserPin);
  const std::string so(kSoPin);
  const std::string lengths = "00 0A06 0000000000000000 00000000 0000";
  const std::string userDiffers = "00 0000 0000000000000000 00000001 0000";
  const std::string soDiffers = "00 0000 0000000000000000 00000002 0000";
  const std::string classes = "00 0000 0000000000000000 00000000 0906";
  const struct {
    std::string policy;
    uint8_t userType;
    std::string oldPin;
    std::string newPin;
    CK_RV result;
  } cases[] = {
      {kLenientPolicy, 2, user, "1234", 0x103},
      {kLenientPolicy, kUser, "", "", 0xA0},
      {kLenientPolicy, kUser, tooLong, tooLong, 0xA0},
      {kLenientPolicy, kUser, "", tooLong, 0xA2},
      {kLenientPolicy, kUser, user, "", 0xA2},
      {kLenientPolicy, kUser, user, "123", 0xA1},
      {lengths, kUser, user, "123456789", 0xA1},
      {lengths, kUser, user, "1234567890", 0},
      {lengths, kSo, so, "12345", 0xA1},
      {lengths, kSo, so, "123456", 0},
      {userDiffers, kUser, user, user, 0xA1},
      {userDiffers, kSo, so, so, 0},
      {soDiffers, kSo, so, so, 0xA1},
      {classes, kUser, user, "abc!", 0x80000700},
      {classes, kUser, user, "abc1", 0x80000700},
      {classes, kUser, user, "abc1\xD0", 0},
      {classes, kSo, so, "abc1!", 0x80000700},
      {classes, kSo, so, "ABC1!", 0x80000700},
      {classes, kSo, so, "abcD", 0},
  };
  const softcard::Card card = InitialisedCard();
  for (const auto& row : cases) {
    TestToken token(card);
    ASSERT_EQ(SetPolicy(token.host, row.policy), CKR_OK);
    EXPECT_EQ(token.host.SetPin(row.userType, row.oldPin, row.newPin), row.result)
        << "row " << &row - cases;
  }
}

// Only a card that says the policy file is missing lets a change go on without its rules.
TEST(SetPin, GoesNoFurtherWithoutThePolicyThatItCouldNotRead) {
  using Fault = std::function<void(sim::Reader&, size_t)>;
  const auto lost = [](Failure failure) -> Fault {
    return [=](sim::Reader& reader, size_t n) { FailExchange(reader, n, failure); };
  };
  const auto answered = [](uint16_t status) -> Fault {
    return [=](sim::Reader& reader, size_t n) {
      reader.after = [=](size_t index, sim::Exchange& exchange) {
        if (index != n) return;
        exchange.response.clear();
        exchange.status = status;
      };
    };
  };
  const struct {
    size_t exchange;  // 0 selects the policy, 1 reads it
    Fault fault;
  } cases[] = {
      // The command lost, or its answer.
      {0, lost(kFailures[0])}, {0, lost(kFailures[1])}, {0, answered(0x6F00)},
      {0, answered(0x6982)},   {1, lost(kFailures[0])}, {1, answered(0x6F00)},
  };
  TestToken prepared(InitialisedCard());
  // At least six characters, with lower and upper case.
  ASSERT_EQ(SetPolicy(prepared.host, "00 0600 0000000000000000 00000000 0600"), CKR_OK);
  for (const auto& row : cases) {
    SCOPED_TRACE(&row - cases);
    TestToken token(prepared.card);
    row.fault(token.reader, row.exchange);
    EXPECT_EQ(token.host.SetPin(kUser, kUserPin, "1234"), CKR_FUNCTION_FAILED);
    EXPECT_EQ(token.reader.TakeLog().size(), row.exchange + 1) << "nothing follows the failure";
    token.reader.before = nullptr;
    token.reader.after = nullptr;
    EXPECT_EQ(token.host.SetPin(kUser, kUserPin, "1234"), CKR_PIN_INVALID);
    EXPECT_EQ(token.host.Login(kUser, kUserPin), CKR_OK);
  }

  // A file too short for a policy, which only other software leaves, holds no rules.
  prepared.card.PlantFile(InApplicationDf({0x3001}), Hex("0102"));
  EXPECT_EQ(prepared.host.SetPin(kUser, kUserPin, "1234"), CKR_OK);
}

TEST(SetPin, TheDefaultPinIsTrackedWhenTheProfileAsks) {
  TestToken token(FactoryCard());
  ASSERT_EQ(InitWithPolicy(token.host, "010303 00 0300 0300 0300 0300 0300 02"), CKR_OK);
  EXPECT_EQ(token.host.GetTokenInfo()->flags, 0x8040Du);
  ASSERT_EQ(token.host.SetPin(kUser, kUserPin, "1234"), CKR_OK);
  EXPECT_EQ(token.host.GetTokenInfo()->flags, 0x40Du);

  ASSERT_EQ(token.host.SetPin(kUser, "1234", "5678"), CKR_OK);
  EXPECT_THAT(token.TakeCommands(), testing::Contains(testing::StartsWith("00D6000E")).Times(1));

  ASSERT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
  ASSERT_EQ(token.host.InitPin(kUserPin), CKR_OK);
  EXPECT_EQ(token.host.GetTokenInfo()->flags, 0x8040Du);
}

TEST(PinPolicy, IsStoredAndReadBack) {
  TestToken token(InitialisedCard());
  const std::string policy = "0102030405060708090A0B0C0D0E0F1011 12";
  Bytes buffer(20, 0xAB);
  const auto read = [&] {
    return token.host.slots.getPinPolicy(&token.host.context, buffer.data(), Length(buffer));
  };
  EXPECT_EQ(SetPolicy(token.host, Times(16, "00")), 7u);
  EXPECT_EQ(read(), 0x54u);
  EXPECT_EQ(SetPolicy(token.host, policy, "1234"), 0xA0u);
  EXPECT_TRUE(Sent(
      token, kToPolicy + kToApplicationDf + "00200081" + WithPin("1234") + Journal("0007", "06")));

  EXPECT_EQ(SetPolicy(token.host, policy), CKR_OK);
  EXPECT_EQ(read(), CKR_OK);
  EXPECT_EQ(buffer, Hex("0102030405060708090A0B0C0D0E0F1011 000000"));
  EXPECT_TRUE(
      Sent(token, kToApplicationDf + "00200081" + WithPin(kSoPin) +
                      "!00E40000 02 3001;"
                      "00E00000 1B 6219 80020012 820101 83023001 8609FFFF810081FFFF0000 8A0105;"
                      "00D60000 12" +
                      policy +
                      "; !00E40000 02 3002;"
                      "00E00000 1B 6219 80020100 820101 83023002 8609FFFF810010FFFF0000 8A0105;"
                      "00D60000 0D 0100000000 ???????? ????????;" +
                      kToPolicy + "00B00000 11;"));

  // A short file, which only other software can leave, still lets the user in.
  token.card.PlantFile(InApplicationDf({0x3001}), Hex("0102"));
  EXPECT_EQ(read(), CKR_OK);
  EXPECT_EQ(buffer, Hex("0102" + Times(18, "00")));
  EXPECT_EQ(token.host.GetTokenInfo().rv, 0xE1u);
  EXPECT_EQ(token.host.Login(kUser, kUserPin), CKR_OK);
}

TEST(PinPolicy, AgeWarnsOrRefuses) {
  const struct {
    const char* agesAndFlags;
    const char* changeTime;
    CK_RV userLogin;
    CK_FLAGS flags;
  } cases[] = {
      {"0000003C 00000000 00000008", "00000001", 0xA3, 0x80000},
      {"0000003C 0000003C 00000000", "00000001", 0, 0x880000},
      {"FFFFFFFF 0000003C 00000008", "00000001", 0, 0x800000},
      {"0000003C 0000003C 00000008", "00000000", 0, 0},
      {"0000003C 0000003C 00000008", "FFFFFFFF", 0, 0},
      {"00000000 00000000 0000000C", "00000001", 0xA3, 0x80000},
      {"00000000 00000000 00000004", "00000001", 0, 0x80000},
  };
  const softcard::Card card = InitialisedCard();
  for (const auto& row : cases) {
    SCOPED_TRACE(&row - cases);
    TestToken token(card);
    ASSERT_EQ(SetPolicy(token.host, "000000" + std::string(row.agesAndFlags) + "0000"), CKR_OK);
    SetChangeTime(token, row.changeTime);
    EXPECT_EQ(token.host.GetTokenInfo()->flags, 0x40D | row.flags);
    token.reader.TakeLog();
    EXPECT_EQ(token.host.Login(kUser, kUserPin), row.userLogin);
    EXPECT_EQ(Sent(token, kToPolicy + "00B00000 11;" + kReadChanges), row.userLogin != 0)
        << "a refusal spends no try";
  }
}

TEST(PinPolicy, AnOfficerWithAnOldPinCanOnlyChangeIt) {
  TestToken token(InitialisedCard());
  ASSERT_EQ(SetPolicy(token.host, "000000 00000000 0000003C 00000010 0000"), CKR_OK);
  SetChangeTime(token, "00000001");
  const softcard::Card oldPin = token.card;
  EXPECT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
  EXPECT_EQ(token.host.InitPin("1234"), 0xB3u);
  EXPECT_EQ(token.host.SetPin(kSo, kSoPin, "5678"), CKR_OK);
  // The change lifts the refusal, and the next login finds the PIN new.
  EXPECT_EQ(token.host.InitPin("1234"), CKR_OK);
  EXPECT_EQ(token.host.Login(kSo, "5678"), CKR_OK);
  EXPECT_EQ(token.host.InitPin("1234"), CKR_OK);

  // Without a refusal in between, the change itself lets the session work.
  token.card = oldPin;
  EXPECT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
  EXPECT_EQ(token.host.SetPin(kSo, kSoPin, "5678"), CKR_OK);
  EXPECT_EQ(token.host.InitPin("1234"), CKR_OK);
}

}  // namespace
}  // namespace tolven::test
