#pragma once

#include <gcrypt.h>

#include <cstddef>
#include <memory>
#include <type_traits>

#include "softcard/bytes.h"
#include "softcard/status_word.h"

// The card's cryptography comes from libgcrypt, which the module does not use: a slip in byte
// order on either side shows as a wrong result and cannot cancel out.
namespace softcard {

// Once for the process, and only if the host has not set the library up itself.
void StartLibgcrypt();

Bytes RandomBytes(size_t size);

inline void Check(gcry_error_t error) { Require(error == 0, StatusWord::kInternalError); }

template <auto Release>
struct Releaser {
  void operator()(auto* handle) const { Release(handle); }
};

template <typename Handle, auto Release>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, Releaser<Release>>;

using Number = Owned<gcry_mpi_t, gcry_mpi_release>;
using Expression = Owned<gcry_sexp_t, gcry_sexp_release>;

Number NewNumber();
Number ToNumber(ByteView bigEndian);
// Big-endian, padded on the left.
Bytes FromNumber(const Number& number, size_t size);

template <typename... Arguments>
Expression BuildExpression(const char* format, Arguments... arguments) {
  gcry_sexp_t expression = nullptr;
  Check(gcry_sexp_build(&expression, nullptr, format, arguments...));
  return Expression(expression);
}

Number NumberIn(const Expression& expression, const char* name);

}  // namespace softcard
