// The ways in which an exchange with the card fails.
#pragma once

#include <memory>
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

// The card answers exchange `n` with `status`, after it has done the work or as if it had done
// nothing.
inline void AnswerExchange(sim::Reader& reader, size_t n, uint16_t status, bool workDone) {
  const auto untouched = std::make_shared<softcard::Card>(reader.card);
  reader.before = [=, &reader](size_t index, const sim::Exchange&) {
    if (index == n) *untouched = reader.card;
    return 0u;
  };
  reader.after = [=, &reader](size_t index, sim::Exchange& exchange) {
    if (index != n) return;
    if (!workDone) reader.card = *untouched;
    exchange.response.clear();
    exchange.status = status;
  };
}

}  // namespace tolven::test
