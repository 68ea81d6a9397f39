// Asking a certificate's OCSP responder while its chain is checked.
#pragma once

#include <openssl/x509_vfy.h>

namespace tolven {

// A verification callback. A certificate that names a responder passes only on a fresh, signed
// answer "good"; the chain's error is X509_V_ERR_OCSP_VERIFY_FAILED otherwise.
int OcspVerifyCallback(int ok, X509_STORE_CTX* chain) noexcept;

}  // namespace tolven
