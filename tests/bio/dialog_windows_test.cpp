/*
 * Checks what is particular to the Windows dialog: its independence from a window of the calling
 * thread, the cursor and tooltip of a finger button, and a PIN in the ANSI code page.
 */
#include "bio/desktop_windows.h"
#include "bio/dialog_fixture.h"
// After windows.h, which it needs.
#include <commctrl.h>

namespace tolven::test {
namespace {

using WindowsDialog = DialogFixture;

TEST_F(WindowsDialog, DoesNotWaitForTheWindowOfTheCallingThread) {
  std::atomic<HWND> hostWindow = nullptr;
  // The first command of the slot runs on its thread, which takes the window with it when it ends.
  const DWORD testThread = GetCurrentThreadId();
  // The hook runs on whichever thread talks to the card. The thread check keeps the test's own
  // exchanges from creating the window, and the null check keeps it to one window.
  token.reader.before = [&](size_t, const sim::Exchange&) -> uint32_t {
    if (GetCurrentThreadId() != testThread && hostWindow == nullptr) {
      hostWindow = CreateWindowW(L"Static", L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900,
                                 700, nullptr, nullptr, nullptr, nullptr);
      SetForegroundWindow(hostWindow);
    }
    // Zero lets the exchange go on as usual.
    return 0;
  };
  StartLogin();
  user.Type(std::string(kUserPin));
  EXPECT_TRUE(IsWindowVisible(hostWindow));
  user.Click(kNext);
  EXPECT_EQ(Finish().rv, CKR_OK);
}

TEST_F(WindowsDialog, AButtonShowsTheHandAndItsTooltip) {
  StartEnrolment();
  EXPECT_EQ(user.PlaceOf(kRightIndex), (Place{523, 155, 51, 51}));
  PointAt(kRightIndex);
  Await("the hand", [] {
    CURSORINFO cursor{};
    cursor.cbSize = sizeof cursor;
    return GetCursorInfo(&cursor) && cursor.hCursor == LoadCursorW(nullptr, IDC_HAND);
  });

  const HWND tooltip = FindWindowW(TOOLTIPS_CLASSW, nullptr);
  Await("the tooltip", [&] { return IsWindowVisible(tooltip); });
  wchar_t text[80] = {};
  GetWindowTextW(tooltip, text, std::size(text));
  EXPECT_STREQ(text, L"Указательный палец правой руки");
  Exit();
}

TEST_F(WindowsDialog, TakesAPinInTheAnsiCodePageUpToTheLongest) {
  const std::string digits(98, '7');
  // The PIN is 100 bytes: one for é in the code page, one for the space and 98 digits. The é typed
  // below is UTF-8 in the source and has to arrive as the single byte E9.
  const std::string pin = "\xE9 " + digits;
  ASSERT_EQ(host.SetPin(kUserTypeUser, kUserPin, pin), CKR_OK);
  StartLogin();
  user.Type("é ");
  PointAt(kExit);  // which takes the focus
  // The digits must reach the PIN although a button has the focus, and the final 89 is beyond the
  // 100 that fit.
  user.Type(digits + "89\n");
  EXPECT_EQ(Finish().credential, Text(pin));
}

}  // namespace
}  // namespace tolven::test
