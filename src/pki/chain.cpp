/*
 * Checks a certificate from the card against trusted anchors with OpenSSL. The verifier keeps
 * anchors and revocation lists in one X509_STORE and the intermediates in a list apart, which can
 * help to build a chain but lends no trust. RequireCrls and RequireOcsp change what later
 * FindFault calls demand, so they have to come first.
 */
#include "pki/chain.h"

#include "base/host_arguments.h"
#include "objects/certificate.h"
#include "pki/ocsp.h"

namespace tolven {

std::vector<ByteView> HostCrls(const uint8_t* const* crls, const uint32_t* lengths,
                               uint32_t count) {
  if (crls == nullptr || lengths == nullptr) return {};
  std::vector<ByteView> lists;
  for (uint32_t i = 0; i < count; ++i) lists.push_back(ArgumentSpan(crls[i], lengths[i]));
  return lists;
}

ChainVerifier::ChainVerifier(const CertificateList& trusted, CertificateList untrusted)
    : store_(Created<X509_STORE_free>(X509_STORE_new())), untrusted_(std::move(untrusted)) {
  // The store takes its own reference to each anchor, so the trusted list may go once the
  // constructor is done.
  for (X509* anchor : trusted.Items()) Require(X509_STORE_add_cert(store_.get(), anchor) == 1);
}

void ChainVerifier::RequireCrls(std::span<const ByteView> crls,
                                const STACK_OF(X509_CRL) * further) {
  X509_STORE* store = store_.get();
  // CRL_CHECK alone covers just the leaf; with CRL_CHECK_ALL the certificates above it are checked
  // as well, and a missing list is a fault.
  Require(X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL) == 1);
  for (ByteView der : crls) {
    const auto crl = DecodeDer<Owned<X509_CRL, X509_CRL_free>>(d2i_X509_CRL, der);
    Require(crl != nullptr, CKR_DATA_INVALID);
    Require(X509_STORE_add_crl(store, crl.get()) == 1);
  }
  // sk_X509_CRL_num gives -1 for a null stack, so the default argument skips the loop.
  for (int i = 0; i < sk_X509_CRL_num(further); ++i) {
    Require(X509_STORE_add_crl(store, sk_X509_CRL_value(further, i)) == 1);
  }
}

CK_RV ChainVerifier::FindFault(X509& certificate) const {
  const auto context = Created<X509_STORE_CTX_free>(X509_STORE_CTX_new());
  Require(X509_STORE_CTX_init(context.get(), store_.get(), &certificate, untrusted_.get()) == 1);
  // Not on the store, which also checks the responders' own chains.
  if (asksResponders_) X509_STORE_CTX_set_verify_cb(context.get(), OcspVerifyCallback);
  if (X509_verify_cert(context.get()) == 1) return X509_V_OK;
  const int fault = X509_STORE_CTX_get_error(context.get());
  // Should a failed check leave X509_V_OK, which is 0, as its error, returning that would read as
  // success, so X509_V_ERR_UNSPECIFIED takes its place.
  return static_cast<CK_RV>(fault != X509_V_OK ? fault : X509_V_ERR_UNSPECIFIED);
}

void VerifyCertificateChain(CardContext* context, const SessionRecord* session,
                            const ByteVector* profile, const ObjectHandle* certificate,
                            const HandleEntry* trusted, uint32_t trustedCount,
                            const HandleEntry* intermediates, uint32_t intermediateCount,
                            const uint8_t* const* crls, const uint32_t* crlLengths,
                            uint32_t crlCount) {
  RequireArguments(certificate);
  Token token(context, session, profile);
  token.BeginProtectedCall();
  const CertificatePtr target =
      DecodeCertificate(ReadObjectValue(token, *certificate), CKR_DATA_INVALID);
  const auto trustedValues = ReadObjectValues(token, OptionalSpan(trusted, trustedCount));
  const auto otherValues = ReadObjectValues(token, OptionalSpan(intermediates, intermediateCount));

  ChainVerifier verifier(CertificateList(trustedValues, CKR_DATA_INVALID),
                         CertificateList(otherValues, CKR_DATA_INVALID));
  const std::vector<ByteView> lists = HostCrls(crls, crlLengths, crlCount);
  // Without lists the CRL flags stay off; setting them with nothing to look up would turn the
  // missing lists into a fault.
  if (!lists.empty()) verifier.RequireCrls(lists);
  Require(verifier.FindFault(*target) == X509_V_OK, CKR_VENDOR_CHAIN_INVALID);
}

}  // namespace tolven
