// The skins of a dialog's child controls. Windows sends what concerns their looks to the dialog,
// which reflects it back to them; they in turn hand it the keys that they have no use for.
#pragma once

#include "platform/windows/backdrop.h"

namespace tolven::TolvenBioGui {

// Enter, Escape and Tab, whose characters have the codes of their keys.
constexpr bool IsDialogKey(WPARAM key) {
  return key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB;
}

// Subclasses a control of the dialog template for as long as it lives.
class Control {
 public:
  // Puts the control in its place, and last in the order of Tab.
  Control(HWND dialog, ControlId id, Area area);
  Control(const Control&) = delete;
  virtual ~Control();

  HWND window() const { return window_; }

  // Answers WM_CTLCOLOREDIT and WM_CTLCOLORSTATIC. Null leaves the colours to the system.
  virtual HBRUSH PrepareColours(HDC) const { return nullptr; }
  virtual void Draw(const DRAWITEMSTRUCT&) const {}
  // What the control adds to the dialog's background.
  virtual void DrawSurroundings(Backdrop&) const {}

 protected:
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  void UseFont(Font font);

  const HWND dialog_;
  const HWND window_;

 private:
  static LRESULT CALLBACK Procedure(HWND, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR self);

  OwnedHandle<HFONT> font_;
};

class Label : public Control {
 public:
  Label(HWND dialog, const LabelSkin& skin);

  HBRUSH PrepareColours(HDC context) const override;

 private:
  Colour colour_;
};

class ButtonWithHoverCursor : public Control {
 public:
  ButtonWithHoverCursor(HWND dialog, const ButtonSkin& skin);

  void Draw(const DRAWITEMSTRUCT& item) const override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept override;

 private:
  OwnedHandle<HIMAGELIST> pictures_;
};

// Has the focus while the mouse is over it.
class HoverButtonWithHoverCursor : public ButtonWithHoverCursor {
 public:
  using ButtonWithHoverCursor::ButtonWithHoverCursor;

 private:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept override;

  bool hovered_ = false;
};

// Shows a dot for each character, and overwrites them when it goes.
class SkinnedEdit : public Control {
 public:
  SkinnedEdit(HWND dialog, const EditSkin& skin, size_t maxLength);
  ~SkinnedEdit() override;

  HBRUSH PrepareColours(HDC context) const override;
  void DrawSurroundings(Backdrop& backdrop) const override;

 private:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept override;

  EditSkin skin_;
  OwnedHandle<HBRUSH> brush_;
  OwnedHandle<HBRUSH> disabledBrush_;
};

}  // namespace tolven::TolvenBioGui
