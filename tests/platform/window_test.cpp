/*
 * Checks that KeptOnScreen leaves a reachable corner alone and centres a lost window.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

namespace tolven::test {
namespace {

TEST(Window, OneThatIsDraggedOutOfReachReturnsToTheMiddle) {
  const auto kept = [](int x, int y) {
    const Point corner = KeptOnScreen({x, y}, {800, 600}, {1000, 800});
    return std::pair(corner.x, corner.y);
  };
  EXPECT_EQ(kept(-790, -590), std::pair(-790, -590));
  EXPECT_EQ(kept(1000, 800), std::pair(1000, 800));
  for (const auto& lost : {kept(-791, 0), kept(0, -591), kept(1001, 0), kept(0, 801)}) {
    // The middle is (1000 - 800) / 2 = 100 across and (800 - 600) / 2 = 100 down.
    EXPECT_EQ(lost, std::pair(100, 100));
  }
}

}  // namespace
}  // namespace tolven::test
