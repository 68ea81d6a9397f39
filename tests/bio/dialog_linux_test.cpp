/*
 * Checks the dialog on an X11 display: what a call returns when the display dies or is absent, and
 * which characters and lengths of PIN the keyboard can enter.
 */
#include "bio/dialog_fixture.h"

namespace tolven::test {
namespace {

using X11Dialog = DialogFixture;

TEST_F(X11Dialog, ADisplayThatIsLostOrMissingOnlyFailsTheCall) {
  Enrol(kLeftThumb, MakeFingerprint(1));
  ASSERT_EQ(LogInWith(kLeftThumb, MakeFingerprint(1)).rv, CKR_OK);
  StartEnrolment();
  Scan(kLeftThumb, MakeFingerprint(1, 50));  // renews the session's credential
  user.Click(kLeftThumb);
  // Enrol and Scan above made one capture apiece, so the third belongs to the dialog that is about
  // to lose its display.
  AwaitScannerCalls("ABSEnroll", 3);
  user.Crash();
  const Outcome lost = Finish();
  EXPECT_EQ(lost.rv, CKR_FUNCTION_FAILED);
  EXPECT_EQ(lost.kind, kCredentialNone);
  EXPECT_EQ(lost.credential, Bytes());

  unsetenv("DISPLAY");
  StartEnrolment();
  EXPECT_EQ(Finish().rv, CKR_FUNCTION_FAILED);
  StartLogin();
  EXPECT_EQ(Finish().rv, CKR_FUNCTION_FAILED);
}

TEST_F(X11Dialog, TakesAPinInAnyLayoutUpToTheLongest) {
  setenv("LC_ALL", "C.UTF-8", true);
  user.UseKeyboardLayouts("us,ru");
  const std::string longest(100, '7');
  std::string current(kUserPin);
  // Of the 102 characters typed in the second row, the closing 89 exceeds the 100 that fit and is
  // dropped.
  for (const auto& [pin, typed] :
       {std::pair<std::string, std::string>{"Ключ Key!", "Ключ Key!"}, {longest, longest + "89"}}) {
    ASSERT_EQ(host.SetPin(kUserTypeUser, std::exchange(current, pin), pin), CKR_OK);
    StartLogin();
    user.Type(typed + "\n");
    EXPECT_EQ(Finish().credential, Text(pin));
  }
  unsetenv("LC_ALL");
}

}  // namespace
}  // namespace tolven::test
