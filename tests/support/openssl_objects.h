// OpenSSL's objects in tests, where any failure of the library throws.
#pragma once

#include <memory>
#include <stdexcept>

#include "host/attributes.h"

namespace tolven::test {

inline void Must(bool succeeded) {
  if (!succeeded) throw std::runtime_error("OpenSSL failed in a test's own step");
}

// The null check runs before the object gets an owner, so a failed constructor throws here and no
// empty owner reaches a test.
template <typename T>
std::shared_ptr<T> Own(T* object, void (*release)(T*)) {
  Must(object != nullptr);
  return {object, release};
}

template <typename T>
std::shared_ptr<T> FromDer(T* (*decode)(T**, const uint8_t**, long), void (*release)(T*),
                           const sim::Bytes& der) {
  // A d2i function moves the pointer it is given past what it read, so it gets a copy of the
  // address.
  const uint8_t* start = der.data();
  return Own(decode(nullptr, &start, static_cast<long>(der.size())), release);
}

template <typename T>
sim::Bytes ToDer(int (*encode)(const T*, uint8_t**), const std::type_identity_t<T>* object) {
  // With a null output an i2d function only returns the length. The second call writes and moves
  // start, while der keeps the beginning.
  const int length = encode(object, nullptr);
  Must(length > 0);
  sim::Bytes der(static_cast<size_t>(length));
  uint8_t* start = der.data();
  encode(object, &start);
  return der;
}

}  // namespace tolven::test
