/*
 * Checks what an enrolment leaves on the card, in the session and on the screen, including when
 * commands are refused or the login has gone stale. The tests scan through the fixture, then look
 * at the log of commands, the simulated card's files and a later login. Hooks on the reader stand
 * between the two: `before` can fail a command and `after` can change its response. In these tests
 * a finger's file is 0x1000 plus its number, so the left thumb, finger 1, has 0x1001.
 */
#include "bio/dialog_fixture.h"
#include "support/known_answers.h"
#include "support/wire.h"
#include "token/token_steps.h"

namespace tolven::test {
namespace {

using Enrolment = DialogFixture;
using testing::_;
using testing::Contains;

constexpr char kWriteError[] = "Ошибка записи шаблона";

// Fails every command that begins so.
auto Losing(Bytes start) {
  return [start](size_t, const sim::Exchange& exchange) -> uint32_t {
    // The mismatch reaches the end of `start` just when the whole prefix agrees. A command shorter
    // than the prefix stops earlier and goes through.
    return std::ranges::mismatch(start, exchange.command).in1 == start.end();
  };
}

TEST_F(Enrolment, MakesTheFingerFileOnceAndJournalsEachWrite) {
  // Drops the commands of the fixture's setup, so the counts below cover this dialog alone.
  token.TakeCommands();
  StartEnrolment();
  // This print is turned down before any write, so the three scans make two writes.
  Scan(kRightLittle, MakeFingerprint(1, 15), "Ошибка, мало признаков, выберите палец снова");
  Scan(kRightLittle, MakeFingerprint(1));
  Scan(kRightLittle, MakeFingerprint(2, 90));
  const Outcome outcome = Exit();
  EXPECT_EQ(outcome.rv, CKR_OK);
  EXPECT_EQ(outcome.kind, kCredentialNone);
  EXPECT_EQ(outcome.credential, Bytes());

  const std::vector<std::string> commands = token.TakeCommands();
  // The file ID in this command is 100A, that of finger 10. The second write finds the file in
  // place and must not create it again.
  EXPECT_THAT(commands, Contains("00E000002B62298201118302100A8608FFFF1200121212FF8A0105"
                                 "A513850131860208008701AA89010A90040008FFFF")
                            .Times(1));
  EXPECT_THAT(commands, Contains("002C03AA").Times(2));
  const auto credentialChanged = testing::ElementsAre(_, _, _, _, 3, 0);
  EXPECT_THAT(token.card.Records({0x8F01, 0x0008}), Contains(credentialChanged).Times(2));
  EXPECT_GT(token.reader.KeepAlives(), 0u);
  // The login takes the second print, so the later write has replaced the first.
  EXPECT_EQ(LogInWith(kRightLittle, MakeFingerprint(2)).rv, CKR_OK);
}

TEST_F(Enrolment, RenewsTheCredentialOnlyForTheSessionsOwnFinger) {
  Enrol(kLeftThumb, MakeFingerprint(1));
  ASSERT_EQ(LogInWith(kLeftThumb, MakeFingerprint(1)).rv, CKR_OK);

  // The session logged in with the left thumb. Writing another finger does not touch that
  // credential, so none is handed out.
  StartEnrolment();
  Scan(kLeftRing, MakeFingerprint(4));
  EXPECT_EQ(Exit().credential, Bytes());

  StartEnrolment();
  Scan(kLeftThumb, MakeFingerprint(1, 45));
  Scan(kLeftThumb, MakeFingerprint(1, 50));
  // Both scans replace the session's own finger, and the outcome carries the later print, the one
  // the card now holds.
  const Outcome outcome = Exit();
  EXPECT_EQ(outcome.kind, kCredentialFinger);
  EXPECT_EQ(outcome.credential, FingerCredential(1, MakeFingerprint(1, 50)));
}

TEST_F(Enrolment, ShowsARefusedWriteAndLeavesNoEmptyFile) {
  Enrol(kLeftThumb, MakeFingerprint(1));
  // In the first two rows the ring finger is new, so a refused creation or a refused write must
  // leave no file. In the third the thumb was enrolled before, and its file stays. In the fourth
  // the file is already written when the second applet refuses, and it stays too.
  const struct {
    Bytes lost;
    int button;
    uint16_t file;
    bool exists;
  } cases[] = {
      {{0x00, 0xE0}, kLeftRing, 0x1004, false},
      {{0x00, 0x24}, kLeftRing, 0x1004, false},
      {{0x00, 0x24}, kLeftThumb, 0x1001, true},
      {{0x80, 0x20}, kLeftRing, 0x1004, true},  // the login to the second applet
  };
  // The order of the rows matters: the last one leaves the ring finger's file behind, which would
  // spoil the rows that expect none.
  for (const auto& [lost, button, file, exists] : cases) {
    token.reader.before = Losing(lost);
    StartEnrolment();
    Scan(button, MakeFingerprint(4, 20), kWriteError);
    EXPECT_EQ(Exit().rv, CKR_OK);
    EXPECT_EQ(token.card.Exists(InApplicationDf({file})), exists);
    // Whatever failed, the dialog must hand the card back with the main applet selected, since
    // later commands address it.
    EXPECT_TRUE(token.card.MainAppletSelected());
  }
}

// A refusal says nothing of the finger's file: it is neither made again nor taken for a new one
// that the failed write must remove.
TEST_F(Enrolment, ARefusedSelectionKeepsTheEnrolledFinger) {
  Enrol(kLeftThumb, MakeFingerprint(1));
  // The selection of 1001 is answered with 6982, security status not satisfied, which is different
  // from a file that is not found.
  Falsify(token, "00A4090002 1001", [](sim::Exchange& exchange) {
    exchange.response.clear();
    exchange.status = 0x6982;
  });
  StartEnrolment();
  Scan(kLeftThumb, MakeFingerprint(2), kWriteError);
  EXPECT_EQ(Exit().rv, CKR_OK);
  // Takes the false answer away, so the login below can select the file.
  token.reader.after = nullptr;
  EXPECT_TRUE(token.card.Exists(InApplicationDf({0x1001})));
  EXPECT_EQ(LogInWith(kLeftThumb, MakeFingerprint(1)).rv, CKR_OK);
}

TEST_F(Enrolment, ASessionThatDoesNotOutliveTheWriteClosesTheDialog) {
  Enrol(kLeftThumb, MakeFingerprint(1));
  ASSERT_EQ(LogInWith(kLeftThumb, MakeFingerprint(1)).rv, CKR_OK);
  host.session.alwaysVerify = 1;

  StartEnrolment();
  // Scan would wait for a status and click Back, but here the dialog goes away by itself.
  user.Click(kLeftThumb);
  scanners.Touch(MakeFingerprint(2));
  EXPECT_EQ(Finish().rv, CKR_SESSION_HANDLE_INVALID);
  EXPECT_FALSE(user.Shows(Desktop::kDialog));
}

// Another program has changed the PIN, and the card has the new one verified.
TEST_F(Enrolment, AStaleLoginEndsTheDialogAtTheSecondApplet) {
  const std::string stalePin = MakeLoginStale(host);
  token.TakeCommands();
  StartEnrolment();
  user.Click(kLeftThumb);
  scanners.Touch(MakeFingerprint(2));
  EXPECT_EQ(Finish().rv, CKR_SESSION_HANDLE_INVALID);
  EXPECT_FALSE(user.Shows(Desktop::kDialog));
  // One presentation of the old PIN is allowed; repeating it would use up more of the PIN's tries.
  EXPECT_THAT(token.TakeCommands(), Contains(testing::HasSubstr(stalePin)).Times(1));
}

// Each finger has three tries, so that stale programs could block it.
class StaleFingers : public DialogFixture {
 protected:
  StaleFingers() : DialogFixture(3) {}

  // What the card shows for the finger, asked of a copy of it.
  std::string Status(uint8_t finger) const {
    // Selecting the second applet on the real card would change its state for the commands that
    // follow.
    softcard::Card copy = token.card;
    copy.Exchange(Hex("00A40800 04 8F01 7F01"));
    // A VERIFY without data asks for the tries left and uses none. Finger 1 is asked for as
    // reference A1.
    return HexOf(copy.Exchange(Bytes{0x00, 0x20, 0x00, static_cast<uint8_t>(0xA0 + finger)}));
  }
};

// The programs that logged in with the old print present it on their own after a reset.
TEST_F(StaleFingers, LeaveThePersonTheLastTryOfAFingerThatIsEnrolledAgain) {
  const sim::KeyPair pair =
      *host.GenerateKeyPair(CKM_GOSTR3410_KEY_PAIR_GEN,
                            {{CKA_CLASS, CKO_PUBLIC_KEY}, {CKA_TOKEN, true}, {CKA_VERIFY, true}},
                            {{CKA_CLASS, CKO_PRIVATE_KEY}, {CKA_TOKEN, true}, {CKA_SIGN, true}});
  Enrol(kLeftThumb, MakeFingerprint(1));
  const Outcome login = LogInWith(kLeftThumb, MakeFingerprint(1));
  ASSERT_EQ(login.rv, CKR_OK);
  std::vector<std::unique_ptr<sim::Host>> stale;
  for (int program = 0; program < 3; ++program) {
    // Every host shares the reader and holds the login's old print, like a program still open
    // during the new enrolment.
    stale.push_back(std::make_unique<sim::Host>(Slots(), token.reader));
    stale.back()->UseCredential(login.kind, login.credential);
  }
  Enrol(kLeftThumb, MakeFingerprint(2));

  token.card.Reset();
  for (const auto& program : stale) {
    EXPECT_EQ(program->Sign(CKM_GOSTR3410, pair.privateKey, Bytes(32, 7)).rv, 0xB3u);
  }
  // 63C1 means one try is left. Three programs with a stale print could have used all three;
  // together they may cost two at most.
  EXPECT_EQ(Status(1), "63C1");
  EXPECT_EQ(LogInWith(kLeftThumb, MakeFingerprint(2)).rv, CKR_OK);
  EXPECT_EQ(host.Sign(CKM_GOSTR3410, pair.privateKey, Bytes(32, 7)).rv, CKR_OK);
}

TEST_F(Enrolment, ALateTemplateBelongsToTheFingerThatItsCaptureBeganWith) {
  scanners.cancelsToMiss = 5;
  scanners.deliveredOnCancel = MakeFingerprint(1);
  StartEnrolment();
  user.Click(kLeftThumb);
  // Going back before the capture has begun would leave no late template to deliver.
  AwaitScannerCalls("ABSEnroll");
  user.Click(kBack);
  user.Click(kRightThumb);
  AwaitScannerCalls("ABSEnroll", 2);
  EXPECT_EQ(Exit().rv, CKR_OK);
  // The print arrives after the right thumb was chosen, yet it must land in the left thumb's file
  // and not in 0x1006.
  EXPECT_TRUE(token.card.Exists(InApplicationDf({0x1001})));
  EXPECT_FALSE(token.card.Exists(InApplicationDf({0x1006})));
}

TEST_F(Enrolment, IsForTheUserAlone) {
  ASSERT_EQ(host.Login(kUserTypeSecurityOfficer, kSoPin), CKR_OK);
  // Neither the security officer nor a session without a login may enrol, and the call returns
  // without anyone touching the dialog.
  StartEnrolment();
  EXPECT_EQ(Finish().rv, CKR_USER_NOT_LOGGED_IN);
  ASSERT_EQ(host.Logout(), CKR_OK);
  StartEnrolment();
  EXPECT_EQ(Finish().rv, CKR_USER_NOT_LOGGED_IN);
}

}  // namespace
}  // namespace tolven::test
