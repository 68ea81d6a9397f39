// Putting PKCS#12 files and certificates on the token. A failure takes back the objects made so
// far.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

void ImportPkcs12(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                  const uint8_t* file, uint32_t fileLength, const char* password,
                  uint32_t passwordLength, ObjectHandle* certificate, ObjectHandle* publicKey,
                  ObjectHandle* privateKey);
void ImportCertificate(CardContext* context, const SessionRecord* session,
                       const ByteVector* profile, const char* label, const uint8_t* id,
                       uint32_t idLength, const uint8_t* der, uint32_t derLength);

}  // namespace tolven
