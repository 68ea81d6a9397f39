// How a card command went, and how that reaches the host.
#pragma once

#include <initializer_list>

#include "base/errors.h"

namespace tolven {

enum class [[nodiscard]] CardResult : uint32_t{
    kOk = 0,
    kBadArgument = 1,  // nothing was sent
    kNotFound = 2,
    kWrongLength = 3,
    kUnexpectedStatus = 5,  // or a malformed answer
    kPinIncorrect = 7,
    kPinBlocked = 8,
    kNoMemory = 9,
    kSecurityStatus = 10,
    kVerificationFailed = 12,
    kCancelled = 14,
    kTransportFailure = 15,  // whatever number the host's callback gave for it
};
using enum CardResult;

// The results that a step reports to the host under their own names.
using Reported = std::initializer_list<CardResult>;

// Fails the call unless the command succeeded: with the CK_RV that belongs to the result when it
// is among `reported`, and with CKR_FUNCTION_FAILED otherwise.
void Require(CardResult result, Reported reported = {});

// Whether a file or record is there. Not knowing fails the call.
inline bool Found(CardResult result) {
  if (result == kNotFound) return false;
  Require(result);
  return true;
}

// Whether the card let the session do it. Any other failure fails the call.
inline bool Permitted(CardResult result) {
  if (result == kSecurityStatus) return false;
  Require(result);
  return true;
}

// For a step that the call can do without.
inline void Ignore(CardResult) {}

}  // namespace tolven
