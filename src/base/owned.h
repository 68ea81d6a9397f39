// Ownership of what a C library hands out.
#pragma once

#include <memory>

#include "base/errors.h"

namespace tolven {

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* object) const {
    Free(object);
  }
};

template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

// Takes over what the library has just made; null fails the call.
template <auto Free, typename T>
Owned<T, Free> Created(T* object, CK_RV otherwise = CKR_FUNCTION_FAILED) {
  return Owned<T, Free>(&Required(object, otherwise));
}

}  // namespace tolven
