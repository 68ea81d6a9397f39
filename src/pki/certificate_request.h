// PKCS#10 certificate requests for key pairs on the card.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

void CreateCertificateRequest(CardContext* context, const SessionRecord* session, const ByteVector*,
                              const ObjectHandle* publicKey, const ObjectHandle* privateKey,
                              const char* subject, uint32_t subjectCount, uint8_t* output,
                              uint32_t* outputLength, const char* attributes,
                              uint32_t attributeCount, const char* extensions,
                              uint32_t extensionCount, uint8_t withoutCriticality);

}  // namespace tolven
