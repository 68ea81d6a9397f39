// Ownership of what the C libraries of the desktop hand out.
#pragma once

#include <memory>

namespace tolven {

template <auto Release>
struct Releasing {
  void operator()(auto* object) const { Release(object); }
};

template <typename T, auto Release>
using Owned = std::unique_ptr<T, Releasing<Release>>;

}  // namespace tolven
