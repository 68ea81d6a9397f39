#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "softcard/bytes.h"

namespace softcard {

// BER-TLV with tags of one or two bytes and lengths of up to two. Whatever is malformed, missing
// or unexpected is refused as wrong data. Values are views of the bytes that were parsed.
struct Tlv {
  uint16_t tag;
  ByteView value;
};

std::vector<Tlv> ParseTlvs(ByteView bytes);

// A template whose elements may come in any order, but each at most once.
class Template {
 public:
  Template(ByteView bytes, std::initializer_list<uint16_t> knownTags);

  std::optional<ByteView> Find(uint16_t tag) const;
  std::optional<uint8_t> FindByte(uint16_t tag) const;
  ByteView Get(uint16_t tag) const;
  ByteView Get(uint16_t tag, size_t size) const;
  uint8_t GetByte(uint16_t tag) const { return Get(tag, 1)[0]; }

 private:
  std::vector<Tlv> elements_;
};

// The value of the only element in `bytes`.
ByteView Unwrap(uint16_t tag, ByteView bytes);

// For values below 128 bytes: the card writes no longer ones.
Bytes Wrap(uint8_t tag, ByteView value);
Bytes Wrap(uint8_t tag, uint8_t value);

}  // namespace softcard
