// A logged-in token and a root authority, with what the tests of this folder ask about bytes.
#pragma once

#include "support/pki_steps.h"
#include "support/test_token.h"
#include "support/wire.h"

namespace tolven::test {

struct PkiTest : testing::Test, UserToken {
  const Authority root{"Root"};
  const Bytes document = Text("Pay 100 roubles.\r\n\n");
};

inline std::string Digits(std::string hex) {
  std::erase(hex, ' ');
  return hex;
}

inline Bytes FromHex(const std::string& hex) {
  const std::string digits = Digits(hex);
  Bytes bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

MATCHER_P(Holds, hex, "") {
  *result_listener << HexOf(arg);
  return HexOf(arg).find(Digits(hex)) != std::string::npos;
}

}  // namespace tolven::test
