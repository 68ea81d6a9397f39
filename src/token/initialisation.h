// Token initialisation: erases the application DF and builds it again. Nothing is undone when it
// fails half-way; initialising again repairs the token.
#pragma once

#include "base/bytes.h"
#include "tolven/records.h"

namespace tolven {

// The profile from its third byte on.
using PolicyValues = ByteArray<sizeof(TokenProfile) - 2>;

// ---- Slots ----

void InitToken(CardContext* context, const uint8_t* soPin, uint32_t soPinLength,
               const uint8_t* label);
void InitTokenWithRetryCounts(CardContext* context, const uint8_t* soPin, uint32_t soPinLength,
                              const uint8_t* label, uint8_t derivedKeyTries, uint8_t userPinTries);
void InitTokenWithPolicy(CardContext* context, const uint8_t* soPin, uint32_t soPinLength,
                         const uint8_t* label, const PolicyValues& values);

}  // namespace tolven
