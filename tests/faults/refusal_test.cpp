// Programs share the card's verified state, and what that opens is for each program's own login: a
// stale login spends at most one try of its PIN on each applet, and no login opens nothing private.
#include "faults/trial.h"
#include "support/wire.h"

namespace tolven::test {
namespace {

// The commands that carry the PIN, on either applet.
size_t Presentations(const std::vector<sim::Exchange>& log, const std::string& pin,
                     std::string_view verify) {
  return std::ranges::count_if(log, [&](const sim::Exchange& exchange) {
    const std::string command = HexOf(exchange.command);
    return command.starts_with(verify) && command.find(pin) != std::string::npos;
  });
}

// What a slot that must read a record to learn whether the session matters may send.
testing::AssertionResult ReadsNothingButRecords(const std::vector<sim::Exchange>& log) {
  std::vector<std::string> commands;
  for (const sim::Exchange& exchange : log) commands.push_back(HexOf(exchange.command));
  const auto isRead = [](const std::string& command) { return command.starts_with("00B2"); };
  const bool onlyReads = std::ranges::all_of(commands, [&](const std::string& command) {
    return command.starts_with("00A4") || isRead(command);
  });
  if (onlyReads && (commands.empty() || isRead(commands.back()))) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << testing::PrintToString(commands);
}

TEST_P(EachScenario, SpendsAStaleLoginsTriesOnlyOnce) {
  const Scenario& scenario = GetParam();
  if (scenario.userType > kUserTypeUser) {
    GTEST_SKIP() << "nobody is logged in";
  }
  // The card keeps the right PIN verified for the other program.
  Stage stage(scenario.setting, scenario.userType);
  const std::string stalePin = MakeLoginStale(stage.host);

  const Output first = scenario.play(stage);
  const auto firstLog = stage.reader.TakeLog();
  const size_t refusals =
      Presentations(firstLog, stalePin, "002000") + Presentations(firstLog, stalePin, "802000");
  EXPECT_LE(Presentations(firstLog, stalePin, "002000"), 1u);
  EXPECT_LE(Presentations(firstLog, stalePin, "802000"), 1u);
  if (refusals != 0) {
    EXPECT_EQ(first.rv, CKR_SESSION_HANDLE_INVALID);
  }

  const Output second = scenario.play(stage);
  const auto secondLog = stage.reader.TakeLog();
  if (refusals != 0) {
    EXPECT_EQ(second.rv, CKR_SESSION_HANDLE_INVALID);
    // Describing an object reads its record to learn whether the object is private.
    if (std::string_view(scenario.name).starts_with("Describe")) {
      EXPECT_TRUE(ReadsNothingButRecords(secondLog));
    } else {
      EXPECT_THAT(secondLog, testing::IsEmpty());
    }
  }
  EXPECT_EQ(Presentations(secondLog, stalePin, "002000"), 0u);
  EXPECT_EQ(Presentations(secondLog, stalePin, "802000"), 0u);
}

TEST(OtherPrograms, OpenNothingPrivateToASessionWithoutLogin) {
  Stage stage(Setting::kFull, kUserTypeUser);
  sim::Host stranger(Slots(), stage.reader);
  EXPECT_EQ(stranger.Sign(CKM_GOSTR3410, kContainerKey.object, Bytes(32, 7)).rv,
            CKR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(stage.host.Sign(CKM_GOSTR3410, kContainerKey.object, Bytes(32, 7)).rv, CKR_OK);

  const auto listed = [](sim::Host& host, const ObjectHandle& object) {
    return host.GetObjectAttributes(object)->attributes.Find(CKA_VALUE).has_value();
  };
  EXPECT_FALSE(listed(stranger, stage.the.letter));
  EXPECT_TRUE(listed(stage.host, stage.the.letter));
  EXPECT_TRUE(listed(stranger, stage.the.note));

  const ObjectHandle secret = *stage.host.CreateObject(
      Certificate(Root().Issue(*Request(stage.host, stage.the.halfToken.publicKey)))
          .With({{CKA_ID, "half"}, {CKA_PRIVATE, true}}));
  EXPECT_EQ(VerifyChain(stranger, secret, {stage.the.root}), CKR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(VerifyChain(stage.host, secret, {stage.the.root}), CKR_OK);

  EXPECT_EQ(
      stranger.GenerateKeyPair(CKM_GOSTR3410_KEY_PAIR_GEN, PublicHalf("new"), PrivateHalf("new"))
          .rv,
      CKR_USER_NOT_LOGGED_IN);
}

TEST(OtherPrograms, OpenNothingPrivateToARefusedSession) {
  Stage stage(Setting::kFull, kUserTypeUser);
  sim::Host stale(Slots(), stage.reader);
  ASSERT_EQ(stale.Login(kUserTypeUser, kUserPin), CKR_OK);
  MakeLoginStale(stale);
  ASSERT_EQ(stale.Sign(CKM_GOSTR3410, kContainerKey.object, Bytes(32, 7)).rv, CKR_OK);
  ASSERT_EQ(stale
                .DeriveKey(AgreementWith(stage.the.point), stage.the.agreeing.privateKey,
                           NewSecretKey().With({{CKA_TOKEN, false}}))
                .rv,
            CKR_SESSION_HANDLE_INVALID);

  EXPECT_EQ(stale.GetObjectAttributes(stage.the.letter).rv, CKR_SESSION_HANDLE_INVALID);
  EXPECT_TRUE(stale.GetObjectAttributes(stage.the.note)->attributes.Find(CKA_VALUE));
}

}  // namespace
}  // namespace tolven::test
