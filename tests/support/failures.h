// The ways in which an exchange with the card fails.
#pragma once

#include <ostream>

#include "host/reader.h"

namespace tolven::test {

struct Failure {
  const char* name;
  bool reachesCard;
  bool forGood;  // every later exchange fails too
};

inline void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

inline constexpr Failure kFailures[] = {{"CommandLost", false, false},
                                        {"AnswerLost", true, false},
                                        {"CardPulledBefore", false, true},
                                        {"CardPulledAfter", true, true}};

inline void FailExchange(sim::Reader& reader, size_t n, Failure failure) {
  // Numbers that, taken for the card's answer, would mean "not found" and "wrong PIN".
  constexpr uint32_t kCommandLost = 2;
  constexpr uint32_t kAnswerLost = 7;
  reader.before = [=](size_t index, const sim::Exchange&) {
    const bool lost = index == n ? !failure.reachesCard : index > n && failure.forGood;
    return lost ? kCommandLost : 0;
  };
  reader.after = [=](size_t index, sim::Exchange& exchange) {
    if (index == n) exchange.result = kAnswerLost;
  };
}

}  // namespace tolven::test
