/*
 * Fills an entry table with forwarding functions, one per slot, that share a single global
 * handler. With a handler set, a call is packed into a SlotCall and the handler decides whether
 * and how it proceeds; with none, it goes straight to the module.
 */
#include "faults/relay.h"

#include <bit>

#include "support/test_token.h"

namespace tolven::test {
namespace {

// Slots are plain function pointers without room for state, so the handler has to be global.
Relay::Handler currentHandler;

// A CardContext* at position 0 yields kNull and kNoCallback for argument 0; null pointers and
// plain values yield nothing.
template <typename T>
void ListDefects(T argument, size_t position, std::vector<Defect>& defects) {
  if constexpr (std::is_pointer_v<T>) {
    if (argument == nullptr) return;
    defects.push_back({Defect::kNull, position});
    if (std::is_same_v<T, const ByteVector*>) defects.push_back({Defect::kShortProfile, position});
    if (std::is_same_v<T, CardContext*>) defects.push_back({Defect::kNoCallback, position});
  }
}

template <typename T>
T Spoil(T argument, size_t position, std::optional<Defect> defect) {
  if (!defect || defect->argument != position) return argument;
  if (defect->kind == Defect::kNull) return {};
  if constexpr (std::is_same_v<T, const ByteVector*>) {
    // One byte short of a whole profile. Both are static because the module receives a pointer to
    // them.
    static const Bytes bytes(sizeof(TokenProfile) - 1, 2);
    static const ByteVector profile = sim::VectorOf(bytes);
    return &profile;
  }
  // Written into the caller's own context, so the callback is still null after the call.
  if constexpr (std::is_same_v<T, CardContext*>) argument->transmit = nullptr;
  return argument;
}

template <typename... Arguments>
using Slot = CK_RV (*)(Arguments...);

// Converts to the type of the slot.
template <size_t Number>
struct Relayed {
  template <typename... Arguments>
  static CK_RV Call(Arguments... arguments) {
    // Treats the table as an array of pointers, which requires every entry to be pointer-sized.
    const auto real = reinterpret_cast<Slot<Arguments...>>(
        std::bit_cast<std::array<void*, kSlotCount>>(Slots())[Number]);
    if (!currentHandler) return real(arguments...);

    return [&]<size_t... Positions>(std::index_sequence<Positions...>) {
      // Holds the arguments by reference, so proceed may be called only until the handler returns.
      SlotCall call = {Number, {}, [&]([[maybe_unused]] std::optional<Defect> defect) {
                         return real(Spoil(arguments, Positions, defect)...);
                       }};
      (ListDefects(arguments, Positions, call.possibleDefects), ...);
      return currentHandler(call);
    }
    (std::index_sequence_for<Arguments...>());
  }

  // The member being initialised fixes Arguments, which gives Call that slot's exact signature.
  template <typename... Arguments>
  operator Slot<Arguments...>() const {
    return &Call<Arguments...>;
  }
  operator const void*() const { return nullptr; }
};

template <size_t... Numbers>
EntryTable RelayedTable(std::index_sequence<Numbers...>) {
  return {Relayed<Numbers>()...};
}

}  // namespace

Relay::Relay(Handler handler) { currentHandler = std::move(handler); }

Relay::~Relay() { currentHandler = nullptr; }

const EntryTable& Relay::slots() {
  static const EntryTable table = RelayedTable(std::make_index_sequence<kSlotCount>());
  return table;
}

}  // namespace tolven::test
