/*
 * Checks InitPin, SetPin and the PIN policy against a simulated card. SetPin changes the main
 * applet first, then the second, and takes the change back on the main applet if the second
 * refuses it. The middle part tests this by replaying a call for each exchange and kind of fault:
 * a clean run gives the conversation, a mishap is set at exchange n, and HeldBy asks copies of the
 * card which PIN each applet holds. The policy tests cover the stored bytes, PIN age, and what a
 * session may still do with an old PIN.
 */
#include "support/failures.h"
#include "token_steps.h"

namespace tolven::test {
namespace {

// Byte 1 of 70FE goes up by one with a change of the user PIN. The officer's change, tested below,
// sends no such update.
const Wire kCountPinChange = Select("70FE") + "00B00000 08; 00D60000 08 0001000000000000;";

TEST(InitPin, SendsExactlyTheseCommands) {
  TestToken token(InitialisedCard());
  ASSERT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
  token.reader.TakeLog();
  // The log was emptied just before, so Sent also shows that the two refused PINs cause no
  // command. Without a policy on the card a single character is enough.
  EXPECT_EQ(token.host.InitPin(""), 0xA2u);
  EXPECT_EQ(token.host.InitPin(Times(101, "1")), 0xA2u);
  EXPECT_EQ(token.host.InitPin("1"), CKR_OK);
  // InitPin first asks whether the officer is verified, then sets the PIN, resets its try counter
  // with 002C and verifies it. The second applet keeps its own verification state, so the
  // officer's PIN has to be presented there before the change.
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
  // The shape common to both roles: the old PIN is verified and the new one set on the main
  // applet, then the same on the second. Only the notes, written between the two, depend on the
  // role.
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
  // The officer's change also replaces key 85, which is derived from the new PIN. The question
  // marks stand for bytes that the test does not compute.
  const Wire derivedKey = "!00240185 10" + Times(16, "??") + ";";
  // The record is 256 bytes and goes out as 255 and 1: 13 bytes of content and 242 zeros, then the
  // last byte at offset FF. The user's change time stays at the planted 00000001, and only the
  // officer's is new.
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
  // The 17 policy bytes as used here: bytes 1 and 2 are the least lengths for user and officer,
  // then come four bytes of greatest age for each, four of flags, and one byte of character
  // classes for each. So 0A06 asks ten characters of the user and six of the officer, and flags 1
  // and 2 demand that the user's or the officer's new PIN differs from the old.
  const std::string lengths = "00 0A06 0000000000000000 00000000 0000";
  const std::string userDiffers = "00 0000 0000000000000000 00000001 0000";
  const std::string soDiffers = "00 0000 0000000000000000 00000002 0000";
  const std::string classes = "00 0000 0000000000000000 00000000 0906";
  // The first rows fix the order of the checks: an old PIN that is too long comes before a new one
  // that is too long, and that before an empty old one. So an empty old PIN with a new one of 101
  // characters gives A2, but two empty ones give A0. Classes 06 want lower and upper case: "abc1!"
  // and "ABC1!" lack one of them, "abcD" has both. The result 0x80000700 lies in the range that
  // PKCS #11 leaves to vendors.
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
    // Exchange 0 or 1 is the last one sent, so neither the old PIN nor a change has reached the
    // card.
    EXPECT_EQ(token.reader.TakeLog().size(), row.exchange + 1) << "nothing follows the failure";
    token.reader.before = nullptr;
    token.reader.after = nullptr;
    // With the fault gone, four characters break the rule of six. The same PIN would have been
    // taken above if the failed read had counted as no policy.
    EXPECT_EQ(token.host.SetPin(kUser, kUserPin, "1234"), CKR_PIN_INVALID);
    EXPECT_EQ(token.host.Login(kUser, kUserPin), CKR_OK);
  }

  // A file too short for a policy, which only other software leaves, holds no rules.
  prepared.card.PlantFile(InApplicationDf({0x3001}), Hex("0102"));
  EXPECT_EQ(prepared.host.SetPin(kUser, kUserPin, "1234"), CKR_OK);
}

TEST(SetPin, TheDefaultPinIsTrackedWhenTheProfileAsks) {
  TestToken token(FactoryCard());
  // The closing 02 asks for tracking. The token starts with the default PIN, so flag 80000 tells
  // the user to change it.
  ASSERT_EQ(InitWithPolicy(token.host, "010303 00 0300 0300 0300 0300 0300 02"), CKR_OK);
  EXPECT_EQ(token.host.GetTokenInfo()->flags, 0x8040Du);
  ASSERT_EQ(token.host.SetPin(kUser, kUserPin, "1234"), CKR_OK);
  EXPECT_EQ(token.host.GetTokenInfo()->flags, 0x40Du);

  ASSERT_EQ(token.host.SetPin(kUser, "1234", "5678"), CKR_OK);
  // 0E is 14, the offset of the flag in 70FE. The log covers both changes, and only the first
  // writes the flag; the second has nothing to clear.
  EXPECT_THAT(token.TakeCommands(), testing::Contains(testing::StartsWith("00D6000E")).Times(1));

  ASSERT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
  ASSERT_EQ(token.host.InitPin(kUserPin), CKR_OK);
  EXPECT_EQ(token.host.GetTokenInfo()->flags, 0x8040Du);
}

// ---- A change that fails ----

const std::string kApplets[] = {kToApplicationDf, kToSecondApplet};
// Goes with kApplets by index: 0 is the main applet, 1 the second, which takes its commands under
// class 80.
const std::string kClasses[] = {"00", "80"};
constexpr std::string_view kNewPin = "13572468";

// What one applet shows of a role's PIN once the card is put back into the reader.
struct Held {
  uint16_t status;       // the answer to VERIFY without data, which tells the tries left
  std::string_view pin;  // whichever of the given ones it takes, or none
};

uint16_t StatusOf(softcard::Card& card, const Wire& command) {
  const Bytes answer = card.Exchange(Hex(command.substr(0, command.find(';'))));
  return static_cast<uint16_t>(answer[answer.size() - 2] << 8 | answer.back());
}

Held HeldBy(softcard::Card card, size_t applet, uint8_t userType,
            const std::vector<std::string_view>& pins) {
  // The card is a copy, so the guesses below spend no tries on the caller's. The reset forgets
  // verified PINs; otherwise VERIFY without data would answer 9000 and hide the count. That count
  // is read before the guesses, as each wrong one lowers it.
  card.Reset();
  const std::string verify = kClasses[applet] + "200" + (userType == kSo ? "081" : "083");
  StatusOf(card, kApplets[applet]);
  Held held{StatusOf(card, verify + "00"), {}};
  for (std::string_view pin : pins) {
    if (StatusOf(card, verify + WithPin(pin)) == 0x9000) return {held.status, pin};
  }
  return held;
}

uint8_t DefaultPinFlag(const softcard::Card& card) {
  return card.Content(InApplicationDf({0x70FE})).at(14);
}

// A token that tracks the default PIN and keeps a record of PIN changes.
softcard::Card PreparedCard(int capability) {
  TestToken token(FactoryCard({.capability = capability}));
  EXPECT_EQ(InitWithPolicy(token.host, "010303 00 0300 0300 0300 0300 0300 02"), CKR_OK);
  EXPECT_EQ(SetPolicy(token.host, kLenientPolicy), CKR_OK);
  token.card.Reset();
  return token.card;
}

// One PIN change to replay. The user type is the role whose PIN changes, so it is kUser for
// InitPIN although the officer makes the call.
struct PinCall {
  const char* name;
  bool init;  // InitPIN by the officer, else SetPIN
  uint8_t userType;
  std::string_view oldPin;  // for InitPIN the user PIN that the card has
  std::string_view newPin;
};

// Later tests pick rows 0, 1 and 2 by index, so new rows belong at the end.
const PinCall kPinCalls[] = {
    {"SetUserPin", false, kUser, kUserPin, kNewPin},
    {"SetUserPinToDefault", false, kUser, kNewPin, kUserPin},
    {"SetSoPin", false, kSo, kSoPin, kNewPin},
    {"InitPin", true, kUser, kUserPin, kNewPin},
    {"InitPinToDefault", true, kUser, kNewPin, kUserPin},
};

// The prepared card with the user PIN that the call starts from.
softcard::Card CardFor(const softcard::Card& prepared, const PinCall& call) {
  // The ToDefault rows start from kNewPin, which the prepared card lacks. Setting it here also
  // takes the default PIN flag down, so the replayed call is the one that has to raise it.
  if (call.oldPin != kNewPin) return prepared;
  TestToken token(prepared);
  EXPECT_EQ(token.host.SetPin(kUser, kUserPin, kNewPin), CKR_OK);
  token.card.Reset();
  return token.card;
}

CK_RV Call(TestToken& token, const PinCall& call) {
  return call.init ? token.host.InitPin(call.newPin)
                   : token.host.SetPin(call.userType, call.oldPin, call.newPin);
}

// With the officer logged in for InitPIN, and nothing sent yet.
void MakeReady(TestToken& token, const PinCall& call) {
  if (call.init) {
    EXPECT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
  }
  // Positions are counted from here, with the officer's login left out, so that exchange n of a
  // recorded run is exchange n of the next.
  token.reader.TakeLog();
}

struct Mishap {
  const char* name;
  std::function<void(sim::Reader&, size_t)> setUp;
  bool mayBeDone;  // the card may have done the work
};

const Mishap kPinMishaps[] = {
    {"CommandLost", [](sim::Reader& r, size_t n) { FailExchange(r, n, kFailures[0]); }, false},
    {"AnswerLost", [](sim::Reader& r, size_t n) { FailExchange(r, n, kFailures[1]); }, true},
    {"CardErrorAfterTheWork", [](sim::Reader& r, size_t n) { AnswerExchange(r, n, 0x6F00, true); },
     true},
    {"Refused", [](sim::Reader& r, size_t n) { AnswerExchange(r, n, 0x6982, false); }, false},
};
// These names are bound to positions in the array, so its order must stay as it is.
const Mishap& kCommandLost = kPinMishaps[0];
const Mishap& kAnswerLost = kPinMishaps[1];
const Mishap& kCardErrorAfterTheWork = kPinMishaps[2];
const Mishap& kRefused = kPinMishaps[3];

// Two mishaps, at exchanges `n` and `m`.
void SetUpBoth(sim::Reader& reader, const Mishap& first, size_t n, const Mishap& second, size_t m) {
  // A setUp installs hooks in the reader, and the second could replace those of the first, so they
  // are copied before it runs. The combined hooks call both for each exchange and join the losses
  // with a bitwise or, so a loss from either one counts. They are called without a check, and an
  // empty std::function throws, so the mishaps have to leave both hooks set.
  first.setUp(reader, n);
  const auto before = reader.before;
  const auto after = reader.after;
  second.setUp(reader, m);
  reader.before = [=, later = reader.before](size_t index, const sim::Exchange& exchange) {
    const uint32_t lost = before(index, exchange);
    return later(index, exchange) | lost;
  };
  reader.after = [=, later = reader.after](size_t index, sim::Exchange& exchange) {
    after(index, exchange);
    later(index, exchange);
  };
}

// The exchanges of a call with one mishap at exchange `n`, or none.
std::vector<sim::Exchange> LogOf(const softcard::Card& card, const PinCall& call,
                                 const Mishap* mishap = nullptr, size_t n = 0) {
  TestToken token(card);
  MakeReady(token, call);
  if (mishap != nullptr) mishap->setUp(token.reader, n);
  static_cast<void>(Call(token, call));
  return token.reader.TakeLog();
}

// Whichever exchange goes wrong, and however: a change reported as made is made on every applet,
// one reported as failed leaves the old PIN on every applet, and no try is spent. A change that the
// second applet may have made is found there, and reported as made. InitPIN has no old PIN to keep,
// and the officer's next call sets the PIN.
TEST(PinChange, IsMadeOnEveryAppletOrLeavesTheOldPin) {
  for (const int capability : {3, kNoSecondApplet}) {
    const softcard::Card initialised = PreparedCard(capability);
    const size_t applets = capability == kNoSecondApplet ? 1 : 2;
    for (const PinCall& call : kPinCalls) {
      SCOPED_TRACE(std::string(call.name) + (applets == 1 ? " without the second applet" : ""));
      const softcard::Card prepared = CardFor(initialised, call);
      const auto pinsOf = [&](uint8_t userType) {
        return std::vector<std::string_view>{userType == kSo ? kSoPin : kUserPin, kNewPin};
      };
      std::vector<std::array<Held, 2>> before(applets);
      for (size_t applet = 0; applet < applets; ++applet) {
        for (uint8_t userType : {kSo, kUser}) {
          before[applet][userType] = HeldBy(prepared, applet, userType, pinsOf(userType));
        }
      }

      TestToken undisturbed(prepared);
      MakeReady(undisturbed, call);
      ASSERT_EQ(Call(undisturbed, call), CKR_OK);
      // The clean run tells how many exchanges there are to disturb and where the first change,
      // 0024, stands. Each exchange is then replayed from a fresh copy of the card with each
      // mishap.
      const std::vector<std::string> conversation = undisturbed.TakeCommands();
      const auto changeAt = std::ranges::find_if(
          conversation, [](const std::string& command) { return command.starts_with("0024"); });

      for (size_t n = 0; n < conversation.size(); ++n) {
        for (const Mishap& mishap : kPinMishaps) {
          SCOPED_TRACE("exchange " + std::to_string(n) + ", " + conversation[n] + ", " +
                       mishap.name);
          TestToken token(prepared);
          MakeReady(token, call);
          mishap.setUp(token.reader, n);
          const CK_RV rv = Call(token, call);
          token.reader.before = nullptr;
          token.reader.after = nullptr;
          EXPECT_TRUE(rv == CKR_OK || rv == CKR_FUNCTION_FAILED) << rv;
          EXPECT_TRUE(token.card.MainAppletSelected());

          // Applies to SetPIN only. Once the second applet may have carried out the change, the
          // call has to find out that it did and report success, not take the change back.
          if (!call.init && mishap.mayBeDone && conversation[n].starts_with("8024")) {
            EXPECT_EQ(rv, CKR_OK) << "the second applet has the new PIN";
          }
          // For InitPIN the old PIN is certain only while no 0024 was reached; a fault at or after
          // it may leave either PIN until the officer tries again.
          const bool beforeTheChange = conversation.begin() + static_cast<ptrdiff_t>(n) < changeAt;
          for (size_t applet = 0; applet < applets; ++applet) {
            SCOPED_TRACE(applet == 0 ? "main applet" : "second applet");
            for (uint8_t userType : {kSo, kUser}) {
              const Held held = HeldBy(token.card, applet, userType, pinsOf(userType));
              EXPECT_EQ(held.status, before[applet][userType].status) << "a try is spent";
              if (userType != call.userType) {
                EXPECT_EQ(held.pin, before[applet][userType].pin);
              } else if (rv == CKR_OK) {
                EXPECT_EQ(held.pin, call.newPin);
              } else if (!call.init || beforeTheChange) {
                EXPECT_EQ(held.pin, call.oldPin);
              }
            }
          }
          // Two rules: the flag may be up only over the default PIN, and after a failed SetPIN it
          // must match exactly again, down over another PIN and up over the default.
          const std::string_view userPin = HeldBy(token.card, 0, kUser, {kUserPin, kNewPin}).pin;
          EXPECT_TRUE(DefaultPinFlag(token.card) == 0 || userPin == kUserPin)
              << "the flag calls another PIN the default";
          if (rv != CKR_OK && !call.init) {
            EXPECT_EQ(DefaultPinFlag(token.card), userPin == kUserPin);
          }

          // A failed InitPIN is repaired by repeating it: a new host on the reset card logs the
          // officer in and sets the PIN on each applet.
          if (call.init && rv != CKR_OK) {
            token.card.Reset();
            TestToken again(token.card);
            MakeReady(again, call);
            EXPECT_EQ(Call(again, call), CKR_OK);
            for (size_t applet = 0; applet < applets; ++applet) {
              EXPECT_EQ(HeldBy(again.card, applet, kUser, pinsOf(kUser)).pin, call.newPin);
            }
          }
        }
      }
    }
  }
}

// When the card refuses the old PIN back as well, the take-back goes no further, and only then do
// the applets hold different PINs.
TEST(PinChange, StopsWhereTheCardRefusesTheOldPinBack) {
  for (const uint8_t userType : {kUser, kSo}) {
    SCOPED_TRACE(userType == kSo ? "officer" : "user");
    const std::string_view oldPin = userType == kSo ? kSoPin : kUserPin;
    TestToken token(PreparedCard(3));
    const std::string reference = userType == kSo ? "81" : "83";
    // The change and the take-back are the same command, 002401 with the reference; only the old
    // PIN in its data tells the take-back apart.
    const auto isTakeBack = [&](const sim::Exchange& exchange) {
      const std::string command = HexOf(exchange.command);
      return command.starts_with("002401" + reference) &&
             command.find(HexOf(oldPin)) != std::string::npos;
    };
    softcard::Card untouched = token.card;
    // The hooks act out a refusal: the card is saved before it carries out the take-back and put
    // back afterwards, so its state agrees with the answer 6982. The error given to each 8020 is
    // what makes the take-back start.
    token.reader.before = [&](size_t, const sim::Exchange& exchange) {
      if (isTakeBack(exchange)) untouched = token.card;
      return 0u;
    };
    token.reader.after = [&](size_t, sim::Exchange& exchange) {
      if (HexOf(exchange.command).starts_with("8020")) exchange.status = 0x6F00;
      if (!isTakeBack(exchange)) return;
      token.card = untouched;
      exchange.status = 0x6982;
    };
    EXPECT_EQ(token.host.SetPin(userType, oldPin, kNewPin), CKR_FUNCTION_FAILED);
    const std::vector<std::string> commands = token.TakeCommands();
    EXPECT_TRUE(commands.back().starts_with("002401" + reference)) << "nothing after the refusal";
    EXPECT_EQ(HeldBy(token.card, 0, userType, {oldPin, kNewPin}).pin, kNewPin);
    EXPECT_EQ(HeldBy(token.card, 1, userType, {oldPin, kNewPin}).pin, oldPin);
  }
}

// A second applet that stale programs have blocked refuses the old PIN, so the change is taken
// back; only the officer's InitPIN unblocks it.
TEST(PinChange, ABlockedSecondAppletKeepsTheOldPinUntilInitPin) {
  TestToken token(PreparedCard(3));
  StatusOf(token.card, kToSecondApplet);
  // Three wrong PINs use up the limit of 3, hence 6983. The main applet has a counter of its own
  // and stays usable.
  for (int tries = 0; tries < 3; ++tries) StatusOf(token.card, "80200083" + WithPin("wrong"));
  token.card.Reset();
  ASSERT_EQ(HeldBy(token.card, 1, kUser, {}).status, 0x6983);
  EXPECT_EQ(token.host.SetPin(kUser, kUserPin, kNewPin), CKR_FUNCTION_FAILED);
  EXPECT_EQ(HeldBy(token.card, 0, kUser, {kUserPin, kNewPin}).pin, kUserPin);
  EXPECT_EQ(token.host.SetPin(kUser, kUserPin, kNewPin), CKR_FUNCTION_FAILED);

  ASSERT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
  EXPECT_EQ(token.host.InitPin(kNewPin), CKR_OK);
  EXPECT_EQ(HeldBy(token.card, 0, kUser, {kUserPin, kNewPin}).pin, kNewPin);
  EXPECT_EQ(HeldBy(token.card, 1, kUser, {kUserPin, kNewPin}).pin, kNewPin);
}

// A second applet whose answer to the change is lost is asked which PIN it holds, while a wrong
// answer would still leave a try, and the old PIN gives that try back. Only where it cannot be
// asked, or the question is lost too, may the applets differ.
TEST(PinChange, AsksTheSecondAppletWhichPinItHoldsWhenItsAnswerIsLost) {
  // The answer 63C1 says that one try is left. A wrong guess would then block the PIN, so the host
  // must not ask with one and has to report failure.
  const Mishap lastTry{
      "LastTry", [](sim::Reader& r, size_t n) { AnswerExchange(r, n, 0x63C1, false); }, false};
  // REF, NEW and OLD in the later command are filled in for each call below. A negative number of
  // verifies skips the check of the commands.
  const struct {
    const char* name;
    const Mishap& change;  // at the second applet's change
    const char* later;     // the start of a command after it that goes wrong too, or none
    const Mishap* laterMishap;
    CK_RV rv;
    bool secondHasNew;
    uint16_t triesSpent;  // on the second applet
    int verifies;         // the PINs that it is asked with, where the commands are checked
  } cases[] = {
      {"AnswerLost", kAnswerLost, nullptr, nullptr, CKR_OK, true, 0, 1},
      {"CardErrorAfterTheWork", kCardErrorAfterTheWork, nullptr, nullptr, CKR_OK, true, 0, 1},
      {"CommandLost", kCommandLost, nullptr, nullptr, CKR_FUNCTION_FAILED, false, 0, 2},
      {"OneTryLeft", kCardErrorAfterTheWork, "8020 00 REF 00", &lastTry, CKR_FUNCTION_FAILED, true,
       0, 0},
      {"CountLost", kAnswerLost, "8020 00 REF 00", &kCommandLost, CKR_OK, true, 0, -1},
      {"SelectionLost", kAnswerLost, "00A40400 08", &kCommandLost, CKR_FUNCTION_FAILED, true, 0,
       -1},
      {"QuestionLost", kAnswerLost, "8020 00 REF 08 NEW", &kCommandLost, CKR_FUNCTION_FAILED, true,
       0, -1},
      {"TryBackLost", kCommandLost, "8020 00 REF 08 OLD", &kCommandLost, CKR_FUNCTION_FAILED, false,
       1, -1},
  };
  const softcard::Card prepared = PreparedCard(3);
  for (const PinCall& call : {kPinCalls[0], kPinCalls[2]}) {
    const std::string reference = call.userType == kSo ? "81" : "83";
    const std::vector<std::string_view> pins = {call.oldPin, kNewPin};
    const Held before = HeldBy(prepared, 1, call.userType, pins);
    const size_t change = FindCommand(LogOf(prepared, call), {"8024"});
    for (const auto& row : cases) {
      SCOPED_TRACE(std::string(call.name) + ", " + row.name);
      TestToken token(prepared);
      MakeReady(token, call);
      if (row.later == nullptr) {
        row.change.setUp(token.reader, change);
      } else {
        std::string later = row.later;
        for (const auto& [name, value] :
             {std::pair{"REF", reference}, {"NEW", HexOf(kNewPin)}, {"OLD", HexOf(call.oldPin)}}) {
          if (const size_t at = later.find(name); at != std::string::npos) {
            later.replace(at, 3, value);
          }
        }
        // The later command exists only because of the first mishap, so its place is looked up in
        // a run that has that mishap and not in the clean one.
        const size_t at = FindCommand(LogOf(prepared, call, &row.change, change), {"8024", later});
        SetUpBoth(token.reader, row.change, change, *row.laterMishap, at);
      }
      EXPECT_EQ(Call(token, call), row.rv);
      token.reader.before = nullptr;
      token.reader.after = nullptr;
      const std::vector<sim::Exchange> log = token.reader.TakeLog();
      EXPECT_TRUE(token.card.MainAppletSelected());

      EXPECT_EQ(HeldBy(token.card, 0, call.userType, pins).pin,
                row.rv == CKR_OK ? kNewPin : call.oldPin);
      const Held second = HeldBy(token.card, 1, call.userType, pins);
      EXPECT_EQ(second.pin, row.secondHasNew ? kNewPin : call.oldPin);
      // The status carries the count in its last digit, so one try spent is a difference of 1:
      // 63C3 becomes 63C2.
      EXPECT_EQ(second.status, static_cast<uint16_t>(before.status - row.triesSpent));
      if (row.verifies < 0) continue;
      // What the lost answer adds, up to the way back to the main applet.
      const auto from = log.begin() + static_cast<ptrdiff_t>(change) + 1;
      const auto to =
          log.begin() + static_cast<ptrdiff_t>(FindCommand(log, {"8024", "00A4040005"}));
      // The count is asked first. If the new PIN is then refused, a try is gone, and the
      // successful VERIFY with the old one restores it. So AnswerLost needs one question,
      // CommandLost two and OneTryLeft none.
      Wire added = kToSecondApplet + "802000" + reference + " 00;";
      if (row.verifies > 0) added += "802000" + reference + WithPin(kNewPin);
      if (row.verifies > 1) added += "802000" + reference + WithPin(call.oldPin);
      EXPECT_TRUE(SentExactly({from, to}, added));
    }
  }
}

// The flag goes down before a PIN other than the default is set back, so that a fault in the
// take-back after the one that started it never leaves the flag calling another PIN the default.
TEST(PinChange, ASecondFaultLeavesTheFlagOnlyOverTheDefaultPin) {
  const softcard::Card initialised = PreparedCard(3);
  for (const PinCall& call : {kPinCalls[0], kPinCalls[1]}) {
    SCOPED_TRACE(call.name);
    const softcard::Card prepared = CardFor(initialised, call);
    // The second applet refuses the change, and the old PIN goes back.
    const size_t change = FindCommand(LogOf(prepared, call), {"8024"});
    // A run with only the refusal shows which exchanges make up the take-back; a second fault is
    // then set at each one after the change. In kPinCalls[1] the old PIN is not the default, so
    // the flag must be down before that PIN returns.
    const std::vector<sim::Exchange> takeBack = LogOf(prepared, call, &kRefused, change);
    for (size_t m = change + 1; m < takeBack.size(); ++m) {
      for (const Mishap& mishap : kPinMishaps) {
        SCOPED_TRACE("exchange " + std::to_string(m) + ", " + HexOf(takeBack[m].command) + ", " +
                     mishap.name);
        TestToken token(prepared);
        MakeReady(token, call);
        SetUpBoth(token.reader, kRefused, change, mishap, m);
        EXPECT_EQ(Call(token, call), CKR_FUNCTION_FAILED);
        token.reader.before = nullptr;
        token.reader.after = nullptr;
        const std::string_view userPin = HeldBy(token.card, 0, kUser, {kUserPin, kNewPin}).pin;
        EXPECT_TRUE(DefaultPinFlag(token.card) == 0 || userPin == kUserPin)
            << "the flag calls another PIN the default";
      }
    }
  }
}

// The record's write may reach the card although its answer is lost. The program that changed the
// PIN then follows the card's count and goes on, as after a write that was answered.
TEST(PinChange, ItsProgramFollowsAChangeRecordThatReachedTheCard) {
  const softcard::Card prepared = PreparedCard(3);
  const auto counter = [](const softcard::Card& card, uint8_t userType) {
    return card.Content(InApplicationDf({0x3002})).at(userType == kSo ? 4 : 3);
  };
  for (const PinCall& call : {kPinCalls[0], kPinCalls[2]}) {
    for (const char* piece : {"00D60000", "00D600FF"}) {
      for (const Mishap& mishap : kPinMishaps) {
        SCOPED_TRACE(std::string(call.name) + ", " + piece + ", " + mishap.name);
        TestToken token(prepared);
        ASSERT_EQ(token.host.Login(call.userType, call.oldPin), CKR_OK);
        token.reader.TakeLog();
        // The dry run starts from the card as it is after the login, so its positions hold for the
        // real run. The search goes past the selection of 3002 because 70FE is also written with
        // 00D60000.
        TestToken dry(token.card);
        ASSERT_EQ(Call(dry, call), CKR_OK);
        const size_t at =
            FindCommand(dry.reader.TakeLog(), {"8024", "00A40800 06 8F01 7F01 3002", piece});

        mishap.setUp(token.reader, at);
        EXPECT_EQ(Call(token, call), CKR_OK);
        token.reader.before = nullptr;
        token.reader.after = nullptr;
        // The counter lies in the first 255 bytes. A fault in the second piece comes after they
        // were written, so the counter has gone up whatever the mishap; in the first piece it
        // depends on whether the card did the work. The bool adds 1 or 0.
        const bool reached = mishap.mayBeDone || std::string_view(piece) == "00D600FF";
        EXPECT_EQ(counter(token.card, call.userType), counter(prepared, call.userType) + reached);
        EXPECT_EQ(ProtectedCall(token.host), CKR_OK);
      }
    }
  }
}

TEST(PinPolicy, IsStoredAndReadBack) {
  TestToken token(InitialisedCard());
  // Eighteen bytes, where the rules take 17. The file stores them all, 12 in hex, but reading asks
  // for 11, so the last byte does not come back, and the rest of the buffer is set to zero over
  // the AB.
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
  // The change record is made anew together with the policy: its counters start from 0 and both
  // change times are set.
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
  // Change time 1 is long past, so a limit of 3C, 60 seconds, is exceeded; times of 0 or in the
  // future give no warning. 80000 warns the user and 800000 the officer, together 880000. Flag 8
  // turns the user's warning into a refusal, and flag 4 makes the user's old PIN count as expired
  // even with a limit of 0.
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
    // Only a refused login ends with these commands. For the others Sent must be false, as the
    // questions for the tries and the VERIFY follow.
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
