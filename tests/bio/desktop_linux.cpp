#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <utility>

#include "bio/desktop.h"

// Fontconfig links its caches by offsets, which the leak checker cannot follow.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig";
}

namespace tolven::test {
namespace {

using std::to_string;

void Run(const std::string& command) { Check(std::system(command.c_str()) == 0, command); }

template <typename Reply>
std::shared_ptr<Reply> Own(Reply* reply) {
  return {reply, free};
}

// The server picks a free display and names it once it is ready. Should the test die, the server
// ends with its last client.
std::string StartServer(pid_t& server) {
  int ends[2];
  Check(pipe(ends) == 0, "pipe");
  const std::string command =
      "exec Xvfb -screen 0 1024x768x24 -nolisten tcp -terminate -displayfd " + to_string(ends[1]) +
      " >/dev/null 2>&1";
  const char* arguments[] = {"sh", "-c", command.c_str(), nullptr};
  Check(posix_spawnp(&server, "sh", nullptr, nullptr, const_cast<char**>(arguments), environ) == 0,
        command);
  close(ends[1]);
  std::string display = ":";
  for (char digit; read(ends[0], &digit, 1) == 1 && digit != '\n';) display += digit;
  close(ends[0]);
  return display;
}

}  // namespace

// The sanitizers' vast shadow regions are left out.
bool MemoryHoldsWide(std::string_view text) {
  constexpr size_t kVast = 128 << 20;
  std::ifstream regions("/proc/self/maps");
  std::ifstream memory("/proc/self/mem", std::ios::binary);
  for (std::string line; std::getline(regions, line);) {
    size_t begin = 0, end = 0;
    char dash = 0;
    std::string access;
    std::istringstream(line) >> std::hex >> begin >> dash >> end >> access;
    if (access != "rw-p" || end - begin > kVast) continue;
    std::vector<wchar_t> content((end - begin) / sizeof(wchar_t));
    memory.clear();
    memory.seekg(std::streamoff(begin));
    memory.read(reinterpret_cast<char*>(content.data()), std::streamsize(end - begin));
    if (!std::ranges::search(content, text).empty()) return true;
  }
  return false;
}

size_t CountThreads() {
  return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

Desktop::Desktop() {
  setenv("DISPLAY", StartServer(server_).c_str(), true);
  x_ = xcb_connect(nullptr, nullptr);
  Check(xcb_connection_has_error(x_) == 0, "starting Xvfb");
}

Desktop::~Desktop() {
  xcb_disconnect(x_);
  Crash();
}

void Desktop::Crash() {
  if (server_ == 0) return;
  kill(server_, SIGTERM);
  waitpid(std::exchange(server_, 0), nullptr, 0);
}

void Desktop::Click(int control) {
  const Place dialog = PlaceOf(kDialog);
  const Place place = PlaceOf(control);
  Run("xdotool mousemove " + to_string(dialog.x + place.x + place.width / 2) + ' ' +
      to_string(dialog.y + place.y + place.height / 2) + " mousedown 1 mouseup 1");
}

void Desktop::Drag(int fromX, int fromY, int toX, int toY) {
  AwaitShown(kDialog);
  Run("xdotool mousemove " + to_string(fromX) + ' ' + to_string(fromY) + " mousedown 1 mousemove " +
      to_string(toX) + ' ' + to_string(toY) + " mouseup 1");
}

void Desktop::Type(const std::string& text) {
  AwaitShown(kDialog);
  Run("LC_ALL=C.UTF-8 xdotool type --delay 2 '" + text + "'");
}

void Desktop::Press(const std::string& keys) {
  AwaitShown(kDialog);
  Run("xdotool key " + keys);
}

void Desktop::UseKeyboardLayouts(const std::string& layouts) { Run("setxkbmap " + layouts); }

bool Desktop::Shows(int control) {
  const std::optional<uint32_t> window = Find(control);
  if (!window) return false;
  const auto attributes =
      Own(xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, *window), nullptr));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::string Desktop::TextOf(int control) { return Property(AwaitShown(control), "_NET_WM_NAME"); }

Place Desktop::PlaceOf(int control) {
  const auto request = xcb_get_geometry(x_, AwaitShown(control));
  const auto geometry = Own(xcb_get_geometry_reply(x_, request, nullptr));
  Check(geometry != nullptr, "measuring a window");
  return {geometry->x, geometry->y, geometry->width, geometry->height};
}

std::vector<uint8_t> Desktop::PixelsOf(int control) {
  const auto [x, y, width, height] = PlaceOf(control);
  const auto request = xcb_get_image(x_, XCB_IMAGE_FORMAT_Z_PIXMAP, AwaitShown(kDialog), int16_t(x),
                                     int16_t(y), uint16_t(width), uint16_t(height), ~0u);
  const auto image = Own(xcb_get_image_reply(x_, request, nullptr));
  Check(image != nullptr, "reading the screen");
  const uint8_t* pixels = xcb_get_image_data(image.get());
  return {pixels, pixels + xcb_get_image_data_length(image.get())};
}

std::optional<uint32_t> Desktop::Find(int control) {
  for (uint32_t top : ChildrenOf(xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root)) {
    if (Property(top, "WM_NAME") != "TOLVEN Bio") continue;
    if (control == kDialog) return top;
    for (uint32_t child : ChildrenOf(top)) {
      if (Property(child, "WM_WINDOW_ROLE") == to_string(control)) return child;
    }
  }
  return std::nullopt;
}

uint32_t Desktop::AwaitShown(int control) {
  Await("control " + to_string(control), [&] { return Shows(control); });
  return Find(control).value();
}

std::vector<uint32_t> Desktop::ChildrenOf(uint32_t window) {
  const auto tree = Own(xcb_query_tree_reply(x_, xcb_query_tree(x_, window), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return {children, children + xcb_query_tree_children_length(tree.get())};
}

std::string Desktop::Property(uint32_t window, const std::string& name) {
  const auto naming = xcb_intern_atom(x_, false, uint16_t(name.size()), name.data());
  const auto atom = Own(xcb_intern_atom_reply(x_, naming, nullptr));
  Check(atom != nullptr, "reaching the display");
  const auto request = xcb_get_property(x_, false, window, atom->atom, XCB_ATOM_ANY, 0, 256);
  const auto value = Own(xcb_get_property_reply(x_, request, nullptr));
  if (!value) return {};
  return {static_cast<const char*>(xcb_get_property_value(value.get())), value->value_len};
}

}  // namespace tolven::test
