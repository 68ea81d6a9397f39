// The user's mouse and keys go through the system's input queue, as those of real devices do.

#include "bio/desktop_windows.h"

#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <utility>

#include "bio/desktop.h"
#include "platform/code_page.h"

namespace tolven::test {
namespace {

HWND Find(int control) {
  const HWND dialog = FindWindowW(nullptr, L"TOLVEN Bio");
  return control == Desktop::kDialog ? dialog : GetDlgItem(dialog, control);
}

// Lets the dialog, if it is still there, deal with the input so far.
void Settle() {
  Sleep(10);
  SendMessageW(Find(Desktop::kDialog), WM_NULL, 0, 0);
}

void Send(INPUT input) { Check(SendInput(1, &input, sizeof input) == 1, "sending input"); }

// Every action names its place: the display may have reported an older one in between.
void Mouse(POINT place, DWORD action = 0) {
  const auto steps = [](int pixels, int extent) {
    return (pixels * 0x10000 + 0x8000) / GetSystemMetrics(extent);
  };
  Send({.type = INPUT_MOUSE,
        .mi = {steps(place.x, SM_CXSCREEN), steps(place.y, SM_CYSCREEN), 0,
               action | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 0, 0}});
  Settle();
}

void PressAndRelease(POINT from, POINT to) {
  Mouse(from);
  Mouse(from, MOUSEEVENTF_LEFTDOWN);
  Mouse(to);
  Mouse(to, MOUSEEVENTF_LEFTUP);
}

void Key(WORD key, DWORD flags, WORD character = 0) {
  Send({.type = INPUT_KEYBOARD, .ki = {key, character, flags, 0, 0}});
}

void Stroke(WORD key, bool shifted = false) {
  if (shifted) Key(VK_SHIFT, 0);
  Key(key, 0);
  Key(key, KEYEVENTF_KEYUP);
  if (shifted) Key(VK_SHIFT, KEYEVENTF_KEYUP);
}

// A window counts as visible a little before it takes input.
void AwaitInputReady() {
  const HWND dialog = AwaitShown(Desktop::kDialog);
  Await("the dialog to be in front", [&] { return GetForegroundWindow() == dialog; });
  Settle();
}

POINT MiddleOf(int control) {
  AwaitInputReady();
  RECT box;
  GetWindowRect(AwaitShown(control), &box);
  return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
}

std::vector<uint8_t> ReadPixels(Place place) {
  const HWND dialog = AwaitShown(Desktop::kDialog);
  const HDC context = GetDCEx(dialog, nullptr, DCX_CACHE);
  std::vector<uint8_t> reds;
  for (int y = 0; y < place.height; ++y) {
    for (int x = 0; x < place.width; ++x) {
      reds.push_back(GetRValue(GetPixel(context, place.x + x, place.y + y)));
    }
  }
  ReleaseDC(dialog, context);
  return reds;
}

}  // namespace

HWND AwaitShown(int control) {
  Await("control " + std::to_string(control), [&] { return IsWindowVisible(Find(control)); });
  return Find(control);
}

void PointAt(int control) { Mouse(MiddleOf(control)); }

bool MemoryHoldsWide(std::string_view text) {
  MEMORY_BASIC_INFORMATION region;
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) != 0;
       at += region.RegionSize) {
    if (region.State != MEM_COMMIT || region.Protect != PAGE_READWRITE) continue;
    std::vector<wchar_t> content(region.RegionSize / sizeof(wchar_t));
    ReadProcessMemory(GetCurrentProcess(), at, content.data(), region.RegionSize, nullptr);
    if (!std::ranges::search(content, text).empty()) return true;
  }
  return false;
}

size_t CountThreads() {
  const std::shared_ptr<void> snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0), CloseHandle);
  THREADENTRY32 thread{};
  thread.dwSize = sizeof thread;
  size_t count = 0;
  for (BOOL more = Thread32First(snapshot.get(), &thread); more;
       more = Thread32Next(snapshot.get(), &thread)) {
    count += thread.th32OwnerProcessID == GetCurrentProcessId();
  }
  return count;
}

// A caret that blinks would make two looks at the same edit differ.
Desktop::Desktop() {
  SetCaretBlinkTime(INFINITE);
  Mouse({0, 0});
}

// Frees a slot that a failed test has left waiting.
Desktop::~Desktop() {
  if (const HWND dialog = Find(kDialog)) PostMessageW(dialog, WM_CLOSE, 0, 0);
}

void Desktop::Click(int control) {
  const POINT middle = MiddleOf(control);
  PressAndRelease(middle, middle);
}

void Desktop::Drag(int fromX, int fromY, int toX, int toY) {
  AwaitInputReady();
  PressAndRelease({fromX, fromY}, {toX, toY});
}

void Desktop::Type(const std::string& text) {
  AwaitInputReady();
  SecureText wide(text.size());  // so that a test finds only the dialog's own traces of it
  wide.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(),
                                         int(wide.size()))));
  for (const wchar_t character : wide) {
    if (character == L'\n') {
      Stroke(VK_RETURN);
    } else {
      Key(0, KEYEVENTF_UNICODE, character);
      Key(0, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP, character);
    }
  }
  Settle();
}

void Desktop::Press(const std::string& keys) {
  static const std::map<std::string, WORD> kKeys = {{"BackSpace", VK_BACK}, {"Escape", VK_ESCAPE},
                                                    {"Return", VK_RETURN},  {"Tab", VK_TAB},
                                                    {"shift+Tab", VK_TAB},  {"space", VK_SPACE}};
  AwaitInputReady();
  DWORD delay = 12;
  std::istringstream words(keys);
  for (std::string word; words >> word;) {
    if (word == "--delay") {
      words >> delay;
    } else {
      Stroke(kKeys.at(word), word.starts_with("shift+"));
      Sleep(delay);
    }
  }
  Settle();
}

bool Desktop::Shows(int control) { return IsWindowVisible(Find(control)); }

// As another program sees it.
std::string Desktop::TextOf(int control) {
  wchar_t text[256] = {};
  InternalGetWindowText(AwaitShown(control), text, std::size(text));
  const std::u8string utf8 = std::filesystem::path(text).u8string();
  return {utf8.begin(), utf8.end()};
}

Place Desktop::PlaceOf(int control) {
  const HWND window = AwaitShown(control);
  RECT box;
  GetWindowRect(window, &box);
  POINT corner = {box.left, box.top};
  if (control != kDialog) ScreenToClient(GetParent(window), &corner);
  return {corner.x, corner.y, box.right - box.left, box.bottom - box.top};
}

// Controls paint in several steps, so this waits for the picture to stand still.
std::vector<uint8_t> Desktop::PixelsOf(int control) {
  std::vector<uint8_t> pixels;
  Await("a still picture", [&] {
    for (int i = 0; i < 5; ++i) Settle();
    const std::vector<uint8_t> before = std::exchange(pixels, ReadPixels(PlaceOf(control)));
    return before == pixels;
  });
  return pixels;
}

}  // namespace tolven::test
