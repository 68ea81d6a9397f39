#include "bio/dialog_fixture.h"

namespace tolven::test {
namespace {

using X11Dialog = DialogFixture;

TEST_F(X11Dialog, ADisplayThatIsLostOrMissingOnlyFailsTheCall) {
  StartEnrolment();
  user.Click(kLeftThumb);
  AwaitScannerCalls("ABSEnroll");
  user.Crash();
  EXPECT_EQ(Finish().rv, CKR_FUNCTION_FAILED);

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
