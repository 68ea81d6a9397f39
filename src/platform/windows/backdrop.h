// What lies behind a window's controls: pictures that GDI+ lays over each other out of sight.
#pragma once

#include "platform/windows/resources.h"

namespace tolven {

class Backdrop {
 public:
  explicit Backdrop(Size size);
  Backdrop(const Backdrop&) = delete;
  ~Backdrop();

  // A PNG or a bitmap. One that is missing is left out.
  void Add(PlacedPicture picture);
  void CopyTo(HDC target) const;

 private:
  Size size_;
  OwnedHandle<HBITMAP> pixels_;
  OwnedHandle<HDC> surface_;  // goes first, since it holds the pixels
  ULONG_PTR gdiPlus_ = 0;
};

}  // namespace tolven
