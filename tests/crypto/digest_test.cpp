// Digests, the secure reader and random numbers.
#include "crypto/keys.h"

namespace tolven::test {
namespace {

using sim::Display;

TEST(Digest, AgreesWithOpenSsl) {
  TestToken token(FactoryCard());
  const std::pair<CK_MECHANISM_TYPE, const char*> digests[] = {
      {CKM_MD5, "md5"},
      {CKM_SHA_1, "sha1"},
      {CKM_SHA224, "sha224"},
      {CKM_SHA256, "sha256"},
      {CKM_SHA384, "sha384"},
      {CKM_SHA512, "sha512"},
      {CKM_GOSTR3411, "md_gost94"},
      {CKM_GOSTR3411_12_256, "md_gost12_256"}};
  for (const auto& [type, name] : digests) {
    // The lengths cover no data at all, one whole 64-byte block, and an input that ends in a
    // partial block: for SHA-256, 1001 = 15 * 64 + 41. SHA-384 and SHA-512 have 128-byte blocks,
    // so 64 bytes is already a partial block for them.
    for (const Bytes& data : {Bytes(), Counting(64), Counting(1001)}) {
      EXPECT_EQ(*token.host.Digest(type, data), peer::Digest(name, data)) << name;
    }
  }
}

TEST(Digest, InitKeepsOnlyAKnownHashParameter) {
  TestToken token(FactoryCard());
  const auto init = [&](const Mechanism& mechanism) {
    return StateAfter(token.host, &EntryTable::digestInit, mechanism.Record());
  };
  EXPECT_EQ(*init(CKM_GOSTR3411), "");
  // The saved state is one byte followed by the parameter as it was given. Either known OID is
  // accepted with either GOST mechanism, so here the older mechanism keeps the newer hash's OID,
  // and the next line does the reverse.
  EXPECT_EQ(*init({CKM_GOSTR3411, kStreebogOid}), "0A" + HexOf(kStreebogOid));
  EXPECT_EQ(*init({CKM_GOSTR3411_12_256, kGost94Oid}), "09" + HexOf(kGost94Oid));
  EXPECT_EQ(init({CKM_GOSTR3411, Hex("06072A850302021E00")}).rv, CKR_MECHANISM_PARAM_INVALID);
  EXPECT_EQ(init({CKM_GOSTR3411, Bytes(40)}).rv, CKR_MECHANISM_PARAM_INVALID);
  // An OID that the GOST mechanisms accept is still a bad parameter for a hash that takes none.
  EXPECT_EQ(init({CKM_SHA256, kGost94Oid}).rv, CKR_MECHANISM_PARAM_INVALID);
  EXPECT_EQ(init(CKM_GOSTR3411_12_512).rv, CKR_MECHANISM_INVALID);
}

TEST(SecureReader, IsShownTheDataInPieces) {
  TestToken token(FactoryCard());
  token.reader.MakeSecure(Display::kConfirms);
  const Bytes data = Counting(500);
  EXPECT_EQ(*token.host.Digest(CKM_GOSTR3411_12_256, data), peer::Digest("md_gost12_256", data));
  EXPECT_EQ(token.reader.shown, data);
  // The last byte of each header is the length sent: E1 + E1 + 35 is 225 + 225 + 53 = 503, three
  // more than the 500 bytes of data.
  EXPECT_EQ(Headers(token, 0x01), "F001040100 F0010402E1 F0010402E1 F001040235 F001040301");

  // Neither an empty GOST digest nor a SHA-1 digest reaches the display: each call sends one
  // FFFF03 and no F001 command.
  EXPECT_EQ(token.host.Digest(CKM_GOSTR3411, {}).rv, CKR_OK);
  EXPECT_EQ(token.host.Digest(CKM_SHA_1, data).rv, CKR_OK);
  EXPECT_THAT(token.TakeCommands(), testing::ElementsAre("FFFF03", "FFFF03"));
}

TEST(SecureReader, IsKnownByItsName) {
  TestToken token(FactoryCard());
  // A display that refuses shows whether it was asked: the call is cancelled if the name was
  // recognised and succeeds if it was not.
  token.reader.MakeSecure(Display::kRefuses);
  const std::pair<std::u16string, CK_RV> names[] = {
      {u"VANTOREL1", CKR_FUNCTION_CANCELED}, {u"vantorel", CKR_OK}, {u"vantorem reader", CKR_OK}};
  for (const auto& [name, expected] : names) {
    token.reader.name = name;
    // A UTF-16 string has no stream output here, so the length (9, 8 or 15) identifies the failing
    // row.
    EXPECT_EQ(token.host.Digest(CKM_GOSTR3411, {1}).rv, expected) << name.size();
  }
}

TEST(SecureReader, DecidesWhetherTheCardSigns) {
  UserToken token;
  const KeyPair pair = GenerateGostPair(token.host);
  const std::pair<Display, CK_RV> verdicts[] = {
      {Display::kConfirms, CKR_OK},
      {Display::kRefuses, CKR_FUNCTION_CANCELED},
      {Display::kReturnsOtherDigest, CKR_FUNCTION_FAILED}};
  for (const auto& [display, expected] : verdicts) {
    token.reader.MakeSecure(display);
    EXPECT_EQ(token.host.Digest(CKM_GOSTR3411, Text("pay")).rv, expected);
    for (auto type : {CKM_GOSTR3410_WITH_GOSTR3411, CKM_GOSTR3410_WITH_GOSTR3411_12_256}) {
      EXPECT_EQ(token.host.Sign(type, pair.privateKey, Text("pay")).rv, expected);
      // The signing command may go out only after the display has confirmed; its last byte, 20, is
      // the 32 bytes of the digest.
      EXPECT_EQ(Headers(token, 0x2A), expected == CKR_OK ? "002A9E9A20" : "");
    }
  }
}

TEST(SecureReader, AMalformedAnswerIsAFailure) {
  TestToken token(FactoryCard());
  token.reader.MakeSecure(Display::kConfirms);
  const std::pair<const char*, void (*)(sim::Exchange&)> faults[] = {
      {"FFFF03", [](sim::Exchange& e) { e.response.clear(); }},
      {"F0010101", [](sim::Exchange& e) { e.response.clear(); }},
      {"F0010101", [](sim::Exchange& e) { e.status = 0x6600; }},
      {"F0010102", [](sim::Exchange& e) { e.status = 0x6601; }},
      {"F0010103", [](sim::Exchange& e) { e.response.pop_back(); }},
      {"F0010103", [](sim::Exchange& e) { e.response.push_back(0); }}};
  for (const auto& [command, fault] : faults) {
    Falsify(token, command, fault);
    EXPECT_EQ(token.host.Digest(CKM_GOSTR3411, {1}).rv, CKR_FUNCTION_FAILED) << command;
    // The falsified command must be the last one sent, so the call stops at the first bad answer.
    // An answer one byte short and one a byte too long both count as bad.
    EXPECT_THAT(token.TakeCommands().back(), testing::StartsWith(command));
  }
}

TEST(Random, ComesFromTheCardEightBytesAtATime) {
  TestToken token(FactoryCard());
  Bytes random(20);
  EXPECT_EQ(token.host.Call(&EntryTable::generateRandom, random.data(), 0u), CKR_ARGUMENTS_BAD);
  ASSERT_EQ(token.host.Call(&EntryTable::generateRandom, random.data(), 20u), CKR_OK);
  const auto log = token.reader.TakeLog();
  // Twenty bytes take three reads of eight, and the last four of the 24 are dropped, hence the
  // prefix comparison below. The refused zero-length request adds no exchange to the count.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_THAT(HexOf(Join({log[0].response, log[1].response, log[2].response})),
              testing::StartsWith(HexOf(random)));
}

}  // namespace
}  // namespace tolven::test
