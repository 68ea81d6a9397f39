// Ownership of what Windows hands out.
#pragma once

#include <windows.h>

#include <memory>

namespace tolven {

// The address of an imported function is no constant, so the owner carries it.
template <typename Handle>
using OwnedHandle = std::shared_ptr<std::remove_pointer_t<Handle>>;

// A null handle is never released.
template <typename Handle>
OwnedHandle<Handle> Own(Handle handle, auto release) {
  return handle != nullptr ? OwnedHandle<Handle>(handle, release) : nullptr;
}

}  // namespace tolven
