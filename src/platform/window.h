// A borderless dialog of picture buttons, labels and a masked edit. Controls go by the ids of the
// dialog template and pictures by their resource ids; texts are UTF-8.
//
// The window itself shows tooltips and the hand cursor, moves the focus on Tab and Shift+Tab, and
// lets the user drag it by its background.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/code_page.h"

namespace tolven {

using ControlId = uint16_t;
using ResourceId = uint16_t;

inline constexpr ControlId kNoControl = 0;
// The command of Escape, and of the desktop's own ways to close a window.
inline constexpr ControlId kCancelCommand = 2;

struct Point {
  int x;
  int y;

  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
};

struct Size {
  int width;
  int height;
};

struct Area {
  Point corner;
  Size size;
};

struct Colour {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

struct Font {
  const char* family;
  int height;  // of its characters, in pixels
};

enum class Alignment { kLeft, kCentre, kRight };

// The pictures of a button lie side by side in one bitmap, in this order.
enum class ButtonState { kNormal, kPushed, kFocus, kDisabled };

struct ButtonSkin {
  ControlId id;
  ResourceId imageList;
  Area area;
  const char* tooltip;  // may be empty
  bool hover = false;   // it has the focus while the mouse is over it
};

// Drawn on the background, in as many lines as it needs.
struct LabelSkin {
  ControlId id;
  Area area;
  Font font;
  Colour colour;
  Alignment alignment;
};

struct EditSkin {
  ControlId id;
  Area area;
  Font font;
  Colour colour;
  Point frameCorner;
  ResourceId frame;
  ResourceId focusFrame;
  ResourceId disabledFrame;
  ResourceId brush;  // the pattern behind the text
  ResourceId disabledBrush;
};

struct PlacedPicture {
  ResourceId id;
  Point corner;
};

struct WindowSkin {
  ResourceId dialogTemplate;
  ResourceId icon;
  const char* title;
  Size size;
};

// Called on the window's thread. An exception ends RunModal and leaves through it.
class WindowHandler {
 public:
  // A button was pressed, or kCancelCommand.
  virtual void OnCommand(ControlId id) = 0;
  virtual void OnEnter(ControlId focus) = 0;
  virtual void OnWake() = 0;

 protected:
  ~WindowHandler() = default;
};

// Belongs to the thread that made it; only Wake is for others.
class Window {
 public:
  virtual ~Window() = default;

  // A control starts visible and enabled. Tab visits them in the order in which they were skinned.
  virtual void SkinButton(const ButtonSkin& skin) = 0;
  virtual void SkinLabel(const LabelSkin& skin) = 0;
  // A limit of 0 is none.
  virtual void SkinEdit(const EditSkin& skin, size_t maxLength) = 0;

  // Painted in this order, behind the controls. A missing picture is left out.
  virtual void SetBackground(std::vector<PlacedPicture> pictures) = 0;

  // A control that is hidden or disabled loses the focus.
  virtual void Show(ControlId id, bool visible) = 0;
  virtual void Enable(ControlId id, bool enabled) = 0;
  virtual void Focus(ControlId id) = 0;
  virtual void SetText(ControlId label, const std::string& text) = 0;
  virtual SecureText TypedText(ControlId edit) = 0;

  // Shows the window and serves it until End. Fails the call when the display goes away.
  virtual void RunModal(WindowHandler& handler) = 0;
  virtual void End() = 0;

  // Has OnWake called soon, even if RunModal has yet to begin. Never waits for the window's thread.
  virtual void Wake() noexcept = 0;
};

// Prepares the system's windowing libraries, once in a process. For the thread that calls the slot.
void InitializeWindowing();

// The first window of the calling thread, or null.
using ParentWindow = void*;
ParentWindow FindParentWindow();

// In the middle of the screen and not yet shown. Fails the call where there is no display.
std::unique_ptr<Window> MakeWindow(const WindowSkin& skin, ParentWindow parent);

constexpr Point Centred(Size window, Size screen) {
  return {(screen.width - window.width) / 2, (screen.height - window.height) / 2};
}

// Where a window goes that was dragged to `corner`: back to the middle, if it would be lost there.
constexpr Point KeptOnScreen(Point corner, Size window, Size screen) {
  constexpr int kGrip = 10;
  const bool reachable = corner.x >= kGrip - window.width && corner.x <= screen.width &&
                         corner.y >= kGrip - window.height && corner.y <= screen.height;
  return reachable ? corner : Centred(window, screen);
}

}  // namespace tolven
