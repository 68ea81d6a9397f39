// Stands in for the certification authority to which a real host would send its request.
#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <vector>

// Its key is a GOST key, so the module must have been loaded: that brings in OpenSSL's GOST engine.
// Requests and certificates are in DER.
class ThrowAwayCa {
 public:
  ThrowAwayCa();

  const std::vector<uint8_t>& certificate() const { return certificate_; }
  std::vector<uint8_t> Issue(const std::vector<uint8_t>& request);

 private:
  std::vector<uint8_t> Certify(const X509_NAME* subject, EVP_PKEY* key, X509_EXTENSION* extension);

  std::shared_ptr<X509_NAME> name_;
  std::shared_ptr<EVP_PKEY> key_;
  long serialNumber_ = 0;
  std::vector<uint8_t> certificate_;
};
