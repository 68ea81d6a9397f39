// Setting and changing PINs, on both applets. The steps stop at the first failure and are not
// undone.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

void InitPIN(CardContext* context, const SessionRecord* session, const ByteVector* profile,
             const uint8_t* pin, uint32_t pinLength);
void SetPIN(CardContext* context, const ByteVector* profile, const uint8_t* oldPin,
            uint32_t oldLength, const uint8_t* newPin, uint32_t newLength, uint8_t userType);

}  // namespace tolven
