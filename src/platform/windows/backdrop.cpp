#include "platform/windows/backdrop.h"

#include <shlwapi.h>
// After the COM interfaces, which it needs.
#include <gdiplus.h>

#include "base/errors.h"

namespace tolven {
namespace {

// Null unless the resource is a PNG.
OwnedHandle<IStream*> OpenPng(ResourceId id) {
  const HRSRC resource = FindResourceW(ThisModule(), MAKEINTRESOURCEW(id), L"PNG");
  if (resource == nullptr) return nullptr;
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(ThisModule(), resource)));
  return Own(SHCreateMemStream(bytes, SizeofResource(ThisModule(), resource)),
             [](IStream* stream) { stream->Release(); });
}

// The size is given, or GDI+ would scale the picture by the resolution that its file names.
void Draw(HDC surface, Gdiplus::Bitmap picture, Point corner) {
  Gdiplus::Graphics(surface).DrawImage(&picture, corner.x, corner.y,
                                       static_cast<int>(picture.GetWidth()),
                                       static_cast<int>(picture.GetHeight()));
}

}  // namespace

Backdrop::Backdrop(Size size) : size_(size) {
  const auto screen = Own(GetDC(nullptr), [](HDC context) { ReleaseDC(nullptr, context); });
  pixels_ = Own(CreateCompatibleBitmap(screen.get(), size.width, size.height), DeleteObject);
  surface_ = Own(CreateCompatibleDC(screen.get()), DeleteDC);
  Require(pixels_ && surface_);
  SelectObject(surface_.get(), pixels_.get());

  const Gdiplus::GdiplusStartupInput defaults;
  Require(Gdiplus::GdiplusStartup(&gdiPlus_, &defaults, nullptr) == Gdiplus::Ok);
}

Backdrop::~Backdrop() { Gdiplus::GdiplusShutdown(gdiPlus_); }

void Backdrop::Add(PlacedPicture picture) {
  if (const OwnedHandle<IStream*> png = OpenPng(picture.id)) {
    Draw(surface_.get(), Gdiplus::Bitmap(png.get()), picture.corner);
  } else {
    Draw(surface_.get(), {ThisModule(), MAKEINTRESOURCEW(picture.id)}, picture.corner);
  }
}

void Backdrop::CopyTo(HDC target) const {
  BitBlt(target, 0, 0, size_.width, size_.height, surface_.get(), 0, 0, SRCCOPY);
}

}  // namespace tolven
