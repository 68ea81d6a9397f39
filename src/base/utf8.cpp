#include "base/utf8.h"

#include <bit>

#include "base/byte_reader.h"

namespace tolven {
namespace {

constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kHighSurrogates = 0xD800;
constexpr char32_t kLowSurrogates = 0xDC00;

std::optional<char32_t> TakeCharacter(ByteReader& reader) {
  // By the length of the sequence; a smaller character has a shorter one.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, kFirstSupplementary};

  const uint8_t lead = reader.Byte();
  const auto length = static_cast<size_t>(std::countl_one(lead));
  if (length == 0) return lead;
  if (length == 1 || length >= std::size(kSmallest) || !reader.Has(length - 1)) return std::nullopt;

  char32_t character = lead & (0x7Fu >> length);
  for (uint8_t next : reader.Take(length - 1)) {
    if (std::countl_one(next) != 1) return std::nullopt;
    character = character << 6 | (next & 0x3Fu);
  }
  const bool surrogate = character >= kHighSurrogates && character <= 0xDFFF;
  if (character < kSmallest[length] || character > 0x10FFFF || surrogate) return std::nullopt;
  return character;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(ByteView utf8) {
  std::u16string text;
  for (ByteReader reader(utf8); !reader.AtEnd();) {
    const auto character = TakeCharacter(reader);
    if (!character) return std::nullopt;
    if (*character < kFirstSupplementary) {
      text += static_cast<char16_t>(*character);
    } else {
      const char32_t offset = *character - kFirstSupplementary;
      text += static_cast<char16_t>(kHighSurrogates + (offset >> 10));
      text += static_cast<char16_t>(kLowSurrogates + (offset & 0x3FF));
    }
  }
  return text;
}

}  // namespace tolven
