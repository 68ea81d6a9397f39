#include "platform/windows/controls.h"

#include <windowsx.h>

#include "base/errors.h"

namespace tolven::TolvenBioGui {
namespace {

constexpr UINT_PTR kSubclassId = 0;

LONG StyleOf(Alignment alignment) {
  if (alignment == Alignment::kLeft) return SS_LEFT;
  return alignment == Alignment::kCentre ? SS_CENTER : SS_RIGHT;
}

ButtonState StateOf(const DRAWITEMSTRUCT& item) {
  if (item.itemState & ODS_DISABLED) return ButtonState::kDisabled;
  if (item.itemState & ODS_SELECTED) return ButtonState::kPushed;
  return item.itemState & ODS_FOCUS ? ButtonState::kFocus : ButtonState::kNormal;
}

void UseTransparentText(HDC context, Colour colour) {
  SetTextColor(context, ToColorRef(colour));
  SetBkMode(context, TRANSPARENT);
}

}  // namespace

Control::Control(HWND dialog, ControlId id, Area area)
    : dialog_(dialog), window_(GetDlgItem(dialog, id)) {
  Require(SetWindowSubclass(window_, Procedure, kSubclassId, reinterpret_cast<DWORD_PTR>(this)));
  SetWindowPos(window_, HWND_BOTTOM, area.corner.x, area.corner.y, area.size.width,
               area.size.height, SWP_NOACTIVATE);
}

Control::~Control() { RemoveWindowSubclass(window_, Procedure, kSubclassId); }

LRESULT Control::Procedure(HWND, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR self) {
  return reinterpret_cast<Control*>(self)->OnMessage(message, wParam, lParam);
}

LRESULT Control::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
  if ((message == WM_KEYDOWN || message == WM_CHAR) && IsDialogKey(wParam)) {
    return SendMessageW(dialog_, message, wParam, lParam);
  }
  return DefSubclassProc(window_, message, wParam, lParam);
}

void Control::UseFont(Font font) {
  font_ = MakeFont(font);
  SetWindowFont(window_, font_.get(), /*redraw=*/FALSE);
}

Label::Label(HWND dialog, const LabelSkin& skin)
    : Control(dialog, skin.id, skin.area), colour_(skin.colour) {
  UseFont(skin.font);
  SetWindowLongW(window_, GWL_STYLE, GetWindowLongW(window_, GWL_STYLE) | StyleOf(skin.alignment));
}

HBRUSH Label::PrepareColours(HDC context) const {
  UseTransparentText(context, colour_);
  return GetStockBrush(NULL_BRUSH);
}

ButtonWithHoverCursor::ButtonWithHoverCursor(HWND dialog, const ButtonSkin& skin)
    : Control(dialog, skin.id, skin.area),
      pictures_(LoadImageList(skin.imageList, skin.area.size.width)) {}

void ButtonWithHoverCursor::Draw(const DRAWITEMSTRUCT& item) const {
  ImageList_Draw(pictures_.get(), static_cast<int>(StateOf(item)), item.hDC, 0, 0, ILD_NORMAL);
}

LRESULT ButtonWithHoverCursor::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return TRUE;
    case WM_ERASEBKGND:
      return TRUE;  // The picture covers it all.
    case WM_LBUTTONDBLCLK:
      // An owner-drawn button would not take the second of two quick clicks for a click.
      return Control::OnMessage(WM_LBUTTONDOWN, wParam, lParam);
    case WM_CHAR:
      if (wParam != L' ') return SendMessageW(dialog_, message, wParam, lParam);
  }
  return Control::OnMessage(message, wParam, lParam);
}

LRESULT HoverButtonWithHoverCursor::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  // Taking the focus would also bring the dialog in front of whatever the user has turned to.
  if (message == WM_MOUSEMOVE && !hovered_ && GetActiveWindow() == dialog_) {
    TRACKMOUSEEVENT tracking = {sizeof tracking, TME_LEAVE, window_, 0};
    hovered_ = TrackMouseEvent(&tracking);
    SetFocus(window_);
  } else if (message == WM_MOUSELEAVE) {
    hovered_ = false;
    if (GetFocus() == window_) SetFocus(dialog_);
  }
  return ButtonWithHoverCursor::OnMessage(message, wParam, lParam);
}

SkinnedEdit::SkinnedEdit(HWND dialog, const EditSkin& skin, size_t maxLength)
    : Control(dialog, skin.id, skin.area),
      skin_(skin),
      brush_(LoadPatternBrush(skin.brush)),
      disabledBrush_(LoadPatternBrush(skin.disabledBrush)) {
  UseFont(skin.font);
  Edit_SetPasswordChar(window_, L'●');
  Edit_LimitText(window_, maxLength);
  // Makes room now, for a buffer that grew later would leave what was typed in its old place.
  SetWindowTextW(window_, std::wstring(maxLength, L' ').c_str());
  SetWindowTextW(window_, L"");
}

// One character at a time: what an edit replaces, it first copies.
SkinnedEdit::~SkinnedEdit() {
  for (int end = GetWindowTextLengthW(window_); end > 0; --end) {
    Edit_SetSel(window_, end - 1, end);
    Edit_ReplaceSel(window_, L" ");
  }
}

HBRUSH SkinnedEdit::PrepareColours(HDC context) const {
  UseTransparentText(context, skin_.colour);
  return IsWindowEnabled(window_) ? brush_.get() : disabledBrush_.get();
}

void SkinnedEdit::DrawSurroundings(Backdrop& backdrop) const {
  const ResourceId frame = GetFocus() == window_ ? skin_.focusFrame : skin_.frame;
  backdrop.Add({IsWindowEnabled(window_) ? frame : skin_.disabledFrame, skin_.frameCorner});
}

LRESULT SkinnedEdit::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  // Transparent text does not cover the dots that were there before.
  if (message == WM_CHAR || message == WM_KEYDOWN) InvalidateRect(window_, nullptr, TRUE);
  return Control::OnMessage(message, wParam, lParam);
}

}  // namespace tolven::TolvenBioGui
