// Putting byte strings together from single bytes and runs of bytes.
#pragma once

#include <concepts>

#include "base/bytes.h"
#include "base/errors.h"

namespace tolven {

// A part is a run of bytes, a uint8_t or an enumeration of one byte. Wider numbers must state
// their byte order.
inline ByteView PartBytes(ByteView part) { return part; }

template <typename Part>
requires(std::same_as<Part, uint8_t> || (std::is_enum_v<Part> && sizeof(Part) == 1)) ByteView
    PartBytes(const Part& part) {
  return BytesOf(part);
}

template <typename... Parts>
size_t TotalSize(const Parts&... parts) {
  return (size_t{0} + ... + PartBytes(parts).size());
}

// Appends to Bytes or SecureBytes.
template <typename Vector, typename... Parts>
void Append(Vector& target, const Parts&... parts) {
  for (ByteView part : {PartBytes(parts)...}) {
    const size_t end = target.size();
    target.resize(end + part.size());
    CopyInto(MutableBytes(target).subspan(end), part);
  }
}

template <typename... Parts>
SecureBytes Join(const Parts&... parts) {
  SecureBytes joined;
  joined.reserve(TotalSize(parts...));
  Append(joined, parts...);
  return joined;
}

// Up to `Capacity` bytes that never touch the heap and are wiped at the end of their life.
// Writing more fails the call.
template <size_t Capacity>
class ByteWriter {
 public:
  template <typename... Parts>
  ByteWriter& Put(const Parts&... parts) {
    for (ByteView part : {PartBytes(parts)...}) {
      CopyInto(MutableBytes(bytes_).subspan(size_), part);
      size_ += part.size();
    }
    return *this;
  }

  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return size_; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }

 private:
  SecureArray<Capacity> bytes_;
  size_t size_ = 0;
};

}  // namespace tolven
