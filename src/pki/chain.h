// Certificate chains, checked at the current time against anchors from the card and no others.
#pragma once

#include "pki/card_certificates.h"

namespace tolven {

// The host's revocation lists in DER; none unless both arrays are there.
std::vector<ByteView> HostCrls(const uint8_t* const* crls, const uint32_t* lengths, uint32_t count);

class ChainVerifier {
 public:
  ChainVerifier(const CertificateList& trusted, CertificateList untrusted);

  // From now on every certificate of a chain needs a list of its issuer's. Bytes that are no list
  // are CKR_DATA_INVALID.
  void RequireCrls(std::span<const ByteView> crls, const STACK_OF(X509_CRL) * further = nullptr);

  // From now on every certificate that names an OCSP responder needs its word.
  void RequireOcsp() { asksResponders_ = true; }

  // X509_V_OK, or OpenSSL's number for what is wrong with the chain.
  CK_RV FindFault(X509& certificate) const;

  const CertificateList& untrusted() const { return untrusted_; }

 private:
  Owned<X509_STORE, X509_STORE_free> store_;
  CertificateList untrusted_;
  bool asksResponders_ = false;
};

// ---- Slots ----

void VerifyCertificateChain(CardContext* context, const SessionRecord* session,
                            const ByteVector* profile, const ObjectHandle* certificate,
                            const HandleEntry* trusted, uint32_t trustedCount,
                            const HandleEntry* intermediates, uint32_t intermediateCount,
                            const uint8_t* const* crls, const uint32_t* crlLengths,
                            uint32_t crlCount);

}  // namespace tolven
