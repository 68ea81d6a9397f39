// BER-TLV with one-byte tags and definite lengths of up to two bytes.
#pragma once

#include <optional>

#include "base/byte_writer.h"

namespace tolven {

inline constexpr uint8_t kTagInteger = 0x02;
inline constexpr uint8_t kTagBitString = 0x03;
inline constexpr uint8_t kTagOctetString = 0x04;
inline constexpr uint8_t kTagObjectIdentifier = 0x06;
inline constexpr uint8_t kTagUtf8String = 0x0C;
inline constexpr uint8_t kTagIa5String = 0x16;
inline constexpr uint8_t kTagSequence = 0x30;

inline constexpr uint8_t kDerNull[] = {0x05, 0x00};

// The tags [number] of a primitive and of a constructed element.
constexpr uint8_t ContextTag(uint8_t number) { return LowByte(0x80u | number); }
constexpr uint8_t ConstructedTag(uint8_t number) { return LowByte(0xA0u | number); }

struct TlvHeader {
  uint8_t tag;
  size_t headerSize;
  size_t valueSize;
};

struct TlvElement {
  uint8_t tag;
  ByteView value;
  ByteView whole;  // with tag and length
};

// What `data` begin with; nothing when it is malformed or cut short.
std::optional<TlvHeader> ParseTlvHeader(ByteView data);
std::optional<TlvElement> ParseTlv(ByteView data);

struct TlvSearch {
  std::optional<ByteView> value;
  bool malformed = false;  // the search ended at a broken element, not at the end of the data
};

// The first element with the tag. Constructed elements are not entered.
TlvSearch FindBerTlv(ByteView data, uint8_t tag);

// Descends through the first element with each tag in turn.
std::optional<ByteView> FindDerPath(ByteView data, std::initializer_list<uint8_t> tags);

// The shortest form of a length of up to 65535.
ByteWriter<3> DerLength(size_t length);

template <typename... Parts>
SecureBytes Tlv(uint8_t tag, const Parts&... parts) {
  return Join(tag, DerLength(TotalSize(parts...)), parts...);
}

// The INTEGER with the value of an unsigned big-endian number.
SecureBytes DerUnsigned(ByteView number);

}  // namespace tolven
