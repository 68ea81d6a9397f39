/*
 * Gets RFC 3161 time stamps for signature values and checks those that a message carries. Asking
 * hashes the signature value, posts the query, compares the reply with what was asked and stores
 * the token with the signer. Checking decodes the token as signed data of its own, then tests its
 * authority's chain and purpose, its signature, and last its imprint. Both directions share the
 * test that the imprint is the hash of the signer's signature value.
 */
#include "pki/time_stamp.h"

#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include "pki/http.h"

namespace tolven {
namespace {

using ReplyPtr = Owned<TS_RESP, TS_RESP_free>;

// Null for a digest that OpenSSL does not have.
const EVP_MD* ImprintDigest(TS_TST_INFO& stamp) {
  return EVP_get_digestbyobj(
      TS_MSG_IMPRINT_get_algo(TS_TST_INFO_get_msg_imprint(&stamp))->algorithm);
}

bool IsOverSignature(TS_TST_INFO& stamp, const PKCS7_SIGNER_INFO& signer) {
  // A hash that cannot be computed, as with a digest unknown to OpenSSL, counts as a mismatch, so
  // the caller reports its own code.
  const auto expected =
      Tried([&] { return RunEvpDigest(ImprintDigest(stamp), StringBytes(*signer.enc_digest)); });
  const ASN1_OCTET_STRING* imprint = TS_MSG_IMPRINT_get_msg(TS_TST_INFO_get_msg_imprint(&stamp));
  return expected && Equal(*expected, StringBytes(*imprint));
}

// ---- Asking ----

Bytes EncodeQuery(const EVP_MD* digest, ByteView signature) {
  SecureBytes hash = RunEvpDigest(digest, signature);
  const auto algorithm = MakeAlgorithm(EVP_MD_get_type(digest), V_ASN1_NULL);
  const auto imprint = Created<TS_MSG_IMPRINT_free>(TS_MSG_IMPRINT_new());
  Require(TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get()) == 1);
  Require(TS_MSG_IMPRINT_set_msg(imprint.get(), hash.data(), IntSize(hash.size())) == 1);

  const auto query = Created<TS_REQ_free>(TS_REQ_new());
  Require(TS_REQ_set_version(query.get(), 1) == 1);
  Require(TS_REQ_set_msg_imprint(query.get(), imprint.get()) == 1);
  return EncodeDer(i2d_TS_REQ, query.get());
}

// The HTTP status plays no part: an error page does not decode.
ReplyPtr PostTimeStampQuery(ByteView query, const char* url) {
  // Two failures are told apart: an exception means that the exchange could not be set up, an
  // empty result that the transfer failed.
  const std::optional<HttpReply> answer = FailingWith(CKR_VENDOR_TSA_SETUP_FAILED, [&] {
    return HttpPost(url, "application/timestamp-query", query, Route::kByEnvironment);
  });
  Require(answer.has_value(), CKR_VENDOR_TSA_TRANSFER_FAILED);
  ReplyPtr reply = DecodeDer<ReplyPtr>(d2i_TS_RESP, answer->body);
  Require(reply != nullptr, CKR_VENDOR_TSA_REPLY_INVALID);
  return reply;
}

bool IsGranted(TS_RESP& reply) {
  const long status = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(&reply)));
  return IsOneOf(status, {TS_STATUS_GRANTED, TS_STATUS_GRANTED_WITH_MODS});
}

// ---- Checking ----

Pkcs7Ptr DecodeToken(X509_ATTRIBUTE& attribute) {
  const ASN1_TYPE& value = Required(X509_ATTRIBUTE_get0_type(&attribute, 0));
  Require(value.type == V_ASN1_SEQUENCE);
  // A sequence value in an ASN1_TYPE keeps its whole encoding, tag and length included, so it can
  // be decoded as it stands.
  Pkcs7Ptr token = DecodePkcs7(StringBytes(*value.value.sequence));
  Require(IsSignedData(*token));
  return token;
}

// A certificate that lists no extended usages has all bits set, and is no authority's.
bool MayStampTime(X509& certificate) {
  return (X509_get_extension_flags(&certificate) & EXFLAG_XKUSAGE) != 0 &&
         (X509_get_extended_key_usage(&certificate) & XKU_TIMESTAMP) != 0;
}

void VerifyToken(X509_ATTRIBUTE& attribute, const PKCS7_SIGNER_INFO& signer,
                 const ChainVerifier& verifier) {
  constexpr CK_RV kInvalid = CKR_VENDOR_TIMESTAMP_INVALID;
  const Pkcs7Ptr token = FailingWith(kInvalid, [&] { return DecodeToken(attribute); });
  const CertificateList authorities =
      FailingWith(kInvalid, [&] { return FindSigners(*token, verifier.untrusted()); });
  for (X509* authority : authorities.Items()) {
    const CK_RV fault = verifier.FindFault(*authority);
    // X509_V_OK is zero, so a good chain whose certificate may not stamp gives plain kInvalid, and
    // an expired one kInvalid | 10.
    Require(fault == X509_V_OK && MayStampTime(*authority), kInvalid | fault);
  }
  // Empty content makes OpenSSL check the token's embedded one. The candidates are those
  // FindSigners had, as a token may leave out its authority's certificate.
  Require(SignaturesHold(*token, {}, verifier.untrusted()), kInvalid);
  const auto stamp = Created<TS_TST_INFO_free>(PKCS7_to_TS_TST_INFO(token.get()), kInvalid);
  Require(IsOverSignature(*stamp, signer), kInvalid);
}

}  // namespace

// The signer must already hold its signature value, because that is what gets stamped.
void AddTimeStamp(PKCS7_SIGNER_INFO& signer, const EVP_MD* digest, const char* url) {
  const ReplyPtr reply =
      PostTimeStampQuery(EncodeQuery(digest, StringBytes(*signer.enc_digest)), url);
  // A refusal normally comes without a token and so fails here, before the status is looked at.
  const PKCS7& token = Required(TS_RESP_get_token(reply.get()));
  Require(IsSignedData(token));
  TS_TST_INFO& stamp = Required(TS_RESP_get_tst_info(reply.get()));
  // Digests are compared by pointer, so the caller has to pass one of OpenSSL's built-in ones,
  // such as EVP_sha256(), and not a fetched copy.
  Require(IsGranted(*reply) && ImprintDigest(stamp) == digest && IsOverSignature(stamp, signer),
          CKR_VENDOR_TSA_REPLY_INVALID);
  // Unsigned attributes are not covered by the signature, so adding one leaves it valid.
  AddSequenceAttribute(PKCS7_add_attribute, signer, NID_id_smime_aa_timeStampToken,
                       EncodeDer(i2d_PKCS7, &token));
}

void VerifyTimeStampTokens(PKCS7& message, const ChainVerifier& verifier) {
  const STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(&message);
  for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(signers); ++i) {
    const PKCS7_SIGNER_INFO& signer = *sk_PKCS7_SIGNER_INFO_value(signers, i);
    const int place =
        X509at_get_attr_by_NID(signer.unauth_attr, NID_id_smime_aa_timeStampToken, -1);
    // A signer without a token gives -1 and passes, since a time stamp is optional.
    if (place >= 0) VerifyToken(*X509at_get_attr(signer.unauth_attr, place), signer, verifier);
  }
}

}  // namespace tolven
