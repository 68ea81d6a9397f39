/*
 * Decodes DER certificates through OpenSSL and encodes the subject, issuer and serial number anew,
 * so that each attribute gets a complete DER element.
 */
#include "objects/certificate.h"

namespace tolven {

CertificatePtr DecodeCertificate(ByteView der, CK_RV otherwise) {
  CertificatePtr certificate = DecodeDer<CertificatePtr>(d2i_X509, der);
  Require(certificate != nullptr, otherwise);
  return certificate;
}

CertificateFields::CertificateFields(const X509& certificate)
    : subject(EncodeDer(i2d_X509_NAME, X509_get_subject_name(&certificate))),
      issuer(EncodeDer(i2d_X509_NAME, X509_get_issuer_name(&certificate))),
      serialNumber(EncodeDer(i2d_ASN1_INTEGER, X509_get0_serialNumber(&certificate))) {}

void AddCertificateAttributes(AttributeList& attributes, ByteView der) {
  // Decoding comes before the first Add, so bytes that are no certificate leave `attributes` as it
  // was.
  const CertificateFields fields(*DecodeCertificate(der));
  attributes.Add(CKA_VALUE, der);
  attributes.Add(CKA_SUBJECT, fields.subject);
  attributes.Add(CKA_ISSUER, fields.issuer);
  attributes.Add(CKA_SERIAL_NUMBER, fields.serialNumber);
}

}  // namespace tolven
