/*
 * Checks the certificate requests that the module builds from a key pair and lists of texts. Most
 * tests look for expected DER pieces in the result, written as hex whose spaces merely group the
 * bytes. Others expect a certain error code, or replace the card's reply to the signature command
 * to bring about rare signatures. With and WithExtension use the fixture's P-256 pair; tests about
 * other keys make their own.
 */
#include <openssl/x509v3.h>

#include "pki/pki_test.h"

namespace tolven::test {
namespace {

using testing::Not;
using Strings = std::vector<std::string>;

struct Requests : PkiTest {
  sim::Result<Bytes> With(const RequestTexts& texts) {
    return Request(host, keys.publicKey, texts);
  }
  // With withCriticality off, the texts come in pairs of name and value, without a third text for
  // criticality.
  sim::Result<Bytes> WithExtension(const std::string& name, const std::string& value) {
    return With({.extensions = Strings{name, value}, .withCriticality = false});
  }

  // The id keeps this pair apart from the pairs with empty ids that some tests add.
  const sim::KeyPair keys = MakeKeyPair(host, KeyType::kP256, {{CKA_ID, "first"}});
};

TEST_F(Requests, NameTheAlgorithmsOfTheKey) {
  // The key is created with these parameter bytes, and the last row expects to find the same bytes
  // in the request.
  const Template exchangeB = {{CKA_GOSTR3410_PARAMS, FromHex("06072A850302022401")}};
  const char* gost2012 = "300A 06082A85030701010302 034100";
  // The two kGost2001 rows differ only in the attribute 1.2.643.7.1.1.2.2. It switches the
  // identifiers of both key and signature, and is not itself written: the expected A000 is an
  // empty attribute set.
  const struct {
    KeyType type;
    Template attributes;
    Strings requestAttributes;
    const char* key;
    const char* signature;
  } cases[] = {
      {KeyType::kRsa1024, {}, {}, "0203010001 A000", "300D 06092A864886F70D010105 0500 03818100"},
      {KeyType::kP256, {}, {}, "06082A8648CE3D030107 03420004", "300A 06082A8648CE3D040302 03"},
      {KeyType::kGost2001,
       {},
       {},
       "301C 06062A8503020213 3012 06072A850302022301 06072A850302021E01 0343000440",
       "A000 300A 06062A8503020203 0500 034100"},
      {KeyType::kGost2001,
       {},
       {"1.2.643.7.1.1.2.2", ""},
       "301F 06082A85030701010101 3013 06072A850302022301 06082A85030701010202",
       "A000 300A 06082A85030701010302 034100"},
      {KeyType::kGost2012, exchangeB, {}, "3013 06072A850302022401 06082A85030701010202", gost2012},
  };
  for (const auto& row : cases) {
    const sim::KeyPair pair = MakeKeyPair(host, row.type, row.attributes);
    const Bytes request = *Request(host, pair.publicKey, {.attributes = row.requestAttributes});
    EXPECT_THAT(request, Holds(row.key));
    EXPECT_THAT(request, Holds(row.signature));
  }
}

TEST_F(Requests, EncodeEachSubjectFieldInItsStringType) {
  const Bytes request =
      *With({{"CN", "Иван", "1.2.643.100.1", "1", "1.2.643.100.5", "2", "1.2.643.100.3", "3",
              "1.2.643.3.131.1.1", "4", "1.2.643.100.4", "5", "SNILS", "12345678901"}});
  // Each piece is the end of the field's identifier, then string type, length and text. "Иван"
  // gives 0C08: a UTF8String of eight bytes for four letters. The fields given by number become
  // NumericString, 12. SNILS has the same identifier as 1.2.643.100.3, yet by name it is written
  // as a UTF8String of eleven characters, 0C0B.
  for (const char* field : {"550403 0C08 D098D0B2D0B0D0BD", "2A85036401 120131",
                            "2A85036405 120132", "2A85036403 120133", "2A85030381030101 120134",
                            "2A85036404 120135", "2A85036403 0C0B 3132"}) {
    EXPECT_THAT(request, Holds(field));
  }
}

TEST_F(Requests, CarryAttributesAndExtensions) {
  const char* extensionRequest = "06092A864886F70D01090E";
  EXPECT_THAT(*With({.attributes = {"1.2.3.4", "я"}}), Holds("06032A0304 3104 0C02D18F"));
  // No list and an empty list differ: without a list the extension request is left out, while an
  // empty list yields one with an empty sequence, 3000.
  EXPECT_THAT(*With({}), Not(Holds(extensionRequest)));
  EXPECT_THAT(*With({.extensions = Strings()}), Holds(extensionRequest + std::string("31023000")));
  // By default extensions come in threes: name, value, criticality. The text "0" leaves the flag
  // out, as for certificatePolicies, while the empty text sets it, hence 0101FF after keyUsage.
  EXPECT_THAT(
      *With({.extensions = Strings{"certificatePolicies", "1.2.643.100.113.1", "0", "keyUsage",
                                   "digitalSignature", ""}}),
      Holds("0603551D20 040C 300A 3008 06062A8503647101 300E 0603551D0F 0101FF 040403020780"));
  // Without the third text, the prefix "critical," in the value sets the flag.
  EXPECT_THAT(*WithExtension("keyUsage", "critical,digitalSignature"), Holds("551D0F 0101FF"));
  const std::string signTools = "signTool:a,cATool:b,signToolCert:c,cAToolCert:d";
  const char* signToolValue = "040E 300C 0C0161 0C0162 0C0163 0C0164";
  EXPECT_THAT(*WithExtension("issuerSignTool", signTools),
              Holds("06052A85036470" + std::string(signToolValue)));
  EXPECT_THAT(*WithExtension("issuerSignTool", "critical, " + signTools),
              Holds("06052A85036470 0101FF" + std::string(signToolValue)));
  // A value may also be given as finished DER, which is taken over byte for byte.
  EXPECT_THAT(*WithExtension("issuerSignTool", "DER:3000"), Holds("06052A85036470 04023000"));
  // The number denotes the same extension as issuerSignTool, but the signTool syntax is understood
  // only under the name.
  EXPECT_EQ(WithExtension("1.2.643.100.112", signTools).rv, 0x80000303);
}

TEST_F(Requests, SayWhichTextIsWrong) {
  // The code tells which list is at fault: 0x80000301 the subject, 0x80000302 the attributes,
  // 0x80000303 the extensions.
  EXPECT_EQ(With({{"nonsense", "x"}}).rv, 0x80000301);
  EXPECT_EQ(With({{"CN", "\xFF"}}).rv, 0x80000301);
  EXPECT_EQ(With({.attributes = {"nonsense", "x"}}).rv, 0x80000302);
  EXPECT_EQ(WithExtension("nonsense", "x").rv, 0x80000303);
  const std::string policy = "language:id-ppl-anyLanguage,policy:";
  // The passing case proves that the syntax is in order, so the next refusal is due to "file:",
  // with which OpenSSL would read a local file into the extension.
  EXPECT_EQ(WithExtension("proxyCertInfo", policy + "text:x").rv, CKR_OK);
  EXPECT_EQ(
      WithExtension("proxyCertInfo", policy + "file:" TOLVEN_TEST_DATA "/gost-vectors.json").rv,
      0x80000303);
}

TEST_F(Requests, SurviveTextsThatWantAConfigurationOrLackAValue) {
  // These values refer to sections of a configuration that does not exist, or name an option
  // without the value it needs.
  const char* values[] = {"",
                          "@section",
                          "hash",
                          "keyid",
                          "keyid:always,issuer:always",
                          "issuer:copy",
                          "email:copy",
                          "email:move",
                          "dirName:section",
                          "1.2.3,@section",
                          "section",
                          "ASN1:SEQUENCE:section",
                          "ASN1:IMP",
                          "otherName:1.2.3;SEQUENCE:section",
                          "fullname",
                          "relativename",
                          "relativename:section",
                          "onlysomereasons",
                          "AS",
                          "IPv4",
                          "IPv4-SAFI",
                          "signTool",
                          "language",
                          "policy",
                          "permitted;DNS",
                          "OCSP;URI",
                          "CA",
                          "1"};
  constexpr int kBeyondKnownNids = 1300;
  for (int nid = 1; nid < kBeyondKnownNids; ++nid) {
    // Only identifiers for which OpenSSL has an extension method can parse a text value, so the
    // others are skipped.
    if (X509V3_EXT_get_nid(nid) == nullptr) continue;
    for (const char* value : values) {
      // Either result will do. What counts is that the call returns with one of the two codes and
      // does not crash on a missing configuration or value.
      EXPECT_THAT(WithExtension(OBJ_nid2sn(nid), value).rv, testing::AnyOf(CKR_OK, 0x80000303))
          << OBJ_nid2sn(nid) << " = " << value;
    }
  }
}

TEST_F(Requests, AreSignedByThePublicKeysOwnPartnerWhenIdsAreEmpty) {
  // A decoy: it has an empty id like the next pair, so the id cannot tell which private key
  // belongs to the public one.
  MakeKeyPair(host, KeyType::kP256, {});
  const sim::KeyPair last = MakeKeyPair(host, KeyType::kP256, {});
  const auto request = FromDer(d2i_X509_REQ, X509_REQ_free, *Request(host, last.publicKey));
  // The request is checked with the public key it carries, which succeeds only if the matching
  // private key signed it.
  EXPECT_EQ(X509_REQ_verify(request.get(), X509_REQ_get0_pubkey(request.get())), 1);
}

TEST_F(Requests, KeepASignatureThatEndsInZerosWhole) {
  const sim::KeyPair gost = MakeKeyPair(host, KeyType::kGost2012, {});
  // Replaces the card's signature with 64 zero bytes.
  reader.after = [](size_t, sim::Exchange& exchange) {
    if (HexOf(exchange.command).starts_with("002A9E9A")) exchange.response.assign(64, 0);
  };
  // 034100 is a BIT STRING of 65 bytes, the first of which counts the unused bits. OpenSSL drops
  // trailing zeros from a bit string unless told otherwise, as is right for keyUsage above, but
  // here it would shorten the signature.
  EXPECT_THAT(*Request(host, gost.publicKey), Holds("034100" + Times(64, "00")));
}

TEST_F(Requests, LeaveRoomForALongerEcdsaSignature) {
  // Both 32-byte halves now start with a set bit, so DER puts a zero byte before each and the
  // ECDSA signature reaches its greatest length.
  reader.after = [](size_t, sim::Exchange& exchange) {
    if (HexOf(exchange.command).starts_with("002A9E9A")) exchange.response.assign(64, 0x80);
  };
  Bytes output = *With({});
  for (const uint32_t capacity : {Length(output) - 1, Length(output)}) {
    uint32_t length = capacity;
    const bool fits = capacity == output.size();
    EXPECT_EQ(RequestInto(host, keys.publicKey, {}, nullptr, output.data(), &length),
              fits ? CKR_OK : CKR_BUFFER_TOO_SMALL);
    // A refused call reports 100 bytes more than this output, because the next ECDSA signature may
    // be longer. If the output had 400 bytes, a capacity of 399 would report 500, and a capacity
    // of 400 would succeed and report 400.
    EXPECT_EQ(length, output.size() + (fits ? 0 : 100));
  }
}

TEST_F(Requests, NeedAUsablePair) {
  const sim::KeyPair gost = MakeKeyPair(host, KeyType::kGost2012, {});
  const sim::KeyPair retired = MakeKeyPair(host, KeyType::kGost2012, {{CKA_END_DATE, "20200101"}});
  EXPECT_EQ(Request(host, {1, {0xFF, 0xFF}}).rv, CKR_OBJECT_HANDLE_INVALID);
  // The private key belongs to another pair than the public key.
  EXPECT_EQ(Request(host, keys.publicKey, {}, &gost.privateKey).rv, CKR_FUNCTION_FAILED);
  EXPECT_EQ(Request(host, retired.publicKey).rv, CKR_FUNCTION_FAILED);
  // Refusal and logout change the state for all that follows, so they come last. After the logout
  // the reader would still refuse, yet the missing login is what gets reported.
  reader.MakeSecure(sim::Display::kRefuses);
  EXPECT_EQ(Request(host, gost.publicKey).rv, CKR_FUNCTION_CANCELED);
  host.Logout();
  EXPECT_EQ(With({}).rv, CKR_USER_NOT_LOGGED_IN);
}

}  // namespace
}  // namespace tolven::test
