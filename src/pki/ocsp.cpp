#include "pki/ocsp.h"

#include <openssl/http.h>
#include <openssl/ocsp.h>

#include "gost/openssl.h"
#include "pki/http.h"

namespace tolven {
namespace {

constexpr long kClockToleranceSeconds = 5L * 60;
constexpr long kNoncelessMaxAgeSeconds = 5L * 60;
constexpr long kAnyAge = -1;
constexpr long kHttpOk = 200;
constexpr int kNoncesDiffer = 0;
constexpr int kNoncesEqual = 1;

void FreeText(char* text) { OPENSSL_free(text); }

// Answers are signed, so the exchange is plain HTTP; "https" only chooses the default port.
std::string PlainHttpUrl(const char* url) {
  char* host = nullptr;
  char* port = nullptr;
  char* path = nullptr;
  Require(OCSP_parse_url(url, &host, &port, &path, nullptr) == 1);
  const Owned<char, FreeText> owners[] = {Owned<char, FreeText>(host), Owned<char, FreeText>(port),
                                          Owned<char, FreeText>(path)};
  return std::string("http://") + host + ':' + port + path;
}

auto MakeRequest(const OCSP_CERTID& certificate) {
  auto request = Created<OCSP_REQUEST_free>(OCSP_REQUEST_new());
  auto id = Created<OCSP_CERTID_free>(OCSP_CERTID_dup(&certificate));
  Require(OCSP_request_add0_id(request.get(), id.get()) != nullptr);
  std::ignore = id.release();
  Require(OCSP_request_add1_nonce(request.get(), nullptr, -1) == 1);
  return request;
}

auto AskResponder(const char* url, const OCSP_REQUEST& request) {
  const HttpReply reply = Required(HttpPost(PlainHttpUrl(url).c_str(), "application/ocsp-request",
                                            EncodeDer(i2d_OCSP_REQUEST, &request), Route::kDirect));
  Require(reply.status == kHttpOk);
  const auto response =
      DecodeDer<Owned<OCSP_RESPONSE, OCSP_RESPONSE_free>>(d2i_OCSP_RESPONSE, reply.body);
  Require(response && OCSP_response_status(response.get()) == OCSP_RESPONSE_STATUS_SUCCESSFUL);
  return Created<OCSP_BASICRESP_free>(OCSP_response_get1_basic(response.get()));
}

// An answer that echoes our nonce is fresh. One without it must show its freshness itself, or a
// "good" answer fetched while the certificate was valid could be replayed after its revocation:
// its nextUpdate must lie ahead or, without one, its thisUpdate be only minutes old.
void RequireFreshGoodStatus(OCSP_BASICRESP& answer, OCSP_CERTID& certificate, bool echoedNonce) {
  int status = V_OCSP_CERTSTATUS_UNKNOWN;
  ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
  ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
  Require(OCSP_resp_find_status(&answer, &certificate, &status, nullptr, nullptr, &thisUpdate,
                                &nextUpdate) == 1);
  Require(status == V_OCSP_CERTSTATUS_GOOD);
  const long maxAge = echoedNonce || nextUpdate != nullptr
                          ? kAnyAge
                          : kNoncelessMaxAgeSeconds + kClockToleranceSeconds;
  Require(OCSP_check_validity(thisUpdate, nextUpdate, kClockToleranceSeconds, maxAge) == 1);
}

void CheckCurrentCertificate(const X509_STORE_CTX& chain) {
  X509* certificate = X509_STORE_CTX_get_current_cert(&chain);
  const Owned<STACK_OF(OPENSSL_STRING), X509_email_free> urls(X509_get1_ocsp(certificate));
  if (sk_OPENSSL_STRING_num(urls.get()) <= 0) return;

  const X509& issuer = Required(X509_STORE_CTX_get0_current_issuer(&chain));
  const auto id = Created<OCSP_CERTID_free>(OCSP_cert_to_id(EVP_sha1(), certificate, &issuer));
  const auto request = MakeRequest(*id);
  const auto answer = AskResponder(sk_OPENSSL_STRING_value(urls.get(), 0), *request);
  // Responders that sign their answers ahead of time send no nonce.
  const int nonces = OCSP_check_nonce(request.get(), answer.get());
  Require(nonces != kNoncesDiffer);
  Require(OCSP_basic_verify(answer.get(), X509_STORE_CTX_get0_untrusted(&chain),
                            X509_STORE_CTX_get0_store(&chain), 0) == 1);
  RequireFreshGoodStatus(*answer, *id, nonces == kNoncesEqual);
}

}  // namespace

int OcspVerifyCallback(int ok, X509_STORE_CTX* chain) noexcept {
  if (ok == 0) return 0;
  try {
    CheckCurrentCertificate(*chain);
    return ok;
  } catch (...) {
    X509_STORE_CTX_set_error(chain, X509_V_ERR_OCSP_VERIFY_FAILED);
    return 0;
  }
}

}  // namespace tolven
