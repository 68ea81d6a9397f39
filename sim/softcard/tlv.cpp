/*
 * Splits BER-TLV bytes into tagged views and looks them up by tag. Each parse step takes bytes off
 * the front of the same view, so the steps must run in wire order; Template then admits only
 * known, unrepeated tags. Parsing copies no values, so the input must outlive the results, while
 * Wrap builds new bytes.
 */
#include "softcard/tlv.h"

#include <algorithm>

#include "softcard/status_word.h"

namespace softcard {
namespace {

constexpr uint8_t kTagContinues = 0x1F;
constexpr uint8_t kLongLength = 0x80;

ByteView Take(ByteView& bytes, size_t size) {
  // Must come first: first() and subspan() past the end are undefined.
  Require(size <= bytes.size(), StatusWord::kWrongData);
  const ByteView taken = bytes.first(size);
  bytes = bytes.subspan(size);
  return taken;
}

}  // namespace

std::vector<Tlv> ParseTlvs(ByteView bytes) {
  std::vector<Tlv> elements;
  while (!bytes.empty()) {
    // Five low bits set announce a second tag byte: 7F 49 is read as tag 0x7F49, while 81 stands
    // alone.
    const size_t tagSize = (bytes[0] & kTagContinues) == kTagContinues ? 2 : 1;
    const auto tag = static_cast<uint16_t>(FromBigEndian(Take(bytes, tagSize)));
    size_t length = Take(bytes, 1)[0];
    // 81 80 means 128 bytes and 82 01 00 means 256. A lone 80 gives a lengthSize of 0 and is
    // refused.
    if (length >= kLongLength) {
      const size_t lengthSize = length - kLongLength;
      Require(lengthSize == 1 || lengthSize == 2, StatusWord::kWrongData);
      length = FromBigEndian(Take(bytes, lengthSize));
    }
    elements.push_back({tag, Take(bytes, length)});
  }
  return elements;
}

Template::Template(ByteView bytes, std::initializer_list<uint16_t> knownTags) {
  for (const Tlv& element : ParseTlvs(bytes)) {
    // Find sees only the elements stored so far, so a repeated tag is refused at its second
    // occurrence.
    Require(std::ranges::count(knownTags, element.tag) != 0 && !Find(element.tag),
            StatusWord::kWrongData);
    elements_.push_back(element);
  }
}

std::optional<ByteView> Template::Find(uint16_t tag) const {
  const auto element = std::ranges::find(elements_, tag, &Tlv::tag);
  if (element == elements_.end()) return std::nullopt;
  return element->value;
}

std::optional<uint8_t> Template::FindByte(uint16_t tag) const {
  if (!Find(tag)) return std::nullopt;
  return GetByte(tag);
}

ByteView Template::Get(uint16_t tag) const {
  const std::optional<ByteView> value = Find(tag);
  Require(value.has_value(), StatusWord::kWrongData);
  return *value;
}

ByteView Template::Get(uint16_t tag, size_t size) const {
  const ByteView value = Get(tag);
  Require(value.size() == size, StatusWord::kWrongData);
  return value;
}

// The one-tag list refuses a foreign or second element, and Get refuses empty input.
ByteView Unwrap(uint16_t tag, ByteView bytes) { return Template(bytes, {tag}).Get(tag); }

Bytes Wrap(uint8_t tag, ByteView value) {
  const uint8_t header[] = {tag, static_cast<uint8_t>(value.size())};
  return Join({header, value});
}

Bytes Wrap(uint8_t tag, uint8_t value) { return {tag, 1, value}; }

}  // namespace softcard
