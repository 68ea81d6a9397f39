// How a slot fails: a requirement that does not hold throws the CK_RV that the host will get.
#pragma once

#include <exception>
#include <optional>
#include <utility>

#include "tolven/pkcs11.h"

namespace tolven {

class TokenError : public std::exception {
 public:
  explicit TokenError(CK_RV code) : code_(code) {}
  CK_RV code() const { return code_; }
  const char* what() const noexcept override { return "token operation failed"; }

 private:
  CK_RV code_;
};

// A failure that ends the call wherever it arises, also in a step whose failure the call would
// otherwise survive.
class CallEndingError : public TokenError {
 public:
  using TokenError::TokenError;
};

[[noreturn]] inline void Fail(CK_RV code = CKR_FUNCTION_FAILED) { throw TokenError(code); }

inline void Require(bool condition, CK_RV otherwise = CKR_FUNCTION_FAILED) {
  if (!condition) Fail(otherwise);
}

template <typename T>
T Required(std::optional<T> value, CK_RV otherwise = CKR_FUNCTION_FAILED) {
  if (!value) Fail(otherwise);
  return *std::move(value);
}

template <typename T>
T& Required(T* pointer, CK_RV otherwise = CKR_FUNCTION_FAILED) {
  if (pointer == nullptr) Fail(otherwise);
  return *pointer;
}

// Runs a step whose failure does not end the call, and says how it went.
template <typename Step>
CK_RV Attempt(Step&& step) {
  try {
    step();
    return CKR_OK;
  } catch (const CallEndingError&) {
    throw;
  } catch (const TokenError& error) {
    return error.code();
  }
}

// The step's result, or nothing when it fails.
template <typename Step>
auto Tried(Step&& step) -> std::optional<decltype(step())> {
  try {
    return step();
  } catch (const CallEndingError&) {
    throw;
  } catch (const TokenError&) {
    return std::nullopt;
  }
}

// Runs a step whose every failure has one name for the host.
template <typename Step>
auto FailingWith(CK_RV code, Step&& step) {
  try {
    return step();
  } catch (const CallEndingError&) {
    throw;
  } catch (const TokenError&) {
    Fail(code);
  }
}

// One try at a piece of a take-back. Whatever goes wrong there, in the host's callback too,
// leaves the call's own failure as it was. Returns whether the piece was done.
template <typename Piece>
bool Once(Piece&& piece) {
  try {
    piece();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace tolven
