// RFC 3161 time stamps over signature values.
#pragma once

#include "pki/chain.h"
#include "pki/signed_data.h"

namespace tolven {

// Has the server stamp the signer's signature, and adds the token as an unsigned attribute.
void AddTimeStamp(PKCS7_SIGNER_INFO& signer, const EVP_MD* digest, const char* url);

// Every token must be over the signature that carries it, and from an authority with a valid chain.
// Its time is not used.
void VerifyTimeStampTokens(PKCS7& message, const ChainVerifier& verifier);

}  // namespace tolven
