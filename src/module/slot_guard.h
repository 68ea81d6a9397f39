// The one place where failures become return codes, so that no exception reaches the host.
#pragma once

#include <new>
#include <type_traits>

#include "base/errors.h"

namespace tolven {

// Converts to the type of any slot whose arguments `Function` takes after the `Steps`, which are
// functions of higher layers that a lower one needs. It returns a CK_RV or, for success, nothing.
template <auto Function, auto... Steps>
struct Guarded {
  template <typename... Arguments>
  static CK_RV Call(Arguments... arguments) noexcept {
    try {
      if constexpr (std::is_void_v<decltype(Function(Steps..., arguments...))>) {
        Function(Steps..., arguments...);
        return CKR_OK;
      } else {
        return Function(Steps..., arguments...);
      }
    } catch (const TokenError& error) {
      return error.code();
    } catch (const std::bad_alloc&) {
      return CKR_HOST_MEMORY;
    } catch (...) {
      return CKR_FUNCTION_FAILED;
    }
  }

  template <typename... Arguments>
  using Slot = CK_RV (*)(Arguments...);

  template <typename... Arguments>
  constexpr operator Slot<Arguments...>() const {
    return &Call<Arguments...>;
  }
};

}  // namespace tolven
