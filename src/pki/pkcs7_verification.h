// Checking PKCS#7 signatures on the host. The card only supplies certificates.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

void VerifyPkcs7Signature(CardContext*, const SessionRecord*, const ByteVector*,
                          const uint8_t* signature, uint32_t signatureLength,
                          const uint8_t* content, uint32_t contentLength);
// A non-zero skipRevocation leaves the given CRLs and the message's own unused, but the chains are
// still checked. A chain fault carries OpenSSL's verification error in its low bits.
void VerifyPkcs7WithCrls(CardContext* context, const SessionRecord* session,
                         const uint8_t* signature, uint32_t signatureLength, const uint8_t* content,
                         uint32_t contentLength, const uint8_t* const* crls,
                         const uint32_t* crlLengths, uint32_t crlCount, uint8_t skipRevocation);
// Takes no CRLs, as revocation is asked by OCSP. Empty content means that the message carries its
// own.
void VerifyPkcs7WithOcsp(CardContext* context, const SessionRecord* session,
                         const uint8_t* signature, uint32_t signatureLength, const uint8_t* content,
                         uint32_t contentLength);

}  // namespace tolven
