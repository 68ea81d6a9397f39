/*
 * Runs InitToken against a simulated card and checks its result codes, the commands it sends and
 * the files it leaves. ApplicationFiles and JournalFiles spell out the long part of the expected
 * conversation, which Sent compares with what the reader logged. Each test starts from FactoryCard
 * or InitialisedCard; where a fault is wanted, Falsify or a reader hook alters the exchanges
 * between host and card.
 */
#include <ctime>

#include "support/environment.h"
#include "token_steps.h"

namespace tolven::test {
namespace {

// Eleven entries of two bytes. With 0183 in front and 0181 0185 behind they make 28 bytes, the
// length 1C of the first 80DC; the second has no tail and is 24 bytes, or 18.
const std::string kFingers = "01A1 01A2 01A3 01A4 01A5 01A6 01A7 01A8 01A9 01AA 01A0";
const Wire kActivate = "!00440000;";
// The officer's PIN is verified before anything is created or deleted, so a wrong one ends the
// call with the old token intact.
const Wire kAuthorise =
    "00A40000 02 3F00;" + Select("8F01") + "00200081" + WithPin(kSoPin) + Select("0101");

// clang-format off
Wire ApplicationFiles() {
  const Wire directory = "!00E00000 1A 6218 8001FC 820101 83027000 8609FFFFFF0000FFFF0200 8A0103;";
  // The lengths are literals, so a changed field needs its outer lengths changed too. The label
  // Mine is four bytes and 28 spaces, hence 0C20; A022 counts those 32 bytes and their two-byte
  // header. The profile is the 17 bytes that the host reads and 83 zeros, 0x64 in all.
  return "!00E00000 1E 621C 800100 820138 83027F01 8400 8606FFFF81FF1006 8A0103 A5038A0101;"
         "!00E00000 1C 621A 80020038 820112 830250E2 8A0103 8605FFFFFF00FF A503840103;"
         "!80DC0110 1C 0183" + kFingers + "0181 0185;"
         "!80DC0112 18 0183" + kFingers + ";"
         "!80DC0114 04 0181 0185;" + kActivate +
         "!00E00000 25 6223 820111 83020002 8608FFFFFF00FF1014FF 8A0103"
         "A50D 850100 86020800 870183 890103;"
         "!00240183" + WithPin("60917392") + kActivate +
         "!00E00000 25 6223 820111 83020003 8608FFFFFF00FF8181FF 8A0103"
         "A50D 850103 86020001 870185 890103;"
         // PBKDF2 of the SO PIN, by another library. Cards in the field hold such keys.
         "!00240185 10 556F2AD387AF9F8A9412E1673EE74070;" + kActivate +
         "!00E00000 1B 6219 80020030 820101 83025031 8609FFFFFF00FFFFFF0200 8A0103;"
         "!00D60000 30 A006300404025000 A106300404025001 A306300404025003"
         "A406300404025004 A706300404025007 A806300404025008;" + kActivate +
         "!80060000 08;"
         "!00E00000 1B 6219 80020080 820101 83025032 8609FFFFFF00FFFFFF0200 8A0103;"
         "!00D60000 3D 303B 020100 0408 0A1B2C3D4E5F6071 0C04 56454C4B A022 0C20 4D696E65" +
         Times(28, "20") + "03020460;" + kActivate +
         "!00E00000 1B 6219 80020064 820101 830250E1 8609FFFFFF00FFFFFF0200 8A0103;"
         "!00D60000 64 0202 010303 00 0300 0300 0300 0300 0300 04" + Times(83, "00") + ";" +
         kActivate +
         "!00E00000 1B 6219 80020064 820101 830270FE 8609FFFFFF0000FFFF0200 8A0103;"
         "!00D60000 64 0000000000000000 01" + Times(91, "00") + ";" + kActivate +
         "!00E00000 1A 6218 800111 820101 830270FD 8609FFFFFF0085FFFF0000 8A0105;" + directory +
         "!00D60000 24 FD700103 6361726469640000 FE700100 6361726463660000"
         "01703800 6D73637000000000;" + kActivate +
         "!00E00000 29 6227 820138 83027001 8606FFFFFFFF0002 800100 8A0103 8410 6D736370" +
         Times(12, "00") + ";"
         "00E00000 1B 6219 80020103 820101 830270FD 8609FFFF120012FFFF0000 8A0105;" + directory +
         "!00D60000 0C FD700100 636D617066696C65;" + kActivate +
         "!00440000 02 7001;" + kToApplicationDf +
         "!00E00000 25 6223 820111 83021000 8608FFFFFF00FF1010FF 8A0103"
         "A50D 850100 86020800 8701A0 890103;"
         "00840000 08; !002401A0 08 ????????????????;" + kActivate + kToApplicationDf + kActivate;
}

Wire JournalFiles() {
  // Thirteen references of five bytes each make 65, the 41 here. The AB46 that precedes the list
  // counts three more bytes and the two of A041 itself, 70 in all. One more reference changes
  // both, and the A060 and A059 around them.
  std::string anyone = "A041";
  for (uint8_t reference : Hex("81 83 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA A0")) {
    anyone += "A4038301" + HexOf({&reference, 1});
  }
  return Select("0007") +
         "!00E00000 74 6272 8002012C 820302C106 83020007 8A0105 A060 AB08800140A403830181"
         "AB058001189700 AB058001049000 AB46800103" + anyone + ";" +
         AppendEvent("01") + Select("0008") +
         "!00E00000 6D 626B 80020258 820306C106 83020008 8A0105 A059 AB08800140A403830181"
         "AB058001189700 AB46800107" + anyone + ";" + Times(100, "00E20000 06 000000000000;");
}
// clang-format on

TEST(Initialisation, SendsExactlyTheseCommands) {
  const Wire finish = Journal("0008", "02") + kToSecondApplet;
  const Wire secondApplet =
      "80200081" + WithPin(kSoPin) + "80560003; 80240383" + WithPin(kUserPin) + kToMainApplet;
  for (int capability : {kNoSecondApplet, 3}) {
    TestToken token(FactoryCard({capability}));
    const Wire end = finish + (capability == kNoSecondApplet ? "" : secondApplet) +
                     "00A40800 06 8F01 7F01 50E1; 00B00000 11;";  // the host reads the profile

    EXPECT_EQ(token.host.InitToken(kSoPin, "Mine"), CKR_OK);
    EXPECT_TRUE(
        Sent(token, kAuthorise +
                        "00E00000 1B 6219 80020064 820101 83020101 8609FFFF810000FFFF0000 8A0105;" +
                        Select("7F01") + ApplicationFiles() + kToTokenDf + JournalFiles() + end));

    // The second run finds a token. It reads 70FE before it deletes 7F01, since the new file must
    // carry on from the old counters, and it selects 0007 and 0008 instead of creating them: the
    // journals outlive the application.
    token.card.Reset();
    EXPECT_EQ(token.host.InitToken(kSoPin, "Mine"), CKR_OK);
    EXPECT_TRUE(Sent(token, kAuthorise + Select("7F01") + Select("70FE") +
                                "00B00000 06; !00E40000 02 7F01;" + ApplicationFiles() +
                                kToTokenDf + Select("0007") + Select("0008") + end));
  }
}

TEST(Initialisation, EventsCarryTheSecondsSince2016) {
  const Bytes record = InitialisedCard().Records({0x8F01, 0x0007}).at(0);
  // 1451606400 is the start of 2016 in Unix time. The slack of 300 seconds covers the time since
  // the card was made.
  const int64_t time = softcard::FromBigEndian(std::span(record).first(4));
  EXPECT_LT(std::abs(std::time(nullptr) - 1451606400 - time), 300);
}

TEST(Initialisation, PolicyValuesShapeTheFiles) {
  TestToken token(FactoryCard());
  // Byte 1 is the officer's try limit, byte 2 the user's, and bit 02 of the last byte turns on the
  // default PIN flag, byte 14 of 70FE. The 0F gives the size checked below: 15 times 86 plus 1 is
  // 1291, where the default 03 gives 259, the 0103 in ApplicationFiles.
  const std::string values = "21 05 07 24 FE 26 FE 28 0F 2A 0F 2C FE 2E 12";
  ASSERT_EQ(InitWithPolicy(token.host, values), CKR_OK);
  const auto commands = token.TakeCommands();
  for (const char* tryLimit : {"870185890105", "870183890107", "8701A0890107", "8024078308"}) {
    EXPECT_THAT(commands, testing::Contains(testing::HasSubstr(tryLimit)));
  }
  EXPECT_EQ(token.host.profileBytes, Hex("0202" + values));
  EXPECT_EQ(token.card.Content(InApplicationDf({0x50E2})), Hex("018301810185 0183 01810185"));
  EXPECT_EQ(token.card.Content(InApplicationDf({0x7001, 0x70FD})).size(), 1291u);
  EXPECT_EQ(token.card.Content(InApplicationDf({0x70FE}))[14], 1);

  // Only the two try limits are given here, so the other values go back to the defaults and
  // nothing of the earlier policy stays. The call bypasses the host's InitToken, hence the
  // LoadProfile.
  ASSERT_EQ(token.host.slots.initTokenWithRetryCounts(&token.host.context, Text(kSoPin).data(), 8,
                                                      Bytes(32).data(), 5, 7),
            CKR_OK);
  token.host.LoadProfile();
  EXPECT_EQ(token.host.profileBytes, Hex("0202 010507 00 0300 0300 0300 0300 0300 04"));
}

TEST(Initialisation, BadArgumentsSendNothing) {
  TestToken token(FactoryCard());
  EXPECT_EQ(token.host.InitToken("123", ""), 7u);
  EXPECT_EQ(token.host.InitToken(Times(101, "1"), ""), 7u);
  // The bad byte stands at offset 4, 6, 8, 10 or 12. PolicyValuesShapeTheFiles has the
  // neighbouring good values there: FE where FF fails, and 0F where 10 fails.
  for (const char* values : {"00000000 FF", "000000000000 FF", "0000000000000000 10",
                             "00000000000000000000 10", "000000000000000000000000 FF"}) {
    EXPECT_EQ(InitWithPolicy(token.host, values), 7u) << values;
  }
  EXPECT_TRUE(Sent(token, ""));
}

TEST(Initialisation, AWrongPinOrAForeignCardErasesNothing) {
  TestToken token(InitialisedCard());
  EXPECT_EQ(token.host.InitToken("1234", ""), 0xA0u);
  EXPECT_TRUE(Sent(token, "00A40000 02 3F00;" + Select("8F01") + "00200081" + WithPin("1234") +
                              Journal("0007", "06")));

  for (const auto& [lifeCycle, result] : {std::pair{"03", 0xE1u}, {"FF", 6u}}) {
    Falsify(token, "00A40000",
            [fcp = Hex("620A 820138 83023F00 8A01" + std::string(lifeCycle))](
                sim::Exchange& exchange) { exchange.response = fcp; });
    EXPECT_EQ(token.host.InitToken(kSoPin, ""), result);
    EXPECT_TRUE(Sent(token, "00A40000 02 3F00;"));
  }
}

TEST(Initialisation, FreshnessNeverRepeats) {
  // In these rows byte 1 counts up unless it is 0. Bytes 2-3 and 4-5 are little-endian counters
  // that rise together unless both are 0: FFFF wraps to 0000 while 0000 becomes 0100, and FF01,
  // which is 511, becomes 0002, 512. Byte 0 is kept and the rest is written anew.
  for (const auto& [before, after] : {std::pair{"07 01 FFFF 0000 0909", "07 02 0000 0100 0000"},
                                      {"00 00 0000 FF01 0909", "00 00 0100 0002 0000"},
                                      {"00 05 0000 0000 0909", "00 06 0000 0000 0000"}}) {
    TestToken token(InitialisedCard());
    token.card.PlantFile(InApplicationDf({0x70FE}), Hex(before + Times(92, "09")));
    ASSERT_EQ(token.host.InitToken(kSoPin, ""), CKR_OK);
    EXPECT_EQ(token.card.Content(InApplicationDf({0x70FE})), Hex(after + ("01" + Times(91, "00"))));
  }
}

TEST(Initialisation, ASecondTryRepairsWhateverWasLeftHalfDone) {
  const softcard::Card card = InitialisedCard();
  // Each round loses everything from this exchange onwards, as if the card were pulled out there.
  // The loop needs no bound: once the number passes the last exchange, the call succeeds and ends
  // it.
  for (size_t lost = 0;; ++lost) {
    TestToken token(card);
    token.reader.before = [&](size_t index, const sim::Exchange&) {
      return index >= lost ? 2u : 0u;
    };
    const CK_RV rv = token.host.InitToken(kSoPin, "");
    if (rv == CKR_OK) break;
    ASSERT_EQ(rv, 6u) << lost;

    token.reader.before = nullptr;
    token.card.Reset();
    ASSERT_EQ(token.host.InitToken(kSoPin, ""), CKR_OK) << lost;
    ASSERT_EQ(token.host.Login(kUser, kUserPin), CKR_OK) << lost;
  }
}

TEST(Initialisation, TheOldTokensPinRulesAreForgotten) {
  TestToken token(InitialisedCard());
  ASSERT_EQ(SetPolicy(token.host, "00 0000 00000000 00000001 0000001C 0000"), CKR_OK);
  // The user's age limit is 0, but flag 4 still makes a PIN this old count as expired. Flags 8 and
  // 10 turn age into a refusal, for the user and the officer.
  SetChangeTime(token, "00000001");
  ASSERT_EQ(token.host.Login(kUser, kUserPin), 0xA3u);
  ASSERT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
  ASSERT_EQ(ProtectedCall(token.host), 0xB3u);

  ASSERT_EQ(token.host.InitToken(kSoPin, ""), CKR_OK);
  EXPECT_EQ(token.host.Login(kUser, kUserPin), CKR_OK);
  ASSERT_EQ(SetPolicy(token.host, kLenientPolicy), CKR_OK);
  EXPECT_EQ(ProtectedCall(token.host), CKR_OK);
}

// A call that fails before it erases anything leaves the old token's rules in force: an officer
// whose PIN is too old still has to change it first.
TEST(Initialisation, ACallThatErasesNothingKeepsTheOldTokensPinRules) {
  TestToken prepared(InitialisedCard());
  ASSERT_EQ(SetPolicy(prepared.host, "000000 00000000 0000003C 00000010 0000"), CKR_OK);
  SetChangeTime(prepared, "00000001");
  const struct {
    const char* command;
    uint16_t status;  // or the answer is lost
  } cases[] = {
      {"00A40900 02 7F01", 0x6982}, {"00A40900 02 7F01", 0}, {"00A40900 02 70FE", 0x6982},
      {"00A40900 02 70FE", 0},      {"00B00000 06", 0x6F00}, {"00B00000 06", 0},
  };
  // These commands come before the delete. A missing 7F01 makes the call go on as on a blank card,
  // so a refusal or a lost answer must not pass for a missing file.
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.command) + ", " + std::to_string(row.status));
    TestToken token(prepared.card);
    ASSERT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
    Falsify(token, row.command, [&](sim::Exchange& exchange) {
      exchange.response.clear();
      exchange.status = row.status;
      if (row.status == 0) exchange.result = 7;
    });
    EXPECT_EQ(token.host.InitToken(kSoPin, ""), CKR_FUNCTION_FAILED);
    token.reader.after = nullptr;
    EXPECT_TRUE(token.card.Exists(InApplicationDf({0x3002})));
    EXPECT_EQ(ProtectedCall(token.host), 0xB3u);
  }
}

// The variable belongs to the whole process, so the destructor clears it; otherwise later tests
// would initialise tokens with this PIN.
class DefaultPinSetting : public testing::Test {
 protected:
  ~DefaultPinSetting() override { Set(nullptr); }
  static void Set(const char* pin) { SetEnvironment("TOLVEN_DEFAULT_USER_PIN", pin); }

  TestToken token{InitialisedCard()};
};

TEST_F(DefaultPinSetting, BecomesTheUserPinOfBothApplets) {
  Set("11223344");
  ASSERT_EQ(token.host.InitToken(kSoPin, ""), CKR_OK);
  EXPECT_EQ(token.host.Login(kUser, kUserPin), 0xA0u);
  // SetPin also verifies the old PIN on the second applet, so its success shows that both hold
  // 11223344.
  EXPECT_EQ(token.host.SetPin(kUser, "11223344", "1234"), CKR_OK);
}

TEST_F(DefaultPinSetting, MustBeEightDigits) {
  for (const char* pin : {"1234567", "123456789", "1234567a"}) {
    Set(pin);
    EXPECT_EQ(token.host.InitToken(kSoPin, ""), 6u) << pin;
  }
  EXPECT_TRUE(Sent(token, ""));
}

}  // namespace
}  // namespace tolven::test
