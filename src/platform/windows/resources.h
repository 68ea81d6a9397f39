// The module's own resources, and fonts, as Windows objects. One that is missing comes as null.
#pragma once

#include "platform/window.h"
#include "platform/windows/handles.h"
// After windows.h, which it needs.
#include <commctrl.h>

namespace tolven {

HINSTANCE ThisModule();

OwnedHandle<HICON> LoadSquareIcon(ResourceId id, int side);
OwnedHandle<HBRUSH> LoadPatternBrush(ResourceId bitmap);
OwnedHandle<HIMAGELIST> LoadImageList(ResourceId bitmap, int widthOfEach);
OwnedHandle<HFONT> MakeFont(Font font);

// A text of the module's own, from UTF-8.
std::wstring Wide(std::string_view text);

constexpr COLORREF ToColorRef(Colour colour) { return RGB(colour.red, colour.green, colour.blue); }

}  // namespace tolven
