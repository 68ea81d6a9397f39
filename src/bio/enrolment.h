// Storing the user's fingerprints on both applets.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

// A capture or a write that fails is shown in the dialog and does not fail the call.
void EnrollFingerprint(CardContext* context, const SessionRecord* session,
                       const ByteVector* profile, uint8_t** credential, uint32_t* credentialLength,
                       uint8_t* credentialKind);

}  // namespace tolven
