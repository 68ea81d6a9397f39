// The controls of a window, which X11 does not have of its own.
#pragma once

#include "platform/posix/canvas.h"

namespace tolven::TolvenBioGui {

// What all controls share. The window owns them through this type, hence the virtual destructor.
struct Control {
  Control(ControlId controlId, Area place) : id(controlId), area(place) {}
  virtual ~Control() = default;

  virtual void Draw(Canvas& canvas, ButtonState state) const = 0;
  // Decides about the mouse as well as the keyboard: a control that says no here is not found
  // under the pointer.
  virtual bool TakesFocus() const { return visible && enabled; }
  bool Contains(Point point) const;

  const ControlId id;
  // Fixed for life, because the X11 child window made for the control gets the same area only
  // once.
  const Area area;
  bool visible = true;
  bool enabled = true;
};

class Label : public Control {
 public:
  explicit Label(const LabelSkin& skin) : Control(skin.id, skin.area), skin_(skin) {}

  void Draw(Canvas& canvas, ButtonState state) const override;
  // So a press on a label counts as a press on the bare window.
  bool TakesFocus() const override { return false; }
  void SetText(const std::string& text) { text_ = text; }

 private:
  LabelSkin skin_;
  std::string text_;
};

class ButtonWithHoverCursor : public Control {
 public:
  explicit ButtonWithHoverCursor(const ButtonSkin& skin)
      : Control(skin.id, skin.area), skin_(skin) {}

  void Draw(Canvas& canvas, ButtonState state) const override;
  void DrawTooltip(Canvas& canvas) const;
  // Such a button takes the focus when the mouse comes over it and gives it up when the mouse
  // leaves.
  bool FocusFollowsMouse() const { return skin_.hover; }

 private:
  ButtonSkin skin_;
};

// Shows a dot for each character, and is edited at its end.
class SkinnedEdit : public Control {
 public:
  SkinnedEdit(const EditSkin& skin, size_t maxLength)
      : Control(skin.id, skin.area), skin_(skin), maxLength_(maxLength) {}

  void Draw(Canvas& canvas, ButtonState state) const override;
  void Type(wchar_t character);
  void EraseLast();
  const SecureText& text() const { return text_; }

 private:
  EditSkin skin_;
  // Counted in characters; 0 means no limit.
  size_t maxLength_;
  SecureText text_;
};

}  // namespace tolven::TolvenBioGui
