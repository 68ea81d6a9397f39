/*
 * Draws the controls onto the window's canvas and answers whether a point lies on one. The state
 * comes in from outside with each call, so a control keeps only its skin, its text and its two
 * flags. Every position is in window coordinates, and a draw paints over what was there before.
 */
#include "platform/posix/controls.h"

namespace tolven::TolvenBioGui {

bool Control::Contains(Point point) const {
  const Point inside = point - area.corner;
  // The right and bottom edges are outside: a control at x 10 that is 100 wide holds 10 to 109.
  return inside.x >= 0 && inside.x < area.size.width && inside.y >= 0 &&
         inside.y < area.size.height;
}

void Label::Draw(Canvas& canvas, ButtonState) const {
  canvas.DrawText(text_, area, skin_.font, skin_.colour, skin_.alignment);
}

void ButtonWithHoverCursor::Draw(Canvas& canvas, ButtonState state) const {
  // The pictures for the states lie side by side. On a button 80 wide, a state of value 2 shifts
  // the list 160 to the left.
  const Point inList = {static_cast<int>(state) * area.size.width, 0};
  canvas.DrawPicturePart({skin_.imageList, area.corner - inList}, area);
}

// Above the button where there is room, and always inside the window.
void ButtonWithHoverCursor::DrawTooltip(Canvas& canvas) const {
  constexpr Font kFont = {"Arial", 13};
  constexpr Colour kPaper = {242, 245, 250};
  constexpr Colour kInk = {18, 25, 35};
  constexpr int kMargin = 5;
  if (*skin_.tooltip == '\0') return;

  const Size size = {canvas.TextWidth(skin_.tooltip, kFont) + 4 * kMargin,
                     kFont.height + 2 * kMargin};
  const int centred = area.corner.x + (area.size.width - size.width) / 2;
  const int above = area.corner.y - kMargin - size.height;
  const int below = area.corner.y + area.size.height + kMargin;
  // The left margin is applied last, so a tooltip wider than the window still starts at 5.
  const Point corner = {
      std::max(kMargin, std::min(centred, canvas.size().width - size.width - kMargin)),
      above >= 0 ? above : below};
  canvas.Fill(kPaper, {corner, size});
  canvas.DrawText(skin_.tooltip, {corner + Point{0, kMargin}, size}, kFont, kInk,
                  Alignment::kCentre);
}

void SkinnedEdit::Draw(Canvas& canvas, ButtonState state) const {
  constexpr char kDot[] = "●";
  const bool focus = state == ButtonState::kFocus;
  const ResourceId frame = focus ? skin_.focusFrame : skin_.frame;
  canvas.DrawPicture({enabled ? frame : skin_.disabledFrame, skin_.frameCorner});
  canvas.FillWithPattern(enabled ? skin_.brush : skin_.disabledBrush, area);

  const int step = canvas.TextWidth(kDot, skin_.font) + 1;
  Point caret = area.corner + Point{1, 0};
  // A dot is drawn only if the caret still fits behind it. In an area 100 wide with a step of 9,
  // ten dots fit and the caret ends at 91; further characters are kept but not shown.
  for (size_t i = 0; i < text_.size() && Contains(caret + Point{step, 0}); ++i) {
    canvas.DrawText(kDot, {caret, area.size}, skin_.font, skin_.colour, Alignment::kLeft);
    caret.x += step;
  }
  if (focus) canvas.Fill(skin_.colour, {caret, {1, area.size.height}});
}

void SkinnedEdit::Type(wchar_t character) {
  if (maxLength_ == 0 || text_.size() < maxLength_) text_.push_back(character);
}

void SkinnedEdit::EraseLast() {
  if (!text_.empty()) text_.pop_back();
}

}  // namespace tolven::TolvenBioGui
