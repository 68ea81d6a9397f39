#include "platform/windows/resources.h"

#include "base/errors.h"
#include "base/utf8.h"

// The linker's name for the start of the binary that this code is part of.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace tolven {

HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

OwnedHandle<HICON> LoadSquareIcon(ResourceId id, int side) {
  const HANDLE icon = LoadImageW(ThisModule(), MAKEINTRESOURCEW(id), IMAGE_ICON, side, side, 0);
  return Own(static_cast<HICON>(icon), DestroyIcon);
}

OwnedHandle<HBRUSH> LoadPatternBrush(ResourceId bitmap) {
  const auto pattern = Own(LoadBitmapW(ThisModule(), MAKEINTRESOURCEW(bitmap)), DeleteObject);
  return Own(CreatePatternBrush(pattern.get()), DeleteObject);
}

OwnedHandle<HIMAGELIST> LoadImageList(ResourceId bitmap, int widthOfEach) {
  // Without a DIB section the list would keep only sixteen colours.
  return Own(ImageList_LoadImageW(ThisModule(), MAKEINTRESOURCEW(bitmap), widthOfEach, 0, CLR_NONE,
                                  IMAGE_BITMAP, LR_CREATEDIBSECTION),
             ImageList_Destroy);
}

OwnedHandle<HFONT> MakeFont(Font font) {
  LOGFONTW description{};
  description.lfHeight = -font.height;  // of the characters, not of the line
  description.lfWeight = FW_NORMAL;
  description.lfCharSet = DEFAULT_CHARSET;
  Wide(font.family).copy(description.lfFaceName, LF_FACESIZE - 1);
  return Own(CreateFontIndirectW(&description), DeleteObject);
}

std::wstring Wide(std::string_view text) {
  const std::u16string units = Required(Utf8ToUtf16(TextBytes(text)));
  return {units.begin(), units.end()};
}

}  // namespace tolven
