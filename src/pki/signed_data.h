// PKCS#7 signed data as OpenSSL holds them.
#pragma once

#include <openssl/pkcs7.h>

#include "pki/card_certificates.h"

namespace tolven {

using Pkcs7Ptr = Owned<PKCS7, PKCS7_free>;

// Bytes that are no PKCS#7 at all are CKR_DATA_INVALID.
Pkcs7Ptr DecodePkcs7(ByteView der);

// Of that type, and with a body: the syntax lets it be left out.
bool IsSignedData(const PKCS7& message);

// The signers' certificates, from among the candidates or the message's own.
CertificateList FindSigners(PKCS7& message, const CertificateList& candidates);

// Whether every signature fits its certificate, whoever has issued that. Without content it is over
// the message's own.
bool SignaturesHold(PKCS7& message, ByteView content,
                    const CertificateList& candidates = CertificateList());

// PKCS7_add_attribute or PKCS7_add_signed_attribute.
using AttributeAdder = int(PKCS7_SIGNER_INFO*, int nid, int type, void* value);
void AddSequenceAttribute(AttributeAdder add, PKCS7_SIGNER_INFO& signer, int nid, ByteView der);

}  // namespace tolven
