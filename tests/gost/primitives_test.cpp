/*
 * Checks the Streebog digest, the GOST 28147 cipher with its MAC, and the lookups from encoded
 * identifiers to parameter sets and curves. Expected values come from a shared table of known
 * answers and, for long messages, from libgcrypt as a second implementation. The cipher test walks
 * its own list of sets and the table's rows by one index, so both must stay in the same order.
 */
#include <gcrypt.h>
#include <gtest/gtest.h>

#include "base/errors.h"
#include "gost/gost28147.h"
#include "gost/streebog.h"
#include "support/known_answers.h"
#include "support/test_data.h"

namespace tolven::test {
namespace {

TEST(Streebog, GivesTheKnownAnswers) {
  for (const auto& row : KnownAnswers()["streebog256"]) {
    EXPECT_EQ(ToBytes(DigestStreebog256(HexField(row, "message"))), HexField(row, "digest"))
        << row["name"];
  }
}

TEST(Streebog, AgreesWithLibgcryptOnLongMessages) {
  // Libgcrypt wants this call before any other, as it initialises the library.
  gcry_check_version(nullptr);
  // With blocks of 64 bytes, 1023 is 15 blocks and 63 bytes, and 1025 is 16 blocks and one byte.
  // The 0xFF bytes make the running sum of the blocks carry through its whole width.
  for (const Bytes& message : {Counting(1023), Counting(1025), Bytes(70000, 0xFF)}) {
    Bytes expected(32);
    gcry_md_hash_buffer(GCRY_MD_STRIBOG256, expected.data(), message.data(), message.size());
    EXPECT_EQ(ToBytes(DigestStreebog256(message)), expected) << message.size();
  }
}

TEST(Gost28147, GivesTheKnownAnswersOfEverySet) {
  const CipherParamSet sets[] = {CipherParamSet::kCryptoProA, CipherParamSet::kCryptoProB,
                                 CipherParamSet::kCryptoProC, CipherParamSet::kCryptoProD,
                                 CipherParamSet::kTc26Z};
  for (size_t i = 0; i < std::size(sets); ++i) {
    const auto& row = KnownAnswers()["gost28147"].at(i);
    SCOPED_TRACE(row["set"]);
    const Gost28147Context cipher(HexField(row, "key"), sets[i]);

    // Three times over, so that both the four-block and the single-block loop run.
    Bytes plain;
    Bytes expected;
    for (int copy = 0; copy < 3; ++copy) {
      std::ranges::copy(HexField(row["ecb"], "in"), std::back_inserter(plain));
      std::ranges::copy(HexField(row["ecb"], "out"), std::back_inserter(expected));
    }
    Bytes data = plain;
    // Input and output are the same buffer, so this also covers work in place.
    cipher.CipherEcb(Direction::kEncrypt, data, data);
    EXPECT_EQ(data, expected);
    cipher.CipherEcb(Direction::kDecrypt, data, data);
    EXPECT_EQ(data, plain);

    for (const auto& mac : row["mac"]) {
      Gost28147Iv iv{};
      CopyInto(iv, HexField(mac, "iv"));
      EXPECT_EQ(ToBytes(cipher.ComputeMac(iv, HexField(mac, "in"))), HexField(mac, "out"));
    }
  }
}

TEST(ParameterSets, AreKnownByTheirWholeEncoding) {
  const std::pair<const char*, uint8_t> ciphers[] = {
      {"0607 2A85030202 1F01", 0x11}, {"0607 2A85030202 1F02", 0x12},
      {"0607 2A85030202 1F03", 0x13}, {"0607 2A85030202 1F04", 0x14},
      {"0607 2A85030202 1F07", 0x02}, {"0609 2A8503070102050101", 0x00}};
  for (const auto& [oid, code] : ciphers) {
    EXPECT_EQ(MapGost28147ParamSet(Hex(oid)), CipherParamSet{code}) << oid;
  }
  // One byte after a known identifier is enough to make it unknown.
  EXPECT_FALSE(MapGost28147ParamSet(Hex("0607 2A85030202 1F01 00")));
  EXPECT_THROW(Gost28147Context(Bytes(32), CipherParamSet::kCardOnly), TokenError);

  // Codes are not unique: 2301 and 2400 both give 2, so a code does not lead back to one
  // identifier.
  const std::pair<std::string, uint8_t> curves[] = {{"2300", 1}, {"2301", 2}, {"2302", 3},
                                                    {"2303", 4}, {"2400", 2}, {"2401", 4}};
  for (const auto& [tail, code] : curves) {
    EXPECT_EQ(Required(FindCurveByOid(Hex("0607 2A85030202" + tail))).code, code) << tail;
  }
}

}  // namespace
}  // namespace tolven::test
