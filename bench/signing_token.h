// A token that holds the key and certificate of one of the tests' PKCS#12 files.
#pragma once

#include "support/test_token.h"

namespace tolven::bench {

using test::Bytes;
using test::Length;

inline constexpr char kFixturePassword[] = "secret";

struct SigningToken : test::UserToken {
  explicit SigningToken(const std::string& fixture) {
    const Bytes file = test::Fixture(fixture);
    // The array includes the terminating NUL, which is no part of the password: 7 bytes less 1
    // gives 6.
    if (host.Call(&EntryTable::importPkcs12, file.data(), Length(file), kFixturePassword,
                  Length(kFixturePassword) - 1, &certificate, nullptr, &privateKey) != CKR_OK) {
      throw std::runtime_error("cannot import " + fixture);
    }
    // Discards the import's exchanges, so a caller's count starts at zero.
    reader.TakeLog();
  }

  bool SignDetached(const Bytes& data) {
    // A detached signature leaves the data out, so its size does not grow with the data and a
    // fixed buffer will do.
    uint8_t signature[4096];
    uint32_t length = sizeof signature;
    return host.Call(&EntryTable::signPkcs7, data.data(), Length(data), &certificate, signature,
                     &length, &privateKey, nullptr, 0u, kPkcs7Detached) == CKR_OK;
  }

  ObjectHandle certificate{};
  ObjectHandle privateKey{};
};

}  // namespace tolven::bench
