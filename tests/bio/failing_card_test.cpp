// The two slots with a dialog, while each of their exchanges fails in turn.
#include <atomic>

#include "bio/dialog_fixture.h"
#include "support/failures.h"
#include "support/known_answers.h"

namespace tolven::test {
namespace {

class FailingCard : public DialogFixture, public testing::WithParamInterface<Failure> {
 protected:
  FailingCard() { Enrol(kLeftThumb, MakeFingerprint(1)); }

  // Starts each run from the card as it is now, and ends with the first that never gets as far as
  // the failure.
  void WhicheverExchangeFails(const std::function<void()>& run) {
    const softcard::Card original = token.card;
    for (size_t n = 0; !HasFailure(); ++n) {
      SCOPED_TRACE("exchange " + std::to_string(n));
      token.card = original;
      token.card.Reset();
      host.UseCredential(kCredentialPin, Text(kUserPin));
      std::filesystem::remove(LastFingerFile());
      token.reader.TakeLog();
      FailExchange(token.reader, n, GetParam());
      run();
      if (exchanges_ <= n) break;
    }
  }

  // Lays a finger on the scanner, unless the call fails before it shows its dialog.
  Outcome Touch(int button, const Bytes& print) {
    Await("the dialog", [&] { return HasReturned() || user.Shows(button); });
    if (!HasReturned()) {
      user.Click(button);
      touched = true;
      scanners.Touch(print);
    }
    const Outcome outcome = Finish();
    exchanges_ = token.reader.TakeLog().size();
    token.reader.before = nullptr;
    token.reader.after = nullptr;
    EXPECT_FALSE(user.Shows(Desktop::kDialog));
    EXPECT_TRUE(GetParam().forGood || token.card.MainAppletSelected());
    return outcome;
  }

  bool OpensToken(uint8_t finger) {
    token.card.Reset();
    host.UseCredential(kCredentialFinger, FingerCredential(finger, MakeFingerprint(finger)));
    return host.slots.purgeSessionKeys(&host.context, &host.session) == CKR_OK;
  }

  std::atomic<bool> touched = false;

 private:
  size_t exchanges_ = 0;
};

// A failure before the card's work shows nothing that one after it does not.
INSTANTIATE_TEST_SUITE_P(, FailingCard, testing::Values(kFailures[1], kFailures[3]),
                         testing::PrintToStringParamName());

TEST_P(FailingCard, EnrolmentKeepsTheOtherFingerAndLeavesNoEmptyFile) {
  WhicheverExchangeFails([&] {
    // The user closes the dialog as soon as the card is being written to.
    token.reader.before = [&, fail = token.reader.before](auto... call) {
      if (touched.exchange(false)) user.Click(kExit);
      return fail(call...);
    };
    StartEnrolment();
    const CK_RV rv = Touch(kRightThumb, MakeFingerprint(6)).rv;
    EXPECT_TRUE(rv == CKR_OK || rv == CKR_FUNCTION_FAILED) << rv;
    EXPECT_TRUE(OpensToken(1) && token.card.SecondAppletHasFinger(1));
    EXPECT_TRUE(GetParam().forGood || !token.card.Exists(InApplicationDf({0x1006})) ||
                OpensToken(6));
  });
}

TEST_P(FailingCard, LoginSucceedsOnlyWithAVerifiedFinger) {
  const Bytes credential = FingerCredential(1, MakeFingerprint(1));
  WhicheverExchangeFails([&] {
    Start([&](auto... outputs) {
      return host.slots.loginWithFingerprint(&host.context, host.profile(), nullptr, nullptr,
                                             kUserTypeUser, outputs...);
    });
    const Outcome outcome = Touch(kLeftThumb, MakeFingerprint(1));
    EXPECT_EQ(outcome.credential, outcome.rv == CKR_OK ? credential : Bytes());
    token.card.Exchange(Hex("00 A4 08 00 04 8F01 7F01"));
    const Bytes status = token.card.Exchange(Hex("00 20 00 A1 00"));
    EXPECT_TRUE(outcome.rv == CKR_FUNCTION_FAILED || (outcome.rv == CKR_OK && status[0] == 0x90));
    EXPECT_TRUE(OpensToken(1));
  });
}

}  // namespace
}  // namespace tolven::test
