#include "base/tlv.h"

#include "base/byte_reader.h"

namespace tolven {
namespace {

constexpr uint8_t kLongForm = 0x80;
constexpr uint8_t kOneLengthByte = kLongForm | 1;
constexpr uint8_t kTwoLengthBytes = kLongForm | 2;

}  // namespace

std::optional<TlvHeader> ParseTlvHeader(ByteView data) {
  ByteReader reader(data);
  if (!reader.Has(2)) return std::nullopt;
  const uint8_t tag = reader.Byte();
  const uint8_t first = reader.Byte();
  if (first < kLongForm) return TlvHeader{tag, 2, first};

  const size_t lengthBytes = first - kLongForm;
  if (first == kLongForm || first > kTwoLengthBytes || !reader.Has(lengthBytes))
    return std::nullopt;
  return TlvHeader{tag, 2 + lengthBytes, FromBigEndian(reader.Take(lengthBytes))};
}

std::optional<TlvElement> ParseTlv(ByteView data) {
  const auto header = ParseTlvHeader(data);
  if (!header || header->headerSize + header->valueSize > data.size()) return std::nullopt;
  const ByteView whole = data.first(header->headerSize + header->valueSize);
  return TlvElement{header->tag, whole.last(header->valueSize), whole};
}

TlvSearch FindBerTlv(ByteView data, uint8_t tag) {
  while (!data.empty()) {
    const auto element = ParseTlv(data);
    if (!element) return {std::nullopt, true};
    if (element->tag == tag) return {element->value};
    data = data.subspan(element->whole.size());
  }
  return {};
}

std::optional<ByteView> FindDerPath(ByteView data, std::initializer_list<uint8_t> tags) {
  std::optional<ByteView> value = data;
  for (uint8_t tag : tags) {
    if (value) value = FindBerTlv(*value, tag).value;
  }
  return value;
}

ByteWriter<3> DerLength(size_t length) {
  Require(length <= UINT16_MAX);
  if (length < kLongForm) return ByteWriter<3>().Put(LowByte(length));
  if (length <= UINT8_MAX) return ByteWriter<3>().Put(kOneLengthByte, LowByte(length));
  return ByteWriter<3>().Put(kTwoLengthBytes, BigEndian<2>(length));
}

SecureBytes DerUnsigned(ByteView number) {
  while (!number.empty() && number.front() == 0) number = number.subspan(1);
  const bool needsZero = number.empty() || number.front() > INT8_MAX;
  return needsZero ? Tlv(kTagInteger, uint8_t{0}, number) : Tlv(kTagInteger, number);
}

}  // namespace tolven
