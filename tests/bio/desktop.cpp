#include "bio/desktop.h"

#include <thread>

namespace tolven::test {

using namespace std::chrono_literals;

void Check(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error("failed: " + what);
}

void Await(const std::string& what, const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    Check(std::chrono::steady_clock::now() < deadline, "waiting for " + what);
    std::this_thread::sleep_for(5ms);
  }
}

void Desktop::AwaitText(int control, const std::string& text) {
  Await('"' + text + '"', [&] { return TextOf(control) == text; });
}

}  // namespace tolven::test
