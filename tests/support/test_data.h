// Bytes for tests to work on.
#pragma once

#include <cstdint>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolven::test {

// A file of tests/data.
inline std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream file(TOLVEN_TEST_DATA "/" + name, std::ios::binary);
  if (!file) throw std::invalid_argument("no fixture " + name);
  return {std::istreambuf_iterator<char>(file), {}};
}

// 00 01 02 and so on.
inline std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

}  // namespace tolven::test
