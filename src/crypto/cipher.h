// Encryption and decryption, which differ by their direction.
#pragma once

#include "gost/gost28147.h"
#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

void CipherInit(Direction direction, CardContext* context, SessionRecord* session,
                const ByteVector*, const CK_MECHANISM* mechanism, const ObjectHandle* key,
                OperationState* state);
void Cipher(Direction direction, CardContext* context, SessionRecord* session, const ByteVector*,
            const uint8_t* data, uint32_t dataLength, uint8_t* output, uint32_t* outputLength,
            const ObjectHandle* key, OperationState* state, CK_MECHANISM_TYPE mechanism);
void CipherUpdate(Direction direction, CardContext* context, SessionRecord* session,
                  const ByteVector*, const uint8_t* data, uint32_t dataLength, uint8_t* output,
                  uint32_t* outputLength, const ObjectHandle* key, OperationState* state,
                  CK_MECHANISM_TYPE mechanism);
void CipherFinal(Direction direction, CardContext* context, SessionRecord* session,
                 const ByteVector*, uint8_t* output, uint32_t* outputLength,
                 const ObjectHandle* key, OperationState* state, CK_MECHANISM_TYPE mechanism);

}  // namespace tolven
