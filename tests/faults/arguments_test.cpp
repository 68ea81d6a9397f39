// Every call that the scenarios make, with each of its arguments spoilt in turn.
#include <gmock/gmock.h>

#include <map>
#include <set>

#include "faults/relay.h"
#include "scenarios/scenarios.h"

namespace tolven::test {
namespace {

#define SLOT(name) (offsetof(EntryTable, name) / sizeof(void*))

using Results = std::map<std::pair<size_t, Defect>, std::set<CK_RV>>;

void PlayWithDefect(const Scenario& scenario, size_t callNumber, Defect defect, Results& results) {
  Stage stage(scenario.setting, scenario.userType, Relay::slots());
  size_t calls = 0;
  const Relay relay([&](const SlotCall& call) {
    if (calls++ != callNumber) return call.proceed({});
    const CK_RV rv = call.proceed(defect);
    results[{call.slot, defect}].insert(rv);
    // What these two were not shown still has to be released.
    if (call.slot == SLOT(freeBuffer) || call.slot == SLOT(freeSensitiveBuffer)) call.proceed({});
    return rv;
  });
  scenario.play(stage);
}

TEST(Arguments, AreCheckedInEverySlot) {
  Results results;
  for (const Scenario& scenario : Scenarios()) {
    std::vector<SlotCall> calls;
    {
    Stage stage(scenario.setting, scenario.userType, Relay::slots());
    const Relay relay([&](const SlotCall& call) { calls.push_back(call); return call.proceed({}); });
    scenario.play(stage);
    }
    std::map<size_t, int> seen;
    for (size_t i = 0; i < calls.size(); ++i) {
      if (++seen[calls[i].slot] > 2) continue;
      for (Defect defect : calls[i].possibleDefects) PlayWithDefect(scenario, i, defect, results);
    }
  }
  size_t last = 99;
  for (auto& [key, set] : results) {
    if (key.first != last) printf("\n%zu:", last = key.first);
    if (set == std::set<CK_RV>{7}) continue;
    printf(" %zu%s=", key.second.argument, key.second.kind == 0 ? "" : key.second.kind == 1 ? "s" : "c");
    for (auto rv : set) printf("%x,", rv);
  }
}

}  // namespace
}  // namespace tolven::test
