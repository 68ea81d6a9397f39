#include "faults/trial.h"
#include "support/wire.h"

namespace tolven::test {
namespace {

// Numbers that, taken for the card's answer, would mean "not found" and "wrong PIN".
constexpr uint32_t kCommandLost = 2;
constexpr uint32_t kAnswerLost = 7;

struct Failure {
  const char* name;
  bool reachesCard;
  Duration duration;
};

constexpr Failure kFailures[] = {{"command lost", false, Duration::kOnce},
                                 {"answer lost", true, Duration::kOnce},
                                 {"pulled before", false, Duration::kForGood},
                                 {"pulled after", true, Duration::kForGood}};

Fault FailAt(size_t n, Failure failure) {
  return [=](Stage& stage) {
    stage.reader.before = [=](size_t index, const sim::Exchange&) {
      const bool pulled = failure.duration == Duration::kForGood && index > n;
      return pulled || (index == n && !failure.reachesCard) ? kCommandLost : 0;
    };
    stage.reader.after = [=](size_t index, sim::Exchange& exchange) {
      if (index == n) exchange.result = kAnswerLost;
    };
  };
}

template <typename Exception>
Fault ThrowAt(size_t n) {
  return [=](Stage& stage) {
    stage.reader.before = [=, calls = size_t{0}](size_t, const sim::Exchange&) mutable {
      if (calls++ == n) throw Exception();
      return 0u;
    };
  };
}

TEST_P(EachScenario, LosesNothingWhicheverExchangeFails) {
  Trial trial(GetParam());
  for (size_t n = 0; n < trial.undisturbed().size() ; ++n) {
    SCOPED_TRACE("exchange " + std::to_string(n) + ": " + HexOf(trial.undisturbed()[n].command).substr(0, 30));
    for (const Failure& failure : kFailures) {
      SCOPED_TRACE(failure.name);
      trial.Run(FailAt(n, failure), failure.duration);
    }
    SCOPED_TRACE("the callback throws");
    const bool memory = n % 2 == 0;
    const CK_RV rv = trial.Run(memory ? ThrowAt<std::bad_alloc>(n) : ThrowAt<int>(n));
    // Only on the way back from the second applet can the exception come too late to matter.
    if (trial.undisturbed()[n].command[2] != 0x04) {
      EXPECT_EQ(rv, memory ? CKR_HOST_MEMORY : CKR_FUNCTION_FAILED);
    }
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(, EachScenario, testing::ValuesIn(Scenarios()),
                         testing::PrintToStringParamName());

}  // namespace tolven::test
