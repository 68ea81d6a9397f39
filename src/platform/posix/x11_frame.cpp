/*
 * Holds the connection to the X server, the window and a child window for each control, and turns
 * X events into input for the window's loop. The constructor creates everything but shows nothing
 * until Open. After that AwaitInput must be called again and again: it sends the requests that the
 * other methods queue, reads events and waits for more. Wake ends that wait through a counter,
 * without touching the connection.
 */
#include "platform/posix/x11_frame.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>

#include "base/errors.h"

namespace tolven {
namespace {

// Each of these has its case in Translate. Messages from the window manager arrive without being
// asked for.
constexpr uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                XCB_EVENT_MASK_LEAVE_WINDOW;
constexpr uint8_t kSentByClient = 0x80;

// Key events spell out the PIN.
void ReleaseEvent(xcb_generic_event_t* event) { WipeAndFreeBuffer(event, sizeof *event); }

xcb_connection_t* Connect(int& screenNumber) {
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  // Writing to a display that has gone raises SIGPIPE, which by default ends the host's process.
  // Blocked, it leaves just an error on the connection.
  pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
  return xcb_connect(nullptr, &screenNumber);
}

xcb_screen_t ScreenOf(xcb_connection_t* connection, int number) {
  // xcb_connect returns an object even when it fails, and the setup read next exists only on a
  // good connection.
  Require(xcb_connection_has_error(connection) == 0);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < number; ++i) xcb_screen_next(&screens);
  return *screens.data;
}

Size SizeOf(const xcb_screen_t& screen) {
  return {screen.width_in_pixels, screen.height_in_pixels};
}

void CreateXWindow(xcb_connection_t* connection, xcb_window_t window, xcb_window_t parent,
                   Area area, xcb_window_class_t kind, uint32_t events) {
  // Copying from the parent is the value 0, which is also the depth that an input-only window must
  // have, so both kinds can be made here.
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, parent,
                    static_cast<int16_t>(area.corner.x), static_cast<int16_t>(area.corner.y),
                    static_cast<uint16_t>(area.size.width), static_cast<uint16_t>(area.size.height),
                    0, kind, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
}

// The caller must have checked the event's type, as nothing is checked here.
template <typename Event>
const Event& As(const xcb_generic_event_t& event) {
  return reinterpret_cast<const Event&>(event);
}

// All pointer events begin alike.
std::optional<Input> Mouse(MouseInput::Kind kind, const xcb_generic_event_t& generic) {
  const auto& event = As<xcb_button_press_event_t>(generic);
  const bool isClick = kind == MouseInput::kPress || kind == MouseInput::kRelease;
  if (isClick && event.detail != XCB_BUTTON_INDEX_1) return std::nullopt;
  // The mouse has only moved onto a child window and is still inside; passing this on would end
  // the hover over every button.
  if (kind == MouseInput::kLeave && event.detail == XCB_NOTIFY_DETAIL_INFERIOR) return std::nullopt;
  return MouseInput{kind, {event.event_x, event.event_y}, {event.root_x, event.root_y}};
}

}  // namespace

X11Frame::X11Frame(const WindowSkin& skin)
    : connection_(Connect(screenNumber_)),
      screen_(ScreenOf(x(), screenNumber_)),
      size_(skin.size),
      window_(xcb_generate_id(x())),
      graphics_(xcb_generate_id(x())),
      handCursor_(xcb_generate_id(x())) {
  const Point corner = Centred(size_, SizeOf(screen_));
  // Needed before the first key press is read.
  SetUpKeyboard(x());
  CreateXWindow(x(), window_, screen_.root, {corner, size_}, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                kEventMask);
  xcb_create_gc(x(), graphics_, window_, 0, nullptr);
  CreateHandCursor();
  // Before the window is mapped, since window managers read these properties when it appears.
  IntroduceToWindowManager(skin, corner);
  // Must not block, because AwaitInput reads the counter on each round just to see whether it was
  // raised.
  wakeCounter_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  Require(wakeCounter_ >= 0);
}

// Closing the connection would remove the window too, but only some time after the slot returns.
X11Frame::~X11Frame() {
  // Waiting for the server's answer makes sure that the window is gone on return. The answer is
  // null on success, which free accepts.
  free(xcb_request_check(x(), xcb_destroy_window_checked(x(), window_)));
  close(wakeCounter_);
}

void X11Frame::Open() { xcb_map_window(x(), window_); }

void X11Frame::Present(Canvas& canvas) {
  const ByteView pixels = canvas.Pixels();
  xcb_put_image(x(), XCB_IMAGE_FORMAT_Z_PIXMAP, window_, graphics_,
                static_cast<uint16_t>(size_.width), static_cast<uint16_t>(size_.height), 0, 0, 0,
                screen_.root_depth, static_cast<uint32_t>(pixels.size()), pixels.data());
}

void X11Frame::MoveTo(Point corner) {
  const Point kept = KeptOnScreen(corner, size_, SizeOf(screen_));
  const int32_t position[] = {kept.x, kept.y};
  xcb_configure_window(x(), window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
}

void X11Frame::AddChild(ControlId id, Area area) {
  const xcb_window_t child = children_[id] = xcb_generate_id(x());
  // An input-only child shows nothing and asks for no events, so the mouse events over it pass to
  // the window, with coordinates of the window. It is there to carry a cursor, a name and a role.
  CreateXWindow(x(), child, window_, area, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_EVENT_MASK_NO_EVENT);
  SetText(child, "WM_WINDOW_ROLE", "STRING", std::to_string(id));
  ShowChild(id, true);
}

void X11Frame::ShowChild(ControlId id, bool visible) {
  (visible ? xcb_map_window : xcb_unmap_window)(x(), children_.at(id));
}

void X11Frame::UseHandCursor(ControlId id, bool hand) {
  // Without a cursor of its own a child shows its parent's.
  const xcb_cursor_t cursor = hand ? handCursor_ : xcb_cursor_t{XCB_CURSOR_NONE};
  xcb_change_window_attributes(x(), children_.at(id), XCB_CW_CURSOR, &cursor);
}

Input X11Frame::AwaitInput(std::optional<std::chrono::milliseconds> timeout) {
  for (;;) {
    // Requests so far are only queued; waiting without sending them could last for ever.
    xcb_flush(x());
    // Events that xcb has already read no longer show on the descriptor, so its queue must be
    // empty before poll.
    if (const Owned<xcb_generic_event_t, ReleaseEvent> event{xcb_poll_for_event(x())}) {
      if (const std::optional<Input> input = Translate(*event)) return *input;
      continue;
    }
    // No event can also mean a broken connection, on which poll would return at once, round after
    // round.
    Require(xcb_connection_has_error(x()) == 0);
    // Reading sets the counter back to 0, so several wakes before this point count as one. One
    // that came before the wait is not lost.
    if (eventfd_t count; eventfd_read(wakeCounter_, &count) == 0) return Notice::kWoken;

    pollfd sources[] = {{xcb_get_file_descriptor(x()), POLLIN, 0}, {wakeCounter_, POLLIN, 0}};
    const int milliseconds = timeout ? static_cast<int>(timeout->count()) : -1;
    // A signal or new data leads to another round, which waits for the full timeout again.
    if (poll(sources, std::size(sources), milliseconds) == 0) return Notice::kTimedOut;
  }
}

void X11Frame::Wake() const noexcept { eventfd_write(wakeCounter_, 1); }

xcb_atom_t X11Frame::Atom(std::string_view name) {
  xcb_atom_t& atom = atoms_[name];
  // A new entry starts as 0, which is XCB_ATOM_NONE, so the server is asked only once for each
  // name.
  if (atom != XCB_ATOM_NONE) return atom;
  const auto request = xcb_intern_atom(x(), false, static_cast<uint16_t>(name.size()), name.data());
  const Owned<xcb_intern_atom_reply_t, free> reply(xcb_intern_atom_reply(x(), request, nullptr));
  return atom = Required(reply.get()).atom;
}

void X11Frame::SetText(xcb_window_t window, std::string_view property, std::string_view type,
                       std::string_view text) {
  xcb_change_property(x(), XCB_PROP_MODE_REPLACE, window, Atom(property), Atom(type), 8,
                      static_cast<uint32_t>(text.size()), text.data());
}

void X11Frame::SetNumbers(std::string_view property, std::string_view type,
                          const std::vector<uint32_t>& numbers) {
  // The 32 is the width of an item in bits, and the length counts items, not bytes.
  xcb_change_property(x(), XCB_PROP_MODE_REPLACE, window_, Atom(property), Atom(type), 32,
                      static_cast<uint32_t>(numbers.size()), numbers.data());
}

void X11Frame::Name(xcb_window_t window, std::string_view text) {
  SetText(window, "_NET_WM_NAME", "UTF8_STRING", text);
}

void X11Frame::IntroduceToWindowManager(const WindowSkin& skin, Point corner) {
  constexpr uint32_t kDecorationsGiven = 0x02;
  constexpr uint32_t kPlaceAndSizeLimitsGiven = 0x04 | 0x10 | 0x20;
  constexpr uint32_t kInputGiven = 0x01;
  const auto left = static_cast<uint32_t>(corner.x);
  const auto top = static_cast<uint32_t>(corner.y);
  const auto width = static_cast<uint32_t>(size_.width);
  const auto height = static_cast<uint32_t>(size_.height);

  Name(window_, skin.title);
  SetText(window_, "WM_NAME", "STRING", skin.title);
  SetNumbers("_NET_WM_ICON", "CARDINAL", LoadIconSizes(skin.icon));
  SetNumbers("_NET_WM_WINDOW_TYPE", "ATOM", {Atom("_NET_WM_WINDOW_TYPE_DIALOG")});
  // With this the window manager sends a message when the user closes the window, instead of
  // cutting the connection.
  SetNumbers("WM_PROTOCOLS", "ATOM", {Atom("WM_DELETE_WINDOW")});
  // The flag says that the third number counts, and its 0 asks for a window without a border or
  // title bar.
  SetNumbers("_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS", {kDecorationsGiven, 0, 0, 0, 0});
  SetNumbers("WM_HINTS", "WM_HINTS", {kInputGiven, true, 0, 0, 0, 0, 0, 0, 0});
  // Least and greatest size are both the present one, so the window cannot be resized; Present
  // relies on that size.
  SetNumbers("WM_NORMAL_HINTS", "WM_SIZE_HINTS",
             {kPlaceAndSizeLimitsGiven, left, top, width, height, width, height, width, height, 0,
              0, 0, 0, 0, 0, 0, 0, 0});
}

// From the cursor font that every display has. A glyph's mask is the glyph after it.
void X11Frame::CreateHandCursor() {
  constexpr std::string_view kFont = "cursor";
  constexpr uint16_t kHand = 60;
  constexpr uint16_t kFull = UINT16_MAX;
  const xcb_font_t font = xcb_generate_id(x());
  xcb_open_font(x(), font, kFont.size(), kFont.data());
  // The first three zeros make the hand black, the full values make its ground white.
  xcb_create_glyph_cursor(x(), handCursor_, font, font, kHand, kHand + 1, 0, 0, 0, kFull, kFull,
                          kFull);
}

// Errors come as events too, and are passed over like all others that do not matter.
std::optional<Input> X11Frame::Translate(const xcb_generic_event_t& event) {
  // The window manager's messages carry this bit, and without the mask they would match no case.
  switch (event.response_type & ~kSentByClient) {
    case XCB_MAP_NOTIFY:  // Without a window manager nobody else would give it the keyboard.
      xcb_set_input_focus(x(), XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
      return std::nullopt;
    case XCB_EXPOSE:
      // The count tells how many more exposures follow. For three uncovered parts it runs 2, 1, 0,
      // and only the last asks for a repaint, which covers the whole window.
      if (As<xcb_expose_event_t>(event).count != 0) return std::nullopt;
      return Notice::kExposed;
    case XCB_CLIENT_MESSAGE:
      // The first item names the protocol, so other messages are passed over.
      if (As<xcb_client_message_event_t>(event).data.data32[0] != Atom("WM_DELETE_WINDOW")) {
        return std::nullopt;
      }
      return Notice::kCloseRequested;
    case XCB_DESTROY_NOTIFY:
      // Handled like a close request, so that the handler can end the loop when the window is
      // already gone.
      return Notice::kCloseRequested;
    case XCB_KEY_PRESS:
      return ReadKeyStroke(x(), As<xcb_key_press_event_t>(event));
    case XCB_MOTION_NOTIFY:
      return Mouse(MouseInput::kMove, event);
    case XCB_BUTTON_PRESS:
      return Mouse(MouseInput::kPress, event);
    case XCB_BUTTON_RELEASE:
      return Mouse(MouseInput::kRelease, event);
    case XCB_LEAVE_NOTIFY:
      return Mouse(MouseInput::kLeave, event);
    default:
      return std::nullopt;
  }
}

}  // namespace tolven
