// Plays a scenario under a fault, and compares what is left with the card before and after a run
// without one.
#pragma once

#include <set>

#include "faults/picture.h"
#include "scenarios/scenarios.h"

namespace tolven::test {

using Conversation = std::vector<sim::Exchange>;

// The status word of a command that the card has failed to carry out.
inline constexpr uint16_t kCardError = 0x6F00;

struct Fault {
  std::function<void(Stage&)> setUp;
  bool pullsCard = false;
  bool mayBeIgnored = false;  // it hits a step that the call can do without
  std::function<void()> tearDown = [] {};
};

class Trial {
 public:
  explicit Trial(const Scenario& scenario, const EntryTable& slots = Slots());

  const Conversation& undisturbed() const { return normal_.carriedOut; }

  // Expects that nothing is lost, and that success means that the work is done. Returns the result.
  CK_RV Run(const Fault& fault);

 private:
  struct Performance {
    Output output;
    Conversation carriedOut;
    softcard::Card card;
  };

  Performance Perform(const std::function<void(Stage&)>& setUp) const;
  void ExpectWorkDone(const Performance& run, const Picture& picture);
  void ExpectFilesKept(const Picture& picture, std::optional<uint16_t> fileInTransit) const;
  void ExpectObjectsKept(const Picture& picture, std::optional<uint16_t> fileInTransit) const;
  void ExpectHarmlessRetry(const softcard::Card& card);

  const Scenario& scenario_;
  const EntryTable& slots_;
  Stage pristine_;
  const Picture before_;
  const Performance normal_;
  const Picture after_;
  std::map<Bytes, Picture> pictures_;  // by the commands that made the card what it is
  std::set<std::pair<const Picture*, bool>> judged_;
};

class EachScenario : public testing::TestWithParam<Scenario> {};

void PrintTo(const Scenario& scenario, std::ostream* out);

}  // namespace tolven::test
