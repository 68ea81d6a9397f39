// Setting and changing PINs, on both applets. A change is made once every applet has the new PIN;
// what the call keeps in step with it afterwards is done as well as it can be.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

// Once the main applet has the PIN and has unblocked it, fails only where the second applet may not
// have taken it; the officer then calls again.
void InitPIN(CardContext* context, const SessionRecord* session, const ByteVector* profile,
             const uint8_t* pin, uint32_t pinLength);
// A change that fails sets the old PIN back on the main applet.
void SetPIN(CardContext* context, const ByteVector* profile, const uint8_t* oldPin,
            uint32_t oldLength, const uint8_t* newPin, uint32_t newLength, uint8_t userType);

}  // namespace tolven
