// Signatures and GOST 28147-89 MACs, made and verified in a single part.
#pragma once

#include "tolven/records.h"

namespace tolven {

// Selects the usage attribute, CKA_SIGN or CKA_VERIFY, and which half of a key pair is opened. A
// MAC uses the same secret key for both.
enum class SignatureUse { kSign, kVerify };

// ---- Slots ----

void SignatureInit(SignatureUse use, CardContext* context, const SessionRecord*, const ByteVector*,
                   const CK_MECHANISM* mechanism, const ObjectHandle* key, OperationState* state);
// Only RSA signatures give their data back.
void SignatureRecoverInit(SignatureUse use, CardContext* context, const SessionRecord* session,
                          const ByteVector* profile, const CK_MECHANISM* mechanism,
                          const ObjectHandle* key, OperationState* state);

// The state must come from SignatureInit with the same mechanism, since the IV or hash OID is
// taken from it. Empty data are refused.
void Sign(CardContext* context, const SessionRecord* session, const ByteVector*,
          const uint8_t* data, uint32_t dataLength, uint8_t* output, uint32_t* outputLength,
          const ObjectHandle* key, OperationState* state, CK_MECHANISM_TYPE mechanism);
// Returning at all means that the signature or MAC matched; a mismatch fails the call. Takes the
// state as Sign does.
void Verify(CardContext* context, const SessionRecord* session, const ByteVector*,
            const uint8_t* data, uint32_t dataLength, const uint8_t* signature,
            uint32_t signatureLength, const ObjectHandle* key, OperationState* state,
            CK_MECHANISM_TYPE mechanism);
// Accepts CKM_RSA_PKCS only, and the signature must be exactly as long as the modulus.
void VerifyRecover(CardContext* context, const SessionRecord* session, const ByteVector*,
                   const uint8_t* signature, uint32_t signatureLength, uint8_t* output,
                   uint32_t* outputLength, const ObjectHandle* key, OperationState* state,
                   CK_MECHANISM_TYPE mechanism);

}  // namespace tolven
