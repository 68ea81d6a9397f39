/*
 * Checks login, logout, the PIN try count and the way an open session authenticates itself again.
 * Login reads the rules and the change record, asks for the tries left, verifies the PIN and then
 * moves failures from journal 0007 to 0008; the tests fix that order and break it at single
 * points. The session tests go through ProtectedCall, which presents the stored credential when
 * the card needs it and refuses a session whose PIN was changed in another context.
 */
#include "token_steps.h"

namespace tolven::test {
namespace {

// VERIFY without data spends no try; its answer tells how many are left for the officer (81) and
// the user (83).
const Wire kProbe =
    "00A40800 04 8F01 0001; 00200081 00;" + kToApplicationDf + Select("0002") + "00200083 00;";
const Wire kToAuthenticationJournal = "00A40800 04 8F01 0007;";

Wire ForEachFinger(const std::string& start) {
  Wire commands;
  for (char digit : std::string_view("123456789A")) commands += start + digit + ';';
  return commands;
}

// Spends one of a PIN's tries as another application would.
void GuessElsewhere(softcard::Card& card, const std::string& reference) {
  // Talks to the card directly, so the reader's log does not show it. The eight zero bytes are a
  // wrong PIN, and one try is gone.
  card.Exchange(Hex("00A40800 04 8F01 7F01"));
  card.Exchange(Hex("002000" + reference + "08 0000000000000000"));
}

TEST(Login, SendsExactlyTheseCommands) {
  TestToken token(InitialisedCard());
  const Wire start = kToPolicy + kToChanges + kProbe + ForEachFinger("00A40900 02 100") +
                     kToApplicationDf + "00200081";
  EXPECT_EQ(token.host.Login(kSo, "1234"), 0xA0u);
  EXPECT_TRUE(Sent(token, start + WithPin("1234") + Journal("0007", "06")));

  // A good login moves the failures: record 1 of 0007 stays, record 2 with its event 06 is
  // appended to 0008, and only then does 000C0205 erase 0007 from record 2 on. A loss in between
  // can leave an event twice but cannot drop it.
  EXPECT_EQ(token.host.Login(kSo, kSoPin), CKR_OK);
  EXPECT_TRUE(Sent(token, start + WithPin(kSoPin) + kToTokenDf + Select("0007") +
                              "00B20104 06; 00B20204 06;" + kToAuthenticationJournal +
                              "00B20204 06; 00B20304 06;" + Select("0008") + AppendEvent("06") +
                              Select("0007") + "000C0205;"));

  // No PIN can be this long, so the host reports a wrong one by itself and no try is spent.
  EXPECT_EQ(token.host.Login(kUser, Times(101, "1")), 0xA0u);
  EXPECT_TRUE(Sent(token, kToPolicy + kToChanges));
}

TEST(Login, TriesSpentElsewhereAreJournalled) {
  TestToken token(InitialisedCard());
  GuessElsewhere(token.card, "81");
  GuessElsewhere(token.card, "83");
  EXPECT_EQ(token.host.Login(kUser, kUserPin), CKR_OK);
  EXPECT_EQ(Events(token, 8), Hex("02 46 45"));
}

TEST(Login, ATryLimitAboveWhatTheCardShowsIsNoSpentTry) {
  TestToken token(FactoryCard());
  // 0x14 is 20 tries, but the status 63CX has one hex digit for the count and shows 15 at most.
  // The difference of five must not be journalled as tries spent elsewhere.
  ASSERT_EQ(InitWithPolicy(token.host, "01 03 14"), CKR_OK);
  EXPECT_EQ(token.host.Login(kUser, kUserPin), CKR_OK);
  EXPECT_EQ(Events(token, 8), Hex("02"));
}

TEST(Login, AJournalThatCannotBeMovedIsKeptAndStopsNobody) {
  TestToken token(InitialisedCard());
  ASSERT_EQ(token.host.Login(kUser, "1234"), 0xA0u);
  Falsify(token, "00E2", [](sim::Exchange& exchange) { exchange.status = 0x6581; });
  EXPECT_EQ(token.host.Login(kUser, kUserPin), CKR_OK);
  EXPECT_EQ(Events(token, 7), Hex("01 05"));
}

TEST(Login, ALostVerificationIsNoWrongPin) {
  TestToken token(InitialisedCard());
  // The 08 in the prefix spares the earlier question for the tries, 00200083 00. With the answer
  // lost the host cannot know the outcome, so it journals no event 05.
  Falsify(token, "00200083 08", [](sim::Exchange& exchange) { exchange.result = 7; });
  EXPECT_EQ(token.host.Login(kUser, kUserPin), 6u);
  EXPECT_EQ(Events(token, 7), Hex("01"));
}

TEST(Login, AProfileMustBeWhole) {
  TestToken token(InitialisedCard());
  token.host.profileBytes.pop_back();
  EXPECT_EQ(token.host.Login(kUser, kUserPin), 7u);
  EXPECT_EQ(token.host.SetPin(kUser, kUserPin, "1234"), 7u);
  EXPECT_TRUE(Sent(token, ""));
}

TEST(Logout, ResetsTheSessionsReferenceOrAll) {
  UserToken token;
  sim::Host& host = token.host;
  const Wire select = "!" + kToApplicationDf;
  const auto logOut = [&](uint8_t alwaysVerify) {
    host.session.alwaysVerify = alwaysVerify;
    return host.slots.logout(&host.context, &host.session);
  };
  EXPECT_EQ(logOut(0), CKR_OK);
  EXPECT_TRUE(Sent(token, ""));
  EXPECT_EQ(logOut(1), CKR_OK);
  EXPECT_TRUE(Sent(token, select + "0020FF83;"));
  // The first byte of this credential names the finger: 03 resets reference A3 in place of 83.
  host.UseCredential(kCredentialFinger, Hex("03 ABCD"));
  EXPECT_EQ(logOut(1), CKR_OK);
  EXPECT_TRUE(Sent(token, select + "0020FFA3;"));

  EXPECT_EQ(host.Logout(), CKR_OK);
  EXPECT_TRUE(Sent(token, select + "0020FF83; 0020FF81;" + ForEachFinger("0020FFA")));
  Falsify(token, "0020FF81", [](sim::Exchange& exchange) { exchange.result = 1; });
  EXPECT_EQ(host.Logout(), 6u);
  EXPECT_TRUE(Sent(token, select + "0020FF83; 0020FF81;"));
}

TEST(PinTries, AVerifiedPinReportsItsLimit) {
  UserToken token;
  GuessElsewhere(token.card, "81");
  uint8_t tries = 0;
  const auto ask = [&](uint8_t userType) {
    return token.host.slots.getPinTriesLeft(&token.host.context, nullptr, nullptr, userType,
                                            &tries);
  };
  // A verified PIN answers the question with success and no count, so the limit is taken from file
  // 0002. The officer's PIN is not verified and shows 9 after the guess above.
  EXPECT_EQ(ask(kUser), CKR_OK);
  EXPECT_EQ(tries, 3);
  EXPECT_TRUE(Sent(token, kToTokenDf + kToApplicationDf + Select("0002") + "00200083 00;"));
  EXPECT_EQ(ask(kSo), CKR_OK);
  EXPECT_EQ(tries, 9);
  EXPECT_EQ(ask(2), 6u);
  EXPECT_TRUE(Sent(token, kToTokenDf + Select("0001") + "00200081 00;"));
}

TEST(Session, TheCredentialIsPresentedAgainOnlyWhenNeeded) {
  UserToken token;
  const auto sends = [&](const Wire& authentication) {
    EXPECT_EQ(ProtectedCall(token.host), CKR_OK);
    return Sent(token, kToTokenDf + kToApplicationDf + kToChanges + authentication + kToTokenDf +
                           Select("0101") + "00D60000 01 AB;");
  };
  const Wire ask = "00200083 00;";
  const Wire verify = "00200083" + WithPin(kUserPin);
  EXPECT_TRUE(sends(ask));
  // After a reset the card has forgotten the PIN, so the question is answered with a count and the
  // stored PIN follows.
  token.card.Reset();
  EXPECT_TRUE(sends(ask + verify));
  token.host.UseCredential(kCredentialPin, Text(kUserPin));
  // The count comes first, even where the card has the PIN verified, and then the PIN file tells
  // how many tries a verified PIN has.
  token.host.session.alwaysVerify = 1;
  EXPECT_TRUE(sends(ask + "00A40800 06 8F01 7F01 0002;" + kToApplicationDf + verify));
  token.host.UseCredential(kCredentialNone, {});
  EXPECT_TRUE(sends(""));
}

TEST(Session, ACredentialThatTheCardRefusesEndsIt) {
  TestToken token(InitialisedCard());
  token.host.UseCredential(kCredentialPin, Text("1234"));
  EXPECT_EQ(ProtectedCall(token.host), 0xB3u);
  token.reader.TakeLog();
  // The refusal is remembered. Were the PIN sent again each time, these three calls alone would
  // use up three tries.
  for (int again = 0; again < 3; ++again) EXPECT_EQ(ProtectedCall(token.host), 0xB3u);
  EXPECT_THAT(token.TakeCommands(), testing::IsEmpty());

  TestToken unusable(InitialisedCard());
  unusable.host.UseCredential(kCredentialPin, Text("1234"));
  unusable.host.session.pinLength = 5000;
  EXPECT_EQ(ProtectedCall(unusable.host), 6u);
}

TEST(Session, APinChangeEndsThatRolesSessionsInOtherContexts) {
  UserToken token;
  ASSERT_EQ(SetPolicy(token.host, kLenientPolicy), CKR_OK);
  sim::Host other(Slots(), token.reader);
  sim::Host officer(Slots(), token.reader);
  ASSERT_EQ(other.Login(kUser, kUserPin), CKR_OK);
  ASSERT_EQ(officer.Login(kSo, kSoPin), CKR_OK);

  // The context that makes the change follows it, and the officer's session is untouched; only the
  // user session in the other context ends.
  ASSERT_EQ(token.host.SetPin(kUser, kUserPin, "1234"), CKR_OK);
  EXPECT_EQ(ProtectedCall(token.host), CKR_OK);
  EXPECT_EQ(ProtectedCall(officer), CKR_OK);
  EXPECT_EQ(ProtectedCall(other), 0xB3u);
  ASSERT_EQ(other.Login(kUser, "1234"), CKR_OK);
  EXPECT_EQ(ProtectedCall(other), CKR_OK);

  // The officer's PIN is no concern of a user's session, even in the context that changed it.
  // Twice, so that the officer's counter does not equal the user's by chance.
  ASSERT_EQ(token.host.SetPin(kSo, kSoPin, "5678"), CKR_OK);
  ASSERT_EQ(token.host.SetPin(kSo, "5678", kSoPin), CKR_OK);
  EXPECT_EQ(ProtectedCall(token.host), CKR_OK);
  EXPECT_EQ(ProtectedCall(other), CKR_OK);
  EXPECT_EQ(ProtectedCall(officer), 0xB3u);

  // A new policy starts the counters again, and only the context that set it follows. A refused
  // context stays refused until it logs in again, whatever its host says.
  ASSERT_EQ(SetPolicy(token.host, kLenientPolicy), CKR_OK);
  EXPECT_EQ(ProtectedCall(token.host), CKR_OK);
  EXPECT_EQ(ProtectedCall(other), 0xB3u);
  other.context.hostLoggedIn = 0;
  EXPECT_EQ(ProtectedCall(other), 0xB3u);
  ASSERT_EQ(other.Login(kUser, "1234"), CKR_OK);
  EXPECT_EQ(ProtectedCall(other), CKR_OK);
}

}  // namespace
}  // namespace tolven::test
