// A user at a desktop of the test's own: a virtual display with a real mouse and keyboard, and a
// private temporary directory. The process uses both for as long as this lives. On Windows the
// desktop is the one that is there, so the tests take turns at it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

struct xcb_connection_t;

namespace tolven::test {

// Throws unless `condition` holds.
void Check(bool condition, const std::string& what);
// Throws when `condition` does not come true in good time.
void Await(const std::string& what, const std::function<bool()>& condition);

// Whether the process's writable memory holds the text in wide characters.
bool MemoryHoldsWide(std::string_view text);
size_t CountThreads();

struct Place {
  int x, y, width, height;
  friend bool operator==(Place, Place) = default;
};

// Controls go by their ids. Whatever acts on the dialog first waits for it to be there.
class Desktop {
 public:
  static constexpr int kDialog = 0;  // the window itself

  Desktop();
  Desktop(const Desktop&) = delete;
  ~Desktop();

  void Click(int control);
  // From one point of the screen to another.
  void Drag(int fromX, int fromY, int toX, int toY);
  void Type(const std::string& text);
  // Key names, such as "Tab shift+Tab Return".
  void Press(const std::string& keys);

  bool Shows(int control);
  std::string TextOf(int control);
  void AwaitText(int control, const std::string& text);
  // Of a control in the dialog, or of the dialog on the screen.
  Place PlaceOf(int control);
  std::vector<uint8_t> PixelsOf(int control);

  const std::filesystem::path& temporaryDirectory() const { return temporary_.path(); }

#ifndef _WIN32
  void UseKeyboardLayouts(const std::string& layouts);
  // The display goes away under its clients.
  void Crash();

 private:
  std::optional<uint32_t> Find(int control);
  uint32_t AwaitShown(int control);
  std::vector<uint32_t> ChildrenOf(uint32_t window);
  std::string Property(uint32_t window, const std::string& name);

  pid_t server_ = 0;
  xcb_connection_t* x_;
#endif

 private:
  ScratchDirectory temporary_;
};

}  // namespace tolven::test
