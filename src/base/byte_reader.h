// The one way in which bytes from the card, the host or a scanner are taken apart.
#pragma once

#include "base/bytes.h"
#include "base/errors.h"

namespace tolven {

// Reading past the end fails the call; ask Has() first where short input is no failure.
class ByteReader {
 public:
  explicit ByteReader(ByteView bytes) : rest_(bytes) {}

  bool Has(size_t count) const { return rest_.size() >= count; }
  bool AtEnd() const { return rest_.empty(); }
  ByteView Rest() const { return rest_; }

  ByteView Take(size_t count) {
    Require(Has(count));
    return TakeAtMost(count);
  }
  ByteView TakeAtMost(size_t count) {
    const ByteView taken = FirstAtMost(rest_, count);
    rest_ = rest_.subspan(taken.size());
    return taken;
  }
  void Skip(size_t count) { Take(count); }

  uint8_t Byte() { return Take(1)[0]; }
  uint16_t BigEndian16() { return static_cast<uint16_t>(FromBigEndian(Take(2))); }
  uint32_t BigEndian32() { return FromBigEndian(Take(4)); }
  uint16_t LittleEndian16() { return static_cast<uint16_t>(FromLittleEndian(Take(2))); }
  uint32_t LittleEndian32() { return FromLittleEndian(Take(4)); }

 private:
  ByteView rest_;
};

// Copies bytes that are exactly one plain record into that record.
template <typename Record>
Record RecordFrom(ByteView bytes) {
  Require(bytes.size() == sizeof(Record));
  Record record;
  CopyInto(MutableBytesOf(record), bytes);
  return record;
}

}  // namespace tolven
