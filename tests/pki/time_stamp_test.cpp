/*
 * Checks that signing fetches a time stamp over HTTP and that verification accepts it only if it
 * fits. A local server passes each query to the authority named Clock, or to a handler that spoils
 * the reply. The first test compares the query byte by byte, the second varies the reply during
 * signing, and the third exchanges the token in a finished signature. Unlike in the OCSP tests,
 * the host sets up the HTTP library before each test and cleans it up afterwards.
 */
#include "pki/pki_test.h"
#include "support/http_server.h"

namespace tolven::test {
namespace {

constexpr CK_RV kTransferFailed = 0x80000701;
constexpr CK_RV kReplyInvalid = 0x80000702;
constexpr CK_RV kStampInvalid = 0x80000800;

struct TimeStamps : PkiTest {
  TimeStamps() { EXPECT_EQ(host.slots.initHttpLibrary(), CKR_OK); }
  ~TimeStamps() override { EXPECT_EQ(host.slots.cleanUpHttpLibrary(), CKR_OK); }

  sim::Result<Bytes> Sign(const Signer& who) {
    return SignPkcs7(host, who.certificate, document, {.timeStampUrl = server.Url()});
  }

  const Authority clock{"Clock", &root, kTimeStampTerms};
  const Signer signer = MakeSigner(host, KeyType::kGost2012, root);
  // Declared after clock, which its handler uses, so the server is destroyed first.
  HttpServer server{[this](const Bytes& query) { return clock.TimeStampReply(query); }};
};

// Flips one bit and leaves the length as it was.
Bytes WithLastByteChanged(Bytes bytes) {
  bytes.back() ^= 1;
  return bytes;
}

TEST_F(TimeStamps, AreAskedForOverTheSignatureValue) {
  TrustCertificate(host, root.Certificate());
  // Each start ends in 0420, which announces the 32 bytes of the digest. The outer length leaves
  // room for nothing more: 0x35 is 53, made up of 3 bytes for the version and 2 + 48 for the
  // digest with its algorithm. The query therefore carries neither a nonce nor a request for the
  // certificate.
  const struct {
    Signer who;
    CK_MECHANISM_TYPE digest;
    const char* queryStart;
  } cases[] = {
      {signer, CKM_GOSTR3411_12_256, "3035 020101 3030 300C 06082A85030701010202 0500 0420"},
      {MakeSigner(host, KeyType::kGost2001, root, {}, "2001"), CKM_GOSTR3411,
       "3033 020101 302E 300A 06062A8503020209 0500 0420"},
  };
  for (const auto& row : cases) {
    const Bytes signature = *Sign(row.who);
    const auto message = FromDer(d2i_PKCS7, PKCS7_free, signature);
    PKCS7_SIGNER_INFO* info = sk_PKCS7_SIGNER_INFO_value(message->d.sign->signer_info, 0);
    // The stamp covers the signature value and not the document, so the expected digest is taken
    // over these bytes.
    const Bytes value(info->enc_digest->data, info->enc_digest->data + info->enc_digest->length);
    EXPECT_NE(PKCS7_get_attribute(info, NID_id_smime_aa_timeStampToken), nullptr);

    const HttpServer::Request request = server.TakeRequests().at(0);
    EXPECT_THAT(request.head, testing::StartsWith("POST /service "));
    EXPECT_THAT(request.head, testing::HasSubstr("Content-Type: application/timestamp-query\r\n"));
    EXPECT_EQ(HexOf(request.body), Digits(row.queryStart) + HexOf(*host.Digest(row.digest, value)));
    EXPECT_EQ(VerifyWithCrls(host, signature, {}, {{root.Crl()}}), CKR_OK);
  }
  // With a P-256 key the address is ignored: signing succeeds and the server is not asked.
  EXPECT_EQ(Sign(MakeSigner(host, KeyType::kP256, root, {}, "ec")).rv, CKR_OK);
  EXPECT_TRUE(server.TakeRequests().empty());
}

TEST_F(TimeStamps, AreTakenOnlyFromAFittingReply) {
  // Builds a handler that gives the same reply whatever the query.
  const auto always = [](const Bytes& reply) { return [reply](const Bytes&) { return reply; }; };
  *Sign(signer);
  // A reply to this query is in order by itself, but it stamps the value of an earlier signature.
  const Bytes earlierQuery = server.TakeRequests().at(0).body;
  // A refusal without a token has its own error, while a token that comes with a refusal makes the
  // reply invalid. The size limit is 1 MiB: 1048576 bytes are still received and then fail as a
  // reply, and one byte more fails as a transfer.
  const struct {
    const char* reply;
    HttpServer::Handler handler;
    CK_RV result;
  } cases[] = {
      {"with modifications", [&](const Bytes& query) { return clock.TimeStampReply(query, 1); },
       CKR_OK},
      {"rejection with a token", [&](const Bytes& query) { return clock.TimeStampReply(query, 2); },
       kReplyInvalid},
      {"rejection", always(FromHex("3005 3003 020102")), CKR_FUNCTION_FAILED},
      {"replayed", always(clock.TimeStampReply(earlierQuery)), kReplyInvalid},
      {"empty", always({}), kReplyInvalid},
      {"1 MiB of garbage", always(Bytes(1 << 20, 'x')), kReplyInvalid},
      {"more", always(Bytes((1 << 20) + 1, 'x')), kTransferFailed},
      {"never", nullptr, kTransferFailed},
  };
  for (const auto& row : cases) {
    server.Answer(row.handler);
    EXPECT_EQ(Sign(signer).rv, row.result) << row.reply;
  }
  // An address that leads to a local file instead of a server must fail as a transfer.
  const SignOptions local = {.timeStampUrl = "file://" TOLVEN_TEST_DATA "/gost-vectors.json"};
  EXPECT_EQ(SignPkcs7(host, signer.certificate, document, local).rv, kTransferFailed);
}

TEST_F(TimeStamps, VerifyOnlyForTheirSignatureAndFromATrustedTimeStampAuthority) {
  TrustCertificate(host, root.Certificate());
  const Bytes signature = *Sign(signer);
  const Bytes query = server.TakeRequests().at(0).body;
  // Puts another token into a fresh copy of the signature and verifies that. The attribute is
  // unsigned, so the signature itself stays valid. PKCS7_add_attribute replaces an attribute of
  // the same kind and takes over the value, which is why nothing is freed here.
  const auto verifyWith = [&](const Bytes& token, int type = V_ASN1_SEQUENCE) {
    const auto message = FromDer(d2i_PKCS7, PKCS7_free, signature);
    ASN1_STRING* value = type == V_ASN1_NULL ? nullptr : ASN1_STRING_type_new(type);
    if (value != nullptr) ASN1_STRING_set(value, token.data(), static_cast<int>(token.size()));
    PKCS7_add_attribute(sk_PKCS7_SIGNER_INFO_value(message->d.sign->signer_info, 0),
                        NID_id_smime_aa_timeStampToken, type, value);
    return VerifyWithCrls(host, ToDer(i2d_PKCS7, message.get()));
  };
  const Terms mailOnly = {{{"extendedKeyUsage", "emailProtection"}}};
  // Shows that exchanging the token does no harm by itself, so the failures below come from the
  // tokens.
  EXPECT_EQ(verifyWith(clock.TimeStampToken(query)), CKR_OK);
  // The query ends with the digest, so this token is genuine but stamps another value.
  EXPECT_EQ(verifyWith(clock.TimeStampToken(WithLastByteChanged(query))), kStampInvalid);
  EXPECT_EQ(verifyWith(WithLastByteChanged(clock.TimeStampToken(query))), kStampInvalid);
  EXPECT_EQ(verifyWith(Authority("Anyone", &root, {}).TimeStampToken(query)), kStampInvalid);
  EXPECT_EQ(verifyWith(Authority("Mail", &root, mailOnly).TimeStampToken(query)), kStampInvalid);
  // A chain error is added to the low bits of the code: self-signed is 18, which gives 0x80000812.
  EXPECT_EQ(verifyWith(Authority("Stranger", nullptr, kTimeStampTerms).TimeStampToken(query)),
            kStampInvalid | X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
  EXPECT_EQ(verifyWith(FromHex("300B 06092A864886F70D010702")), kStampInvalid);
  // The bytes are those of a good token, but wrapped in the wrong ASN.1 type.
  EXPECT_EQ(verifyWith(clock.TimeStampToken(query), V_ASN1_OCTET_STRING), kStampInvalid);
  EXPECT_EQ(verifyWith({}, V_ASN1_NULL), kStampInvalid);
  // The signature is the original one with its own stamp; here the CRL revokes the certificate of
  // the time stamp authority.
  EXPECT_EQ(VerifyWithCrls(host, signature, {}, {{root.Crl({clock.Certificate()})}}),
            kStampInvalid | X509_V_ERR_CERT_REVOKED);
}

}  // namespace
}  // namespace tolven::test
