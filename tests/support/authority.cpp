#include "support/authority.h"

#include <openssl/cms.h>
#include <openssl/ec.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>

namespace tolven::test {
namespace {

std::shared_ptr<ASN1_TIME> FromNow(long seconds) {
  return Own(X509_gmtime_adj(nullptr, seconds), ASN1_TIME_free);
}

std::shared_ptr<ASN1_INTEGER> NextSerialNumber() {
  static std::atomic<long> last = 0;
  auto number = Own(ASN1_INTEGER_new(), ASN1_INTEGER_free);
  Must(ASN1_INTEGER_set(number.get(), ++last));
  return number;
}

// Field by field, since this process may not know the key's algorithm.
void CopyPublicKey(X509_PUBKEY* target, const X509_PUBKEY* source) {
  const uint8_t* bits = nullptr;
  int length = 0;
  X509_ALGOR* from = nullptr;
  X509_ALGOR* to = nullptr;
  Must(X509_PUBKEY_get0_param(nullptr, &bits, &length, &from, source));
  auto* copy = static_cast<uint8_t*>(OPENSSL_memdup(bits, static_cast<size_t>(length)));
  Must(
      X509_PUBKEY_set0_param(target, OBJ_nid2obj(NID_undef), V_ASN1_UNDEF, nullptr, copy, length) &&
      X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &to, target) && X509_ALGOR_copy(to, from));
}

}  // namespace

Authority::Authority(const std::string& name, const Authority* issuer, const Terms& terms)
    : key_(Own(EVP_EC_gen("P-256"), EVP_PKEY_free)), certificate_(Own(X509_new(), X509_free)) {
  Must(X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate_.get()), "CN", MBSTRING_UTF8,
                                  sim::Text(name).data(), static_cast<int>(name.size()), -1, 0) &&
       X509_set_pubkey(certificate_.get(), key_.get()));
  (issuer != nullptr ? issuer : this)->Sign(*certificate_, terms);
}

void Authority::Sign(X509& certificate, const Terms& terms) const {
  for (const auto& [name, value] : terms.extensions) {
    const auto extension =
        Own(X509V3_EXT_conf(nullptr, nullptr, name.c_str(), value.c_str()), X509_EXTENSION_free);
    Must(X509_add_ext(&certificate, extension.get(), -1));
  }
  Must(X509_set_version(&certificate, X509_VERSION_3));
  Must(X509_set_serialNumber(&certificate, NextSerialNumber().get()));
  Must(X509_set_issuer_name(&certificate, X509_get_subject_name(certificate_.get())));
  Must(X509_set1_notBefore(&certificate, FromNow(terms.notBefore).get()));
  Must(X509_set1_notAfter(&certificate, FromNow(terms.notAfter).get()));
  Must(X509_sign(&certificate, key_.get(), EVP_sha256()) > 0);
}

Bytes Authority::Issue(const Bytes& request, const Terms& terms) const {
  const auto asked = FromDer(d2i_X509_REQ, X509_REQ_free, request);
  const auto certificate = Own(X509_new(), X509_free);
  Must(X509_set_subject_name(certificate.get(), X509_REQ_get_subject_name(asked.get())));
  CopyPublicKey(X509_get_X509_PUBKEY(certificate.get()), X509_REQ_get_X509_PUBKEY(asked.get()));
  Sign(*certificate, terms);
  return ToDer(i2d_X509, certificate.get());
}

Bytes Authority::Crl(const std::vector<Bytes>& revokedCertificates) const {
  const auto crl = Own(X509_CRL_new(), X509_CRL_free);
  for (const Bytes& der : revokedCertificates) {
    const auto certificate = FromDer(d2i_X509, X509_free, der);
    X509_REVOKED* entry = X509_REVOKED_new();
    Must(X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(certificate.get())) &&
         X509_REVOKED_set_revocationDate(entry, FromNow(-kHour).get()) &&
         X509_CRL_add0_revoked(crl.get(), entry));
  }
  Must(X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(certificate_.get())) &&
       X509_CRL_set1_lastUpdate(crl.get(), FromNow(-kHour).get()) &&
       X509_CRL_set1_nextUpdate(crl.get(), FromNow(kHour).get()) &&
       X509_CRL_sign(crl.get(), key_.get(), EVP_sha256()) > 0);
  return ToDer(i2d_X509_CRL, crl.get());
}

Bytes Authority::TimeStampToken(const Bytes& query) const {
  const auto asked = FromDer(d2i_TS_REQ, TS_REQ_free, query);
  const auto stamp = Own(TS_TST_INFO_new(), TS_TST_INFO_free);
  const auto now = Own(ASN1_GENERALIZEDTIME_set(nullptr, time(nullptr)), ASN1_GENERALIZEDTIME_free);
  Must(TS_TST_INFO_set_version(stamp.get(), 1) &&
       TS_TST_INFO_set_policy_id(stamp.get(), OBJ_nid2obj(NID_any_policy)) &&
       TS_TST_INFO_set_msg_imprint(stamp.get(), TS_REQ_get_msg_imprint(asked.get())) &&
       TS_TST_INFO_set_serial(stamp.get(), NextSerialNumber().get()) &&
       TS_TST_INFO_set_time(stamp.get(), now.get()));

  const Bytes info = ToDer(i2d_TS_TST_INFO, stamp.get());
  const auto content =
      Own(BIO_new_mem_buf(info.data(), static_cast<int>(info.size())), BIO_free_all);
  constexpr unsigned kFlags = CMS_BINARY | CMS_CADES | CMS_NOSMIMECAP | CMS_PARTIAL;
  const auto token =
      Own(CMS_sign(certificate_.get(), key_.get(), nullptr, nullptr, kFlags), CMS_ContentInfo_free);
  Must(CMS_set1_eContentType(token.get(), OBJ_nid2obj(NID_id_smime_ct_TSTInfo)) &&
       CMS_final(token.get(), content.get(), nullptr, kFlags));
  return ToDer(i2d_CMS_ContentInfo, token.get());
}

Bytes Authority::TimeStampReply(const Bytes& query, uint8_t status) const {
  const Bytes token = TimeStampToken(query);
  const size_t length = 5 + token.size();
  Bytes reply = {0x30,
                 0x82,
                 static_cast<uint8_t>(length >> 8),
                 static_cast<uint8_t>(length),
                 0x30,
                 0x03,
                 0x02,
                 0x01,
                 status};
  std::ranges::copy(token, std::back_inserter(reply));
  return reply;
}

Bytes Authority::OcspReply(const Bytes& request, const OcspAnswer& answer) const {
  const auto asked = FromDer(d2i_OCSP_REQUEST, OCSP_REQUEST_free, request);
  const auto basic = Own(OCSP_BASICRESP_new(), OCSP_BASICRESP_free);
  OCSP_CERTID* id = OCSP_onereq_get0_id(OCSP_request_onereq_get0(asked.get(), 0));
  const auto nextUpdate = answer.nextUpdate ? FromNow(*answer.nextUpdate) : nullptr;
  Must(OCSP_basic_add1_status(basic.get(), id, answer.status, OCSP_REVOKED_STATUS_NOSTATUS,
                              FromNow(-kHour).get(), FromNow(answer.thisUpdate).get(),
                              nextUpdate.get()) != nullptr);
  if (answer.withNonce) Must(OCSP_copy_nonce(basic.get(), asked.get()) == 1);
  Must(OCSP_basic_sign(basic.get(), certificate_.get(), key_.get(), EVP_sha256(), nullptr, 0));
  const auto response =
      Own(OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic.get()), OCSP_RESPONSE_free);
  return ToDer(i2d_OCSP_RESPONSE, response.get());
}

}  // namespace tolven::test
