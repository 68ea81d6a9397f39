// Certificates from the card, in the form in which OpenSSL takes them. Reading starts in the
// application DF and, unless said otherwise, ends there.
#pragma once

#include "gost/openssl.h"
#include "objects/object_files.h"

namespace tolven {

inline void FreeCertificateList(STACK_OF(X509) * list) { sk_X509_pop_free(list, X509_free); }

// Certificates in the order in which they were added.
class CertificateList {
 public:
  explicit CertificateList(const std::vector<SecureBytes>& values = {},
                           CK_RV undecodable = CKR_FUNCTION_FAILED);

  // The certificates are shared with their other owners.
  void Add(X509& certificate);
  void AddAll(const STACK_OF(X509) * certificates);

  STACK_OF(X509) * get() const { return list_.get(); }
  std::vector<X509*> Items() const;

 private:
  Owned<STACK_OF(X509), FreeCertificateList> list_;
};

// The file of the object's value or key. A handle of no object file is CKR_OBJECT_HANDLE_INVALID.
FileId ValueFileOf(const ObjectHandle& handle);

// The value of a certificate object and, if wanted, its record.
SecureBytes ReadObjectValue(Token& token, const ObjectHandle& handle,
                            ObjectRecord* record = nullptr);
std::vector<SecureBytes> ReadObjectValues(Token& token, std::span<const HandleEntry> entries);

// The values of all objects of kCertificates or kTrustedCertificates. Stays in their DF.
std::vector<SecureBytes> ReadCardCertificates(Token& token, const ObjectFile& file);

}  // namespace tolven
