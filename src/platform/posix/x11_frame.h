// A top-level X11 window on a connection of its own.
//
// It uses XCB, which reports errors as values. Xlib has one error handler for the whole process,
// and that handler exits.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <map>
#include <optional>
#include <variant>

#include "platform/posix/canvas.h"
#include "platform/posix/keyboard.h"

namespace tolven {

struct MouseInput {
  enum Kind { kMove, kPress, kRelease, kLeave };

  Kind kind;
  Point inWindow;
  Point onScreen;
};

enum class Notice { kExposed, kCloseRequested, kWoken, kTimedOut };

using Input = std::variant<Notice, MouseInput, KeyStroke>;

class X11Frame {
 public:
  // From here on the calling thread ignores SIGPIPE, which writing to a lost display would raise.
  explicit X11Frame(const WindowSkin& skin);
  X11Frame(const X11Frame&) = delete;
  ~X11Frame();

  int depth() const { return screen_.root_depth; }
  void Open();
  void Present(Canvas& canvas);
  void MoveTo(Point corner);

  // A control has a transparent child window. It gives the control its cursor, and tells
  // assistive and test tools its id (as its role), its text (as its name) and whether it is shown.
  void AddChild(ControlId id, Area area);
  void NameChild(ControlId id, std::string_view text) { Name(children_.at(id), text); }
  void ShowChild(ControlId id, bool visible);
  void UseHandCursor(ControlId id, bool hand);

  // Fails the call when the display has gone.
  Input AwaitInput(std::optional<std::chrono::milliseconds> timeout);
  void Wake() const noexcept;

 private:
  xcb_connection_t* x() const { return connection_.get(); }
  xcb_atom_t Atom(std::string_view name);
  void SetText(xcb_window_t window, std::string_view property, std::string_view type,
               std::string_view text);
  void SetNumbers(std::string_view property, std::string_view type,
                  const std::vector<uint32_t>& numbers);
  void Name(xcb_window_t window, std::string_view text);
  void IntroduceToWindowManager(const WindowSkin& skin, Point corner);
  void CreateHandCursor();
  std::optional<Input> Translate(const xcb_generic_event_t& event);

  int screenNumber_ = 0;
  const Owned<xcb_connection_t, xcb_disconnect> connection_;
  const xcb_screen_t screen_;
  const Size size_;
  const xcb_window_t window_;
  const xcb_gcontext_t graphics_;
  const xcb_cursor_t handCursor_;
  std::map<std::string_view, xcb_atom_t> atoms_;
  std::map<ControlId, xcb_window_t> children_;
  int wakeCounter_ = -1;
};

}  // namespace tolven
