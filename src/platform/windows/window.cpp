#include "platform/window.h"

#include <objbase.h>
#include <windowsx.h>

#include <atomic>
#include <map>

#include "base/errors.h"
#include "platform/windows/controls.h"

namespace tolven {
namespace {

using namespace TolvenBioGui;

constexpr UINT kWakeMessage = WM_APP;

Area AreaOf(const RECT& box) {
  return {{box.left, box.top}, {box.right - box.left, box.bottom - box.top}};
}

// The screen that shows the window, or the main one.
Area ScreenOf(HWND window) {
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &screen);
  return AreaOf(screen.rcMonitor);
}

Area AllScreens() {
  return {{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)},
          {GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)}};
}

Point PointOf(LPARAM packed) { return {GET_X_LPARAM(packed), GET_Y_LPARAM(packed)}; }

// The parent only chooses the screen. Its thread is inside a slot and answers no messages, so a
// dialog that it owned, and whose input it shared, would hang with it.
class DialogWindow : public Window {
 public:
  DialogWindow(const WindowSkin& skin, HWND parent)
      : size_(skin.size),
        backdrop_(skin.size),
        largeIcon_(LoadSquareIcon(skin.icon, GetSystemMetrics(SM_CXICON))),
        smallIcon_(LoadSquareIcon(skin.icon, GetSystemMetrics(SM_CXSMICON))),
        lifetime_(Own(
            CreateDialogW(ThisModule(), MAKEINTRESOURCEW(skin.dialogTemplate), nullptr, Procedure),
            DestroyWindow)) {
    Require(dialog_ != nullptr);
    SetWindowTextW(dialog_, Wide(skin.title).c_str());
    SendMessageW(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon_.get()));
    SendMessageW(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
    const Area screen = ScreenOf(parent);
    MoveTo(screen.corner + Centred(size_, screen.size));
    // It goes with the dialog, which owns it.
    tooltips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                0, 0, 0, 0, dialog_, nullptr, ThisModule(), nullptr);
    SetWindowLongPtrW(dialog_, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
  }

  ~DialogWindow() override {
    SetWindowLongPtrW(dialog_, DWLP_USER, 0);
    ShowWindow(dialog_, SW_HIDE);
  }

  void SkinButton(const ButtonSkin& skin) override {
    AddTooltip(
        skin.hover ? Add<HoverButtonWithHoverCursor>(skin) : Add<ButtonWithHoverCursor>(skin),
        Wide(skin.tooltip));
    SetText(skin.id, skin.tooltip);  // for screen readers
  }
  void SkinLabel(const LabelSkin& skin) override { Add<Label>(skin); }
  void SkinEdit(const EditSkin& skin, size_t maxLength) override {
    edit_ = Add<SkinnedEdit>(skin, maxLength);
  }

  void SetBackground(std::vector<PlacedPicture> pictures) override {
    background_ = std::move(pictures);
    backgroundIsStale_ = true;
    Repaint();
  }

  void Show(ControlId id, bool visible) override {
    if (!visible) TakeFocusFrom(id);
    ShowWindow(Item(id), visible ? SW_SHOWNA : SW_HIDE);
    if (Item(id) == edit_) SetBackground(background_);  // Its frame is part of that.
  }
  void Enable(ControlId id, bool enabled) override {
    if (!enabled) TakeFocusFrom(id);
    EnableWindow(Item(id), enabled);
  }
  void Focus(ControlId id) override { GiveFocusTo(Item(id)); }
  void SetText(ControlId label, const std::string& text) override {
    SetWindowTextW(Item(label), Wide(text).c_str());
    Repaint();  // A label cannot wipe out its old text.
  }
  SecureText TypedText(ControlId edit) override {
    const int room = GetWindowTextLengthW(Item(edit)) + 1;
    SecureText text(static_cast<size_t>(room));
    text.resize(static_cast<size_t>(GetWindowTextW(Item(edit), text.data(), room)));
    return text;
  }

  void RunModal(WindowHandler& handler) override {
    handler_ = &handler;
    // Not ShowWindow, whose first call obeys whoever started the process.
    SetWindowPos(dialog_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(dialog_);
    for (MSG message; !ended_ && GetMessageW(&message, nullptr, 0, 0) > 0;) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (failure_) std::rethrow_exception(failure_);
  }
  void End() override {
    ended_ = true;
    EndMenu();  // The edit's menu has a loop of its own.
    Wake();     // A message that was sent, not posted, does not bring ours round.
  }
  void Wake() noexcept override { PostMessageW(dialog_, kWakeMessage, 0, 0); }

 private:
  HWND Item(ControlId id) const { return GetDlgItem(dialog_, id); }

  template <typename Kind>
  HWND Add(const auto& skin, auto... more) {
    controls_[Item(skin.id)] = std::make_unique<Kind>(dialog_, skin, more...);
    return Item(skin.id);
  }

  void AddTooltip(HWND control, std::wstring text) {
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;  // A host without a manifest has the old common controls.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text.data();
    SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }

  // ---- Messages ----

  // No exception may pass through Windows, so it is kept for RunModal.
  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (self == nullptr || self->handler_ == nullptr || self->ended_) return FALSE;
    try {
      return self->OnInput(message, wParam, lParam) ? TRUE : self->OnPaint(message, wParam, lParam);
    } catch (...) {
      self->failure_ = std::current_exception();
      self->End();
      return FALSE;
    }
  }

  bool OnInput(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case kWakeMessage:
        handler_->OnWake();
        break;
      case WM_CLOSE:
        handler_->OnCommand(kCancelCommand);
        break;
      case WM_COMMAND:
        OnNotification(LOWORD(wParam), HIWORD(wParam));
        break;
      case WM_ACTIVATE:
        OnActivate(LOWORD(wParam) != WA_INACTIVE);
        break;
      case WM_SETFOCUS:
        OnOwnFocus();
        break;
      case WM_KEYDOWN:
        OnKey(wParam);
        break;
      case WM_CHAR:
        OnStrayCharacter(wParam, lParam);
        break;
      case WM_LBUTTONDOWN:
        BeginDrag(PointOf(lParam));
        break;
      case WM_MOUSEMOVE:
        Drag();
        break;
      case WM_LBUTTONUP:
        ReleaseCapture();
        break;
      default:
        return false;
    }
    return true;
  }

  void OnNotification(ControlId id, WORD code) {
    if (code == BN_CLICKED) handler_->OnCommand(id);
    if (code == EN_SETFOCUS || code == EN_KILLFOCUS) Repaint();
  }

  // ---- Painting ----

  void Repaint() { RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE); }

  INT_PTR OnPaint(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto context = reinterpret_cast<HDC>(wParam);
    if (message == WM_ERASEBKGND) {
      PaintBackground(context);
      SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    if (message == WM_DRAWITEM) {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      controls_.at(item.hwndItem)->Draw(item);
      return TRUE;
    }
    if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLOREDIT) {
      const Control& control = *controls_.at(reinterpret_cast<HWND>(lParam));
      return reinterpret_cast<INT_PTR>(control.PrepareColours(context));
    }
    return FALSE;
  }

  void PaintBackground(HDC context) {
    if (std::exchange(backgroundIsStale_, false)) {
      for (PlacedPicture picture : background_) backdrop_.Add(picture);
    }
    for (const auto& [window, control] : controls_) {
      if (IsWindowVisible(window)) control->DrawSurroundings(backdrop_);
    }
    backdrop_.CopyTo(context);
  }

  // ---- The mouse ----

  void MoveTo(Point corner) {
    SetWindowPos(dialog_, nullptr, corner.x, corner.y, size_.width, size_.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void BeginDrag(Point inWindow) {
    grip_ = inWindow;
    SetCapture(dialog_);
  }

  void Drag() {
    if (GetCapture() != dialog_) return;
    const Area screens = AllScreens();
    const Point corner = PointOf(GetMessagePos()) - grip_;
    MoveTo(screens.corner + KeptOnScreen(corner - screens.corner, size_, screens.size));
  }

  // ---- The keyboard ----
  // Left to itself, a dialog hands the focus to its first control; here no finger is preselected.

  bool CanType() const { return IsWindowVisible(edit_) && IsWindowEnabled(edit_); }
  bool IsActive() const { return GetActiveWindow() == dialog_; }

  void GiveFocusTo(HWND window) {
    focusWhenActive_ = window;
    if (IsActive()) SetFocus(window);
  }

  void TakeFocusFrom(ControlId id) {
    if (focusWhenActive_ == Item(id)) focusWhenActive_ = dialog_;
    if (GetFocus() == Item(id)) SetFocus(dialog_);
  }

  void OnActivate(bool active) {
    if (active) SetFocus(focusWhenActive_);
    if (!active && IsChild(dialog_, GetFocus())) focusWhenActive_ = GetFocus();
  }

  void OnOwnFocus() {
    if (CanType()) SetFocus(edit_);
  }

  void OnKey(WPARAM key) {
    const HWND focus = IsChild(dialog_, GetFocus()) ? GetFocus() : nullptr;
    if (key == VK_RETURN) handler_->OnEnter(static_cast<ControlId>(GetDlgCtrlID(focus)));
    if (key == VK_ESCAPE) handler_->OnCommand(kCancelCommand);
    if (key == VK_TAB) MoveFocus(focus, /*backwards=*/GetKeyState(VK_SHIFT) < 0);
  }

  void MoveFocus(HWND from, bool backwards) {
    const HWND first = GetWindow(dialog_, GW_CHILD);
    const HWND farEnd = backwards ? first : GetWindow(first, GW_HWNDLAST);
    GiveFocusTo(GetNextDlgTabItem(dialog_, from != nullptr ? from : farEnd, backwards));
  }

  // A mouse that brushes a button takes the focus, which must not cost the PIN a character.
  void OnStrayCharacter(WPARAM character, LPARAM details) {
    if (IsDialogKey(character) || !CanType()) return;
    GiveFocusTo(edit_);
    SendMessageW(edit_, WM_CHAR, character, details);
  }

  const Size size_;
  Backdrop backdrop_;
  const OwnedHandle<HICON> largeIcon_;
  const OwnedHandle<HICON> smallIcon_;
  const OwnedHandle<HWND> lifetime_;
  const HWND dialog_ = lifetime_.get();
  std::map<HWND, std::unique_ptr<Control>> controls_;
  HWND tooltips_ = nullptr;
  HWND edit_ = nullptr;
  HWND focusWhenActive_ = dialog_;
  WindowHandler* handler_ = nullptr;
  std::vector<PlacedPicture> background_;
  bool backgroundIsStale_ = false;
  Point grip_{};  // where the mouse holds the window while it drags it
  bool ended_ = false;
  std::exception_ptr failure_;
};

BOOL CALLBACK TakeFirstThreadWindow(HWND window, LPARAM result) {
  HWND& first = *reinterpret_cast<HWND*>(result);
  if (first == nullptr) first = window;
  return TRUE;
}

}  // namespace

// A thread that is already in another kind of apartment refuses; then the next call tries again.
void InitializeWindowing() {
  static std::atomic<bool> initialised = false;
  if (initialised) return;
  const bool inApartment = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  DefWindowProcW(nullptr, 0, 0, 0);
  const INITCOMMONCONTROLSEX withTooltips = {sizeof withTooltips, ICC_BAR_CLASSES};
  InitCommonControlsEx(&withTooltips);
  initialised = inApartment;
}

ParentWindow FindParentWindow() {
  HWND first = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), TakeFirstThreadWindow, reinterpret_cast<LPARAM>(&first));
  return first;
}

std::unique_ptr<Window> MakeWindow(const WindowSkin& skin, ParentWindow parent) {
  return std::make_unique<DialogWindow>(skin, static_cast<HWND>(parent));
}

}  // namespace tolven
