/*
 * Checks what the dialog does on either platform, through the desktop's mouse, keyboard and
 * pixels: traces of the PIN in memory, the choice of fingers, the look of the PIN field, the
 * window's place and the unloading of the library.
 */
#include "bio/dialog_fixture.h"
#include "host/module.h"

namespace tolven::test {
namespace {

using Dialog = DialogFixture;

TEST_F(Dialog, TheTypedPinLeavesNoTraceInMemory) {
  // The allocator itself overwrites the start of what is freed.
  StartLogin();
  // The part searched for begins after nine other characters, so the overwritten start cannot hide
  // a copy that was left behind.
  user.Type("12345678-the-secret\n");
  EXPECT_EQ(Finish().rv, CKR_PIN_INCORRECT);
  EXPECT_FALSE(MemoryHoldsWide("the-secret"));
}

TEST_F(Dialog, OnlyEnrolledFingersCanBeChosenByMouseOrKeyboard) {
  Enrol(kLeftRing, MakeFingerprint(4));
  Enrol(kRightThumb, MakeFingerprint(6));
  StartLogin();
  // The left thumb is not enrolled, so the click chooses nothing and Next finds no finger.
  user.Click(kLeftThumb);
  user.Click(kNext);
  user.AwaitText(kFingerName, "Палец не выбран");

  // Tab passes over fingers that are not enrolled: one Tab reaches the left ring finger, two the
  // right thumb. Three forward and two back come to one, the ring finger again.
  for (const auto& [keys, name] :
       {std::pair{"Tab Return", "Безымянный палец левой руки"},
        {"Tab Tab space", "Большой палец правой руки"},
        {"Tab Tab Tab shift+Tab shift+Tab Return", "Безымянный палец левой руки"}}) {
    user.Click(kBack);
    user.AwaitText(kStatus, kChooseFinger);
    user.Press(keys);
    user.AwaitText(kStatus, kUseScanner);
    EXPECT_EQ(user.TextOf(kFingerName), name);
  }
  user.Press("Escape");
  EXPECT_EQ(Finish().rv, CKR_FUNCTION_CANCELED);
}

TEST_F(Dialog, EveryCharacterOfThePinLooksTheSame) {
  StartLogin();
  // The first pixel stays 0 until the field's background is painted; an earlier picture would be a
  // useless reference.
  Await("the first paint", [&] { return user.PixelsOf(kPinEdit).front() != 0; });
  const Bytes empty = user.PixelsOf(kPinEdit);
  user.Type("1");
  Await("a dot", [&] { return user.PixelsOf(kPinEdit) != empty; });
  const Bytes dot = user.PixelsOf(kPinEdit);
  user.Press("BackSpace");
  Await("no dot", [&] { return user.PixelsOf(kPinEdit) == empty; });
  user.Type("W");
  Await("the same dot", [&] { return user.PixelsOf(kPinEdit) == dot; });
  EXPECT_EQ(user.TextOf(kPinEdit), "");
  Exit();
}

TEST_F(Dialog, OpensInTheMiddleAndIsDraggedByItsBackground) {
  scanners.aetDevices = 0;
  StartEnrolment();
  EXPECT_EQ(user.PlaceOf(Desktop::kDialog), (Place{112, 84, 800, 600}));
  user.Drag(200, 120, 150, 160);
  // The pointer moves by -50 and +40, so the corner goes from 112, 84 to 62, 124.
  Await("the move", [&] { return user.PlaceOf(Desktop::kDialog) == Place{62, 124, 800, 600}; });
  user.Click(kLeftThumb);
  user.AwaitText(kStatus, "Ошибка сканера");
  EXPECT_FALSE(user.Shows(kPinEdit) || user.Shows(kNext));
  EXPECT_EQ(Exit().rv, CKR_OK);
}

// A copy of the library, since the tests' own stays loaded.
TEST_F(Dialog, TheLibraryCanBeUnloadedAfterwards) {
  const std::filesystem::path copy = user.temporaryDirectory() / "copy.module";
  std::filesystem::copy_file(TOLVEN_LIBRARY, copy);
  for (int round = 0; round < 3; ++round) {
    // The module lives until the end of the round, after Exit has seen the call return.
    const sim::Module module(copy);
    StartLogin(module.slots());
    user.Type("1");
    EXPECT_EQ(Exit().rv, CKR_FUNCTION_CANCELED);
  }
}

}  // namespace
}  // namespace tolven::test
