// What the object store takes from an X.509 certificate.
#pragma once

#include "base/attribute_template.h"
#include "gost/openssl.h"

namespace tolven {

// Fails the call with `otherwise` when the bytes are no certificate.
CertificatePtr DecodeCertificate(ByteView der, CK_RV otherwise = CKR_FUNCTION_FAILED);

// Each in DER, as its attribute holds it.
struct CertificateFields {
  explicit CertificateFields(const X509& certificate);

  Bytes subject;
  Bytes issuer;
  Bytes serialNumber;
};

// CKA_VALUE, CKA_SUBJECT, CKA_ISSUER and CKA_SERIAL_NUMBER.
void AddCertificateAttributes(AttributeList& attributes, ByteView der);

}  // namespace tolven
