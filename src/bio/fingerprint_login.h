// Logging the user in with a finger, or with a PIN typed in the dialog.
#pragma once

#include "token/login.h"

namespace tolven {

// Shows nothing while the token says that its user PIN is the default, and that PIN works.
DialogLogin LoginWithFingerprintOrPin(CardChannel& card, const TokenProfile& profile,
                                      uint8_t minPinLength);

}  // namespace tolven
