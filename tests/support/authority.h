// The other side of a public-key infrastructure, in the test's own process: a key with its
// certificate, which issues, revokes, stamps and answers. It needs no GOST engine. All is in DER.
#pragma once

#include <openssl/ocsp.h>
#include <openssl/x509.h>

#include <optional>
#include <string>

#include "support/openssl_objects.h"

namespace tolven::test {

using sim::Bytes;

inline constexpr long kHour = 60 * 60;

// Times are in seconds from now.
struct Terms {
  std::vector<std::pair<std::string, std::string>> extensions = {};
  long notBefore = -24 * kHour;
  long notAfter = 24 * kHour;
};

inline const Terms kCaTerms = {{{"basicConstraints", "critical,CA:TRUE"}}};
inline const Terms kTimeStampTerms = {{{"extendedKeyUsage", "critical,timeStamping"}}};

struct OcspAnswer {
  int status = V_OCSP_CERTSTATUS_GOOD;
  bool withNonce = true;
  long thisUpdate = 0;
  std::optional<long> nextUpdate = kHour;
};

class Authority {
 public:
  // Without an issuer it is a root.
  explicit Authority(const std::string& name, const Authority* issuer = nullptr,
                     const Terms& terms = kCaTerms);

  Bytes Certificate() const { return ToDer(i2d_X509, certificate_.get()); }
  Bytes PrivateKey() const { return ToDer(i2d_PrivateKey, key_.get()); }

  // Takes the subject and the key from the request, whose signature is not checked.
  Bytes Issue(const Bytes& request, const Terms& terms = {}) const;
  Bytes Crl(const std::vector<Bytes>& revokedCertificates = {}) const;

  // The token carries this authority's certificate.
  Bytes TimeStampToken(const Bytes& query) const;
  Bytes TimeStampReply(const Bytes& query, uint8_t status = 0) const;

  Bytes OcspReply(const Bytes& request, const OcspAnswer& answer = {}) const;

 private:
  void Sign(X509& certificate, const Terms& terms) const;

  std::shared_ptr<EVP_PKEY> key_;
  std::shared_ptr<X509> certificate_;
};

}  // namespace tolven::test
