// The window's picture in memory. Cairo draws it and never talks to the display.
#pragma once

#include <map>

#include "platform/posix/pictures.h"

namespace tolven {

class Canvas {
 public:
  // `depth` is that of the screen; one without direct colours fails the call.
  Canvas(Size size, int depth);

  void DrawPicture(PlacedPicture picture);
  // Shows only what falls into `area`.
  void DrawPicturePart(PlacedPicture picture, Area area);
  void FillWithPattern(ResourceId pattern, Area area);
  void Fill(Colour colour, Area area);

  // Breaks lines between words.
  void DrawText(const std::string& text, Area area, Font font, Colour colour, Alignment alignment);
  int TextWidth(const std::string& text, Font font);

  Size size() const { return size_; }
  // The rows as the display wants them.
  ByteView Pixels();

 private:
  bool UsePicture(PlacedPicture picture);
  void UseColour(Colour colour);
  void FillArea(Area area);
  std::vector<std::string> BreakIntoLines(const std::string& text, Font font, int width);

  Size size_;
  Surface surface_;
  Owned<cairo_t, cairo_destroy> cairo_;
  std::map<ResourceId, Surface> pictures_;
};

}  // namespace tolven
