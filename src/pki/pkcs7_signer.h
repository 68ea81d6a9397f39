// Making PKCS#7 signed data whose signature value comes from the card.
#pragma once

#include "pki/card_certificates.h"
#include "pki/signing_key.h"

namespace tolven {

struct Pkcs7Signer {
  // The DER of a ContentInfo. The application DF must be current. Detached content is not copied.
  Bytes Sign(CardChannel& card, ByteView content) const;

  CertificatePtr certificate;
  KeyKind kind;
  KeyReference key;
  CertificateList furtherCertificates;
  bool detached;
  const char* timeStampUrl;  // null for none; only GOST signatures are stamped
};

}  // namespace tolven
