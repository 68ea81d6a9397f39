// Plays a scenario under a fault, and compares what is left with the card before and after a run
// without one.
#pragma once

#include <set>

#include "faults/picture.h"
#include "scenarios/scenarios.h"

namespace tolven::test {

using Conversation = std::vector<sim::Exchange>;

// Sets a fault up on the stage.
using Fault = std::function<void(Stage&)>;

enum class Duration { kOnce, kForGood };

class Trial {
 public:
  explicit Trial(const Scenario& scenario, const EntryTable& slots = Slots());

  const Conversation& undisturbed() const { return normal_.carriedOut; }

  // Expects that nothing is lost, and that success means that the work is done.
  CK_RV Run(const Fault& fault, Duration duration = Duration::kOnce);

 private:
  struct Performance {
    Output output;
    Conversation carriedOut;
    softcard::Card card;
    std::vector<Template> sessionObjects;
  };

  Performance Perform(const Fault& fault) const;
  void ExpectWorkDone(const Performance& run, const Picture& picture);
  void ExpectNothingLost(const Picture& picture, std::optional<uint16_t> fileInTransit) const;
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
