// PKCS#12 files and certificates, as tests/data/make-pkcs12 made them.
#include "object_steps.h"

namespace tolven::test {
namespace {

using testing::Each;
using testing::HasSubstr;
using testing::IsSupersetOf;
using testing::Truly;

struct Imported {
  ObjectHandle certificate, publicKey, privateKey;
};

// The names are bound to the handles inside `result`, so the call fills them in place. They mean
// something only when `rv` is CKR_OK.
sim::Result<Imported> Import(sim::Host& host, const Bytes& file,
                             std::string_view password = "secret") {
  sim::Result<Imported> result;
  auto& [certificate, publicKey, privateKey] = result.value;
  result.rv = host.Call(&EntryTable::importPkcs12, file.data(), Length(file), password.data(),
                        Length(password), &certificate, &publicKey, &privateKey);
  return result;
}

sim::Result<Imported> Import(Store& store, const Bytes& file,
                             std::string_view password = "secret") {
  return Import(store.host, file, password);
}

TEST(Pkcs12, EachKindOfKeyIsImportedAndSignsForItsCertificate) {
  const Template rsa = {{CKA_PUBLIC_EXPONENT, Hex("010001")}};
  const Template ec = {{CKA_EC_PARAMS, Hex("06082A8648CE3D030107")}};
  const auto gost = [](const char* curve, const char* hash, bool derives) {
    return Template{{CKA_GOSTR3410_PARAMS, Hex(curve)},
                    {CKA_GOSTR3411_PARAMS, Hex(hash)},
                    {CKA_DERIVE, derives}};
  };
  // `signs` and `enciphers` are the uses expected of the private key, and `privateKey` holds the
  // further attributes it must have. `publicValue` names the attribute that carries the public key
  // for that kind.
  const struct {
    std::string name;
    CK_MECHANISM_TYPE mechanism;
    CK_ATTRIBUTE_TYPE publicValue;
    bool signs, enciphers;
    Template privateKey;
  } cases[] = {
      {"rsa1024", CKM_RSA_PKCS, CKA_MODULUS, true, true, rsa},
      {"rsa2048", CKM_RSA_PKCS, CKA_MODULUS, true, true, rsa},
      {"rc2-40", CKM_RSA_PKCS, CKA_MODULUS, false, true, rsa},
      {"p256", CKM_ECDSA, CKA_EC_POINT, true, false, ec},
      {"p256-explicit", CKM_ECDSA, CKA_EC_POINT, true, true, ec},
      {"gost2001", CKM_GOSTR3410, CKA_VALUE, true, true,
       gost("06072A850302022301", "06B7004ADF91DE7345", false)},
      {"gost2012", CKM_GOSTR3410, CKA_VALUE, true, true,
       gost("06072A850302022302", "06082A85030701010202", true)},
  };
  // One store for all the cases, so record numbers run from 1 to 7. The container names and the
  // last check rely on that order.
  Store store;
  sim::Host& host = store.host;
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const auto [certificate, publicKey, privateKey] = *Import(store, Fixture(each.name + ".p12"));
    const Bytes der = Fixture(each.name + ".der");
    EXPECT_EQ(*host.GetAttribute(certificate, CKA_VALUE), der);
    const std::string value = HexOf(*host.GetAttribute(publicKey, each.publicValue));
    // Guards the search below, since an empty or very short value would be found in almost any
    // certificate.
    ASSERT_GE(value.size(), 128u);
    // CKA_EC_POINT is wrapped in a DER OCTET STRING, whose header of two bytes, four hex digits,
    // does not occur in the certificate's copy of the point. The other values are compared from
    // their start.
    EXPECT_THAT(HexOf(der), HasSubstr(value.substr(each.publicValue == CKA_EC_POINT ? 4 : 0)));
    EXPECT_THAT(host.GetObjectAttributes(privateKey)->attributes,
                IsSupersetOf(each.privateKey.With(
                    {{CKA_PRIVATE, true}, {CKA_SIGN, each.signs}, {CKA_DECRYPT, each.enciphers}})));
    // The container number is the record number less one, so the first case gives "kxc00" and
    // p256, the fourth, which only signs, gives "ksc03". A single digit is enough for seven cases.
    EXPECT_EQ(store.CertificateNames().at(0x6400 + certificate.recordNumber),
              (each.enciphers ? "kxc0" : "ksc0") + std::to_string(publicKey.recordNumber - 1));

    const Bytes data(32, 0x42);
    if (each.signs) {
      const Bytes signature = *host.Sign(each.mechanism, privateKey, data);
      EXPECT_EQ(host.Verify(each.mechanism, publicKey, data, signature), CKR_OK);
    } else {
      // This key may not sign, so a round trip of encryption and decryption has to show that the
      // halves belong together.
      const Bytes encrypted = *host.Encrypt(each.mechanism, publicKey, data);
      EXPECT_EQ(*host.Decrypt(each.mechanism, privateKey, encrypted), data);
    }
  }
  // Only the last key, in record 7, may derive, and its pair has the reference 0xC7, just as
  // record 1 goes with 0xC1.
  EXPECT_TRUE(store.card.SecondAppletHasKeyPair(0xC7));
}

TEST(Pkcs12, TheObjectsAreNamedAfterRandomBytesOfTheCard) {
  Store store;
  // Every request for random bytes gets the same eight bytes. The name takes sixteen, so they
  // appear in it twice.
  Falsify(store, "0084", [](sim::Exchange& answer) { answer.response = Hex("0123456789ABCDEF"); });
  ASSERT_EQ(Import(store, Fixture("rsa2048.p12")).rv, CKR_OK);
  // The name has 36 characters, 0x24, and serves as CKA_ID. The label adds the eight of
  // "(Import)", which makes 44, or 0x2C. All three objects share this beginning and differ in the
  // privacy byte and in what follows.
  const auto record = [](const std::string& isPrivate, const std::string& rest) {
    const std::string id = HexOf("01234567-89ab-cdef-0123-456789abcdef");
    return Padded("00000001 01 01  00000002 01" + isPrivate + "00000170 01 00  00000003 2C" + id +
                  HexOf("(Import)") + "00000102 24" + id + rest);
  };
  EXPECT_EQ(store.Record(kPublicKeys, 1),
            record("00",
                   "00000100 04 00000000  00000104 01 01  0000010A 01 01  0000010B 01 01"
                   "00000163 01 00  00000121 04 00000800"));
  EXPECT_EQ(store.Record(kPrivateKeys, 1),
            record("01",
                   "00000100 04 00000000  00000105 01 01  00000108 01 01  00000109 01 01"
                   "00000163 01 00  00000165 01 00  00000164 01 00  00000121 04 00000800"));
  EXPECT_EQ(store.Records({0x7001, kCertificates}).at(0),
            record("00", "00000087 04 00000001  00000080 04 00000000  00000086 01 00"));
}

// A wrong password and unusable contents have different codes. The password is tried on the whole
// file first, because the file is then cut in half and counts as invalid data.
TEST(Pkcs12, WhatCannotBeImportedNeverReachesTheCard) {
  Store store;
  Bytes file = Fixture("p256.p12");
  EXPECT_EQ(Import(store, file, "wrong").rv, CKR_PIN_INCORRECT);
  EXPECT_EQ(Import(store, file, "").rv, CKR_PIN_INCORRECT);
  file.resize(file.size() / 2);
  EXPECT_EQ(Import(store, file).rv, CKR_DATA_INVALID);
  for (const std::string name :
       {"rsa3072", "rsa2048-short-exponent", "secp256k1-explicit", "gost2012-tc26"}) {
    EXPECT_EQ(Import(store, Fixture(name + ".p12")).rv, CKR_DATA_INVALID) << name;
  }
  EXPECT_TRUE(Sent(store, ""));
}

// The private key is CKA_PRIVATE, so a program that never logged in is refused before the first
// write, whatever the card has verified for the user's program.
TEST(Pkcs12, ARefusedImportLeavesNothingBehind) {
  Store store;
  sim::Host stranger(Slots(), store.reader);
  // Sixteen calls, one more than the fifteen records a key file can have. If each refusal left
  // something behind, the space for keys would be used up.
  for (int call = 0; call < 16; ++call) {
    EXPECT_EQ(Import(stranger, Fixture("p256.p12")).rv, CKR_USER_NOT_LOGGED_IN);
  }
  const auto empty = [](const Bytes& bytes) { return bytes == Bytes(bytes.size()); };
  // A record file comes with the first object of its kind.
  for (const softcard::Path& file :
       {softcard::Path{kPrivateKeys}, {kPublicKeys}, {0x7001, kCertificates}}) {
    SCOPED_TRACE(file.back());
    // The files need not exist, but any that do may hold nothing except cleared records.
    if (store.Has(file)) {
      EXPECT_THAT(store.Records(file), Each(Truly(empty)));
    }
  }
  EXPECT_TRUE(empty(store.File({0x7001, 0x70FD})));
  EXPECT_FALSE(store.Has({0x6101}));
  EXPECT_EQ(store.Counts(), Bytes(6));
  EXPECT_EQ(store.List(), Handles{});
  // The user's own program can still create a key pair, so the refusals have not blocked the card
  // for it.
  EXPECT_EQ(
      store.host
          .GenerateKeyPair(CKM_RSA_PKCS_KEY_PAIR_GEN,
                           {{CKA_TOKEN, true}, {CKA_MODULUS_BITS, 1024u}}, {{CKA_TOKEN, true}})
          .rv,
      CKR_OK);
}

TEST(CertificateImport, TakesTheGivenNamesOrNone) {
  Store store;
  // The length of the identifier is 1 even when the pointer is null, so a null pointer must count
  // as no identifier whatever length comes with it.
  const auto import = [&](const char* label, const uint8_t* id, const Bytes& der) {
    return store.host.Call(&EntryTable::importCertificate, label, id, 1u, der.data(), Length(der));
  };
  const Bytes der = Fixture("gost2012.der");
  EXPECT_EQ(import("label", Text("k").data(), der), CKR_OK);
  EXPECT_EQ(import(nullptr, nullptr, der), CKR_OK);
  EXPECT_EQ(import("label", nullptr, Text("no certificate")), CKR_DATA_INVALID);
  // No bytes at all is an error in the arguments, whereas bytes that are no certificate are
  // invalid data.
  EXPECT_EQ(import("label", nullptr, {}), CKR_ARGUMENTS_BAD);

  const auto objects = *store.host.EnumerateObjects();
  // Two calls succeeded, with the same certificate, and both are stored. The refused ones have
  // added nothing.
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_THAT(objects[0].attributes,
              IsSupersetOf(Template{{CKA_LABEL, "label"}, {CKA_ID, "k"}, {CKA_VALUE, der}}));
  EXPECT_THAT(objects[1].attributes, IsSupersetOf(Template{{CKA_LABEL, ""}, {CKA_ID, ""}}));
}

}  // namespace
}  // namespace tolven::test
