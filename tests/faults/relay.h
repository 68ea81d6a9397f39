// An entry table that stands between host and module, so that a test can step into every call.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "tolven/tolven.h"

namespace tolven::test {

// What can be wrong with one argument, which counts from 0.
struct Defect {
  enum Kind { kNull, kShortProfile, kNoCallback } kind;
  size_t argument;

  friend auto operator<=>(const Defect&, const Defect&) = default;
};

struct SlotCall {
  size_t slot;
  std::vector<Defect> possibleDefects;
  // Passes the call on to the module.
  std::function<CK_RV(std::optional<Defect>)> proceed;
};

// While it lives, every call through slots() goes to the handler. One at a time.
class Relay {
 public:
  using Handler = std::function<CK_RV(const SlotCall&)>;

  explicit Relay(Handler handler);
  Relay(const Relay&) = delete;
  ~Relay();

  static const EntryTable& slots();
};

inline constexpr size_t kSlotCount = sizeof(EntryTable) / sizeof(void*);

}  // namespace tolven::test
