/*
 * Runs a modal window on an X11 connection of its own: the frame delivers input, the Handle
 * overload for its type changes the controls, and the handler hears of commands. Changes do not
 * paint. They mark the picture stale, which turns the next wait into a zero timeout, so one
 * repaint follows once no input is left. Focus, hover and push are plain pointers into the list of
 * controls, so a control that is hidden or disabled must be dropped from them.
 */
#include "platform/window.h"

#include <dlfcn.h>

#include "base/errors.h"
#include "platform/posix/controls.h"
#include "platform/posix/x11_frame.h"

namespace tolven {
namespace {

using namespace std::chrono_literals;
using TolvenBioGui::Control;
using TolvenBioGui::Label;
using TolvenBioGui::SkinnedEdit;
using Button = TolvenBioGui::ButtonWithHoverCursor;

constexpr auto kTooltipDelay = 500ms;

// Cairo and its libraries never free their tables and fonts. Unloading them with the module would
// lose that memory anew on every load, so they stay until the process ends.
[[maybe_unused]] void* const residentCairo =
    dlopen("libcairo.so.2", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);

class X11Window : public Window {
 public:
  explicit X11Window(const WindowSkin& skin) : frame_(skin), canvas_(skin.size, frame_.depth()) {}

  void SkinButton(const ButtonSkin& skin) override {
    // The child window must exist before the frame can give it a name or a cursor.
    Add<Button>(skin);
    frame_.NameChild(skin.id, skin.tooltip);
    frame_.UseHandCursor(skin.id, true);
  }
  void SkinLabel(const LabelSkin& skin) override { Add<Label>(skin); }
  void SkinEdit(const EditSkin& skin, size_t maxLength) override {
    // The pointer stays good while the list grows, since the list holds pointers to the controls.
    // Typing goes to the edit added last.
    edit_ = &Add<SkinnedEdit>(skin, maxLength);
  }

  void SetBackground(std::vector<PlacedPicture> pictures) override {
    Set(background_, std::move(pictures));
  }

  void Show(ControlId id, bool visible) override {
    Set(Find<Control>(id).visible, visible);
    frame_.ShowChild(id, visible);
    ForgetInactiveControls();
  }
  void Enable(ControlId id, bool enabled) override {
    Control& control = Find<Control>(id);
    Set(control.enabled, enabled);
    // A disabled button loses the hand, and other controls never get it.
    frame_.UseHandCursor(id, enabled && dynamic_cast<Button*>(&control) != nullptr);
    ForgetInactiveControls();
  }
  void Focus(ControlId id) override { Set(focus_, &Find<Control>(id)); }
  void SetText(ControlId label, const std::string& text) override {
    Find<Label>(label).SetText(text);
    frame_.NameChild(label, text);
    stale_ = true;
  }
  SecureText TypedText(ControlId edit) override { return Find<SkinnedEdit>(edit).text(); }

  void RunModal(WindowHandler& handler) override {
    // Null until now, so input may be handled only inside this loop. The handler must outlive the
    // call.
    handler_ = &handler;
    frame_.Open();
    // End only sets the flag, so the handler's call returns first and the loop stops afterwards.
    // The flag is never cleared: a window runs once.
    while (!ended_)
      std::visit([this](auto input) { Handle(input); }, frame_.AwaitInput(Patience()));
  }
  void End() override { ended_ = true; }
  void Wake() noexcept override { frame_.Wake(); }

 private:
  template <typename Kind>
  Kind& Add(const auto& skin, auto... more) {
    // The order of these calls is also the order of painting and of the Tab key.
    frame_.AddChild(skin.id, skin.area);
    return static_cast<Kind&>(*controls_.emplace_back(std::make_unique<Kind>(skin, more...)));
  }

  template <typename Kind>
  Kind& Find(ControlId id) {
    const auto found = std::ranges::find(controls_, id, &Control::id);
    Require(found != controls_.end());
    // An id of another kind of control throws std::bad_cast here.
    return dynamic_cast<Kind&>(**found);
  }

  // For everything that shows in the picture.
  template <typename T>
  void Set(T& field, std::type_identity_t<T> value) {
    // The value's type is taken from the field alone, so nullptr or a pointer to a derived control
    // converts by itself.
    field = std::move(value);
    stale_ = true;
  }

  void ForgetInactiveControls() {
    // TakesFocus is false for a hidden or disabled control, which may then neither be drawn as
    // active nor be clicked.
    if (focus_ != nullptr && !focus_->TakesFocus()) focus_ = nullptr;
    if (hovered_ != nullptr && !hovered_->TakesFocus()) hovered_ = nullptr;
    if (pushed_ != nullptr && !pushed_->TakesFocus()) pushed_ = nullptr;
  }

  // ---- Painting, which waits until no more input does ----

  std::optional<std::chrono::milliseconds> Patience() const {
    // Waiting events still come before a timeout of zero, so a burst of mouse moves costs one
    // repaint.
    if (stale_) return 0ms;
    if (hovered_ != nullptr && !tooltipShown_) return kTooltipDelay;
    return std::nullopt;
  }

  ButtonState StateOf(const Control* control) const {
    if (!control->enabled) return ButtonState::kDisabled;
    // A pushed button springs back while the mouse is off it, and goes down again when the mouse
    // returns with the button still held.
    if (control == pushed_ && control == hovered_) return ButtonState::kPushed;
    return control == focus_ ? ButtonState::kFocus : ButtonState::kNormal;
  }

  void Paint() {
    for (PlacedPicture picture : background_) canvas_.DrawPicture(picture);
    for (const auto& control : controls_) {
      if (control->visible) control->Draw(canvas_, StateOf(control.get()));
    }
    // Last, so that it lies over the neighbouring controls.
    if (hovered_ != nullptr && tooltipShown_) hovered_->DrawTooltip(canvas_);
    frame_.Present(canvas_);
    stale_ = false;
  }

  void Handle(Notice notice) {
    switch (notice) {
      case Notice::kExposed:
        return Paint();
      case Notice::kCloseRequested:
        return handler_->OnCommand(kCancelCommand);
      case Notice::kWoken:
        return handler_->OnWake();
      case Notice::kTimedOut:
        // A timeout on a stale picture was the zero one and only asks for a repaint. Otherwise the
        // mouse has rested for the full delay, since each input starts the wait anew.
        if (!stale_) tooltipShown_ = true;
        return Paint();
    }
  }

  // ---- The mouse ----

  Control* ControlAt(Point point) const {
    for (const auto& control : controls_) {
      // Labels and disabled buttons are passed over, so a press on them drags the window.
      if (control->TakesFocus() && control->Contains(point)) return control.get();
    }
    return nullptr;
  }

  void Handle(MouseInput mouse) {
    if (grip_) {
      // The corner goes where the held point meets the mouse: held at (30, 10) with the mouse at
      // (530, 210) on the screen, it moves to (500, 200).
      if (mouse.kind == MouseInput::kMove) frame_.MoveTo(mouse.onScreen - *grip_);
      if (mouse.kind == MouseInput::kRelease) grip_.reset();
      return;
    }
    Control* target = mouse.kind == MouseInput::kLeave ? nullptr : ControlAt(mouse.inWindow);
    // Must precede Press and Release, which rely on hovered_. The cast gives null for an edit or
    // for no target.
    Hover(dynamic_cast<Button*>(target));
    if (mouse.kind == MouseInput::kPress) Press(target, mouse.inWindow);
    if (mouse.kind == MouseInput::kRelease) Release();
  }

  void Hover(Button* button) {
    if (button == hovered_) return;
    // The button being left had the focus from the mouse, so it goes back to the edit, or to
    // nothing if the edit cannot take it.
    if (focus_ != nullptr && focus_ == hovered_ && hovered_->FocusFollowsMouse()) {
      focus_ = CanType() ? edit_ : nullptr;
    }
    if (button != nullptr && button->FocusFollowsMouse()) focus_ = button;
    Set(hovered_, button);
    tooltipShown_ = false;
  }

  void Press(Control* target, Point point) {
    if (target == nullptr) {
      grip_ = point;
    } else {
      Set(focus_, target);
      // Null when the press was on an edit, because only buttons are hovered.
      Set(pushed_, hovered_);
    }
  }

  void Release() {
    // A click needs press and release on the same button; moving off before the release cancels
    // it.
    const Button* clicked = pushed_ == hovered_ ? pushed_ : nullptr;
    Set(pushed_, nullptr);
    if (clicked != nullptr) handler_->OnCommand(clicked->id);
  }

  // ---- The keyboard ----

  bool CanType() const { return edit_ != nullptr && edit_->TakesFocus(); }

  void Handle(KeyStroke key) {
    switch (key.kind) {
      case KeyStroke::kEnter:
        return handler_->OnEnter(focus_ != nullptr ? focus_->id : kNoControl);
      case KeyStroke::kEscape:
        return handler_->OnCommand(kCancelCommand);
      case KeyStroke::kTab:
      case KeyStroke::kBackTab:
        return MoveFocus(key.kind == KeyStroke::kBackTab);
      case KeyStroke::kCharacter:
      case KeyStroke::kBackspace:
        return Type(key);
      case KeyStroke::kOther:
        return;
    }
  }

  void MoveFocus(bool backwards) {
    std::vector<Control*> stops;
    for (const auto& control : controls_) {
      if (control->TakesFocus()) stops.push_back(control.get());
    }
    if (stops.empty()) return;
    // Reversed, the list lets the same step forward serve for going back.
    if (backwards) std::ranges::reverse(stops);
    const auto current = std::ranges::find(stops, focus_);
    // With stops a, b and c, b leads to c, and c, at distance 1 from the end, wraps to a. Without
    // a focus the distance is 0, which also gives the first stop.
    Set(focus_, stops.end() - current > 1 ? current[1] : stops.front());
  }

  // A mouse that brushes a button takes the focus, which must not cost the PIN a character.
  void Type(KeyStroke key) {
    // The space bar clicks the focused button. Everything else goes to the edit, whatever has the
    // focus.
    if (key.character == L' ' && focus_ != nullptr && focus_ != edit_) {
      handler_->OnCommand(focus_->id);
    } else if (CanType()) {
      Set(focus_, edit_);
      key.kind == KeyStroke::kBackspace ? edit_->EraseLast() : edit_->Type(key.character);
    }
  }

  X11Frame frame_;
  Canvas canvas_;
  WindowHandler* handler_ = nullptr;
  std::vector<PlacedPicture> background_;
  // Never shrinks, which keeps the pointers below valid.
  std::vector<std::unique_ptr<Control>> controls_;
  SkinnedEdit* edit_ = nullptr;
  Control* focus_ = nullptr;
  Button* hovered_ = nullptr;
  Button* pushed_ = nullptr;
  std::optional<Point> grip_;  // where the mouse holds the window while it drags it
  bool tooltipShown_ = false;
  bool stale_ = false;
  bool ended_ = false;
};

}  // namespace

// Each window sets up all that it needs with its connection.
void InitializeWindowing() {}

// X11 windows belong to connections, not to threads, and the host's connection is not ours to ask.
ParentWindow FindParentWindow() { return nullptr; }

std::unique_ptr<Window> MakeWindow(const WindowSkin& skin, ParentWindow) {
  return std::make_unique<X11Window>(skin);
}

}  // namespace tolven
