// Signing the host's data, at once or block after block, with a certificate and key on the card.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

CK_RV SignPkcs7(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                const uint8_t* data, uint32_t dataLength, const ObjectHandle* certificate,
                uint8_t* output, uint32_t* outputLength, const ObjectHandle* privateKey,
                const HandleEntry* furtherCertificates, uint32_t furtherCount, uint32_t flags);
CK_RV SignPkcs7WithOptions(CardContext* context, const SessionRecord* session,
                           const ByteVector* profile, const uint8_t* data, uint32_t dataLength,
                           const ObjectHandle* certificate, uint8_t* output, uint32_t* outputLength,
                           const ObjectHandle* privateKey, const HandleEntry* furtherCertificates,
                           uint32_t furtherCount, uint32_t flags, const CK_ATTRIBUTE* options,
                           uint32_t optionCount);

}  // namespace tolven
