#pragma once

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolven::test {

// The known answers of the GOST algorithms, read once.
inline const nlohmann::json& KnownAnswers() {
  static const nlohmann::json answers =
      nlohmann::json::parse(std::ifstream(TOLVEN_TEST_DATA "/gost-vectors.json"));
  return answers;
}

// Decodes pairs of hex digits and skips spaces. Throws on anything else, so that a slip in a
// test's own data cannot pass for a result.
inline std::vector<uint8_t> Hex(std::string_view text) {
  std::string digits(text);
  std::erase(digits, ' ');
  if (digits.size() % 2 != 0 ||
      digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw std::invalid_argument("not hex: " + std::string(text));
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::vector<uint8_t> HexField(const nlohmann::json& row, const char* name) {
  return Hex(row.at(name).get<std::string>());
}

}  // namespace tolven::test
