// This program has its own operator new, which the module uses too, to make allocations fail.
#include <cstdlib>
#include <new>

#include "faults/relay.h"
#include "faults/trial.h"

namespace {

// Allocations count only while the module itself runs, not the host's callback or another thread.
thread_local bool inModule = false;
size_t allocations = 0;
size_t failingAllocation = 0;  // counting from 1

}  // namespace

[[gnu::noinline]] void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return inModule && ++allocations == failingAllocation ? nullptr : std::malloc(size);
}

[[gnu::noinline]] void* operator new(size_t size) {
  if (void* memory = operator new(size, std::nothrow)) return memory;
  throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, size_t) noexcept { operator delete(memory); }

namespace tolven::test {
namespace {

auto Running(bool module, const auto& step) {
  const bool was = std::exchange(inModule, module);
  const auto result = step();
  inModule = was;
  return result;
}

// Plays the scenario with one allocation failing, and says how many were asked for.
std::pair<CK_RV, size_t> RunWithout(Trial& trial, size_t allocation) {
  std::optional<Relay> relay;
  const auto setUp = [&](Stage& stage) {
    static const TransmitCallback transmit = stage.host.context.transmit;
    stage.host.context.transmit = [](auto... arguments) {
      return Running(false, [&] { return transmit(arguments...); });
    };
    allocations = 0;
    failingAllocation = allocation;
    relay.emplace(
        [](const SlotCall& call) { return Running(true, [&] { return call.proceed({}); }); });
  };
  const CK_RV rv = trial.Run({.setUp = setUp, .tearDown = [&] { relay.reset(); }});
  return {rv, allocations};
}

TEST_P(EachScenario, LosesNothingWhicheverAllocationFails) {
  // A scenario with more allocations than this repeats itself, and gets a sample.
  constexpr size_t kMostRuns = 200;
  Trial trial(GetParam(), Relay::slots());
  const size_t total = RunWithout(trial, 0).second;
  ASSERT_TRUE(total != 0 || GetParam().name != "CreateData")
      << "the module has another operator new";
  for (size_t n = 1; n <= total && !HasFailure(); n += 1 + total / kMostRuns) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const auto [rv, asked] = RunWithout(trial, n);
    EXPECT_EQ(rv, asked >= n ? CKR_HOST_MEMORY : GetParam().result);
  }
}

}  // namespace
}  // namespace tolven::test
