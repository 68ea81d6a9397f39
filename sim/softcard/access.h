#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "softcard/bytes.h"

namespace softcard {

enum class Operation {
  kDelete,
  kCreateChild,
  kRead,
  kUpdate,
  kAppend,
  kUse,  // of a PIN, a finger, a secret key or the private half of a pair
  kLoad,
  kChange,
  kUnblock,
  kUsePublicKey,
};

// Who may do one operation on a file.
struct Condition {
  enum class Kind { kNever, kAlways, kAnyoneVerified, kOneOfReferences, kRule };

  static Condition Always() { return {.kind = Kind::kAlways}; }
  static Condition AnyoneVerified() { return {.kind = Kind::kAnyoneVerified}; }
  static Condition Reference(uint8_t reference) {
    return {.kind = Kind::kOneOfReferences, .references = {reference}};
  }

  Kind kind = Kind::kNever;
  Bytes references{};
  uint8_t rule = 0;  // names a list of references in the rules file
};

bool IsRuleNumber(uint8_t byte);

// The meaning of one byte of the compact form, which differs between kinds of file.
struct AccessByte {
  size_t position;  // counting from 1
  Operation operation;
};

// What is not allowed is forbidden.
class AccessRules {
 public:
  static AccessRules OpenToAll();
  // The value of FCP tag 86. `layout` leaves out deletion, which all files have in the same place.
  static AccessRules FromCompact(ByteView bytes, std::span<const AccessByte> layout);
  // The value of FCP tag A0.
  static AccessRules FromExpanded(ByteView bytes);

  AccessRules& Allow(Operation operation, Condition condition);
  const Condition& For(Operation operation) const {
    return conditions_[static_cast<size_t>(operation)];
  }

 private:
  std::array<Condition, static_cast<size_t>(Operation::kUsePublicKey) + 1> conditions_;
};

}  // namespace softcard
