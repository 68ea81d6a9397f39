/*
 * Checks that verifying a signature with OCSP accepts a good status answer only when it is fresh,
 * fits the question and comes from the issuer or its delegate. A local HTTP server plays the
 * responder, and its address goes into the certificates that the tests issue. A test signs, sets
 * the answer the server gives, verifies again and then counts the requests that arrived. Taking
 * the requests also empties the server's list, so a later count starts from zero.
 */
#include "pki/pki_test.h"
#include "support/environment.h"
#include "support/http_server.h"

namespace tolven::test {
namespace {

constexpr CK_RV kNotConfirmed = 0x8000054A;

// The host never sets the HTTP library up here.
struct Ocsp : PkiTest {
  Ocsp() { TrustCertificate(host, root.Certificate()); }

  // The handler reaches root through this. Root sits in the base class, so it outlives the server
  // member that holds the handler.
  HttpServer::Handler Saying(OcspAnswer answer) {
    return [this, answer](const Bytes& request) { return root.OcspReply(request, answer); };
  }

  static Terms Naming(const std::string& url, Terms terms = {}) {
    terms.extensions.emplace_back("authorityInfoAccess", "OCSP;URI:" + url);
    return terms;
  }

  // The content stays inside the signature, so the checks need not be given the document.
  Bytes SignatureUnder(const Authority& issuer, const Terms& terms) {
    return *SignPkcs7(host, MakeSigner(host, KeyType::kGost2012, issuer, terms).certificate,
                      document);
  }

  HttpServer server{Saying({})};
};

TEST_F(Ocsp, OnlyAFreshGoodAnswerOfTheIssuerPasses) {
  // One signature serves the whole table, because changing the server's answer leaves the address
  // in the certificate valid.
  const Bytes signature = SignatureUnder(root, Naming(server.Url()));
  EXPECT_EQ(VerifyWithOcsp(host, signature), CKR_OK);
  // Kept for the row "replayed", which answers a later question with a reply made for this one.
  const HttpServer::Request first = server.TakeRequests().at(0);
  EXPECT_THAT(first.head, testing::HasSubstr("Content-Type: application/ocsp-request\r\n"));

  const auto by = [](const Authority& responder) {
    return [responder](const Bytes& request) { return responder.OcspReply(request); };
  };
  // Root signs this reply properly and freshly. It merely speaks of another certificate, so the id
  // must be compared.
  const auto forAnother = [&](Bytes request) {
    request.at(40) ^= 1;  // in the certificate's id
    return root.OcspReply(request);
  };
  const Terms delegated = Naming(server.Url(), {{{"extendedKeyUsage", "OCSPSigning"}}});
  // Times are seconds from now. The clock tolerance lies between 200 and 400 seconds: thisUpdate =
  // 200 passes and 400 fails, and likewise nextUpdate = -200 and -400. With neither nonce nor next
  // update, age decides: eight minutes pass and twelve do not. A nonce makes even a two-hour-old
  // answer acceptable. The stranger shares root's name but not its key, and the subscriber is
  // certified by root but lacks the OCSPSigning usage.
  const struct {
    const char* answer;
    HttpServer::Handler handler;
    CK_RV result;
  } cases[] = {
      {"without nonce", Saying({.withNonce = false}), CKR_OK},
      {"without nonce, a minute old, no next update",
       Saying({.withNonce = false, .thisUpdate = -60, .nextUpdate = {}}), CKR_OK},
      {"without nonce, eight minutes old, no next update",
       Saying({.withNonce = false, .thisUpdate = -8 * 60, .nextUpdate = {}}), CKR_OK},
      {"without nonce, twelve minutes old, no next update",
       Saying({.withNonce = false, .thisUpdate = -12 * 60, .nextUpdate = {}}), kNotConfirmed},
      {"without nonce, two days old, next update in a day",
       Saying({.withNonce = false, .thisUpdate = -48 * kHour, .nextUpdate = 24 * kHour}), CKR_OK},
      {"without nonce, two hours old, no next update",
       Saying({.withNonce = false, .thisUpdate = -2 * kHour, .nextUpdate = {}}), kNotConfirmed},
      {"without nonce, two years old, no next update",
       Saying({.withNonce = false, .thisUpdate = -2 * 365 * 24 * kHour, .nextUpdate = {}}),
       kNotConfirmed},
      {"without nonce, revoked", Saying({.status = V_OCSP_CERTSTATUS_REVOKED, .withNonce = false}),
       kNotConfirmed},
      {"with nonce, two hours old, no next update",
       Saying({.thisUpdate = -2 * kHour, .nextUpdate = {}}), CKR_OK},
      {"a little early", Saying({.thisUpdate = 200}), CKR_OK},
      {"a little late", Saying({.thisUpdate = -kHour, .nextUpdate = -200}), CKR_OK},
      {"by a delegate", by(Authority("Responder", &root, delegated)), CKR_OK},
      {"revoked", Saying({V_OCSP_CERTSTATUS_REVOKED}), kNotConfirmed},
      {"unknown", Saying({V_OCSP_CERTSTATUS_UNKNOWN}), kNotConfirmed},
      {"early", Saying({.thisUpdate = 400}), kNotConfirmed},
      {"late", Saying({.thisUpdate = -kHour, .nextUpdate = -400}), kNotConfirmed},
      {"replayed", [&](const Bytes&) { return root.OcspReply(first.body); }, kNotConfirmed},
      {"for another", forAnother, kNotConfirmed},
      {"by a stranger", by(Authority("Root")), kNotConfirmed},
      {"by any subscriber", by(Authority("Anyone", &root, {})), kNotConfirmed},
      {"try later", [](const Bytes&) { return FromHex("30030A0103"); }, kNotConfirmed},
      {"garbage", [](const Bytes&) { return Text("garbage"); }, kNotConfirmed},
      {"never", nullptr, kNotConfirmed},
  };
  for (const auto& row : cases) {
    server.Answer(row.handler);
    EXPECT_EQ(VerifyWithOcsp(host, signature), row.result) << row.answer;
    // Exactly one request shows that the answer was neither remembered from the row before nor
    // asked for twice.
    EXPECT_EQ(server.TakeRequests().size(), 1u) << row.answer;
  }
  // The body is a good answer again, so the HTTP status alone causes the refusal.
  server.Answer(Saying({}), 500);
  EXPECT_EQ(VerifyWithOcsp(host, signature), kNotConfirmed);
}

TEST_F(Ocsp, AsksAboutIssuersTooInPlainHttpPastAnyProxy) {
  // Here the intermediate certificate names the responder and the signer's does not, so what the
  // server says concerns the issuer.
  const Authority issuing("Issuing", &root, Naming(server.Url("https"), kCaTerms));
  StoreCertificate(host, issuing.Certificate());
  const Bytes signature = SignatureUnder(issuing, {});
  // An exemption in no_proxy could keep a local address off the proxy and hide a module that obeys
  // http_proxy.
  SetEnvironment("no_proxy", nullptr);
  SetEnvironment("http_proxy", "http://127.0.0.1:1");

  EXPECT_EQ(VerifyWithOcsp(host, signature), CKR_OK);
  server.Answer(Saying({V_OCSP_CERTSTATUS_REVOKED}));
  EXPECT_EQ(VerifyWithOcsp(host, signature), kNotConfirmed);
  // The same signature still passes with CRLs, so the revoked answer caused the failure above. The
  // count of two then shows that this check asked no responder.
  EXPECT_EQ(VerifyWithCrls(host, signature), CKR_OK);
  EXPECT_EQ(server.TakeRequests().size(), 2u);
}

}  // namespace
}  // namespace tolven::test
