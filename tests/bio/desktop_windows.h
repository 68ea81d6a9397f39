// What only the tests of the Windows dialog ask of the desktop.
#pragma once

#include <windows.h>

namespace tolven::test {

// Waits until the control, or the dialog, is on the screen.
HWND AwaitShown(int control);
void PointAt(int control);

}  // namespace tolven::test
