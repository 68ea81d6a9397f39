// ISO/IEC 19794-2 minutiae records with one view, as far as the module has to understand them.
#pragma once

#include "base/bytes.h"

namespace tolven {

// 0 for a record that is too short to say.
size_t CountMinutiae(ByteView fingerTemplate);

// Makes a record that is too long for the card fit by dropping the minutiae after the 70th. False,
// with the record unchanged, when that is not enough or the record is malformed.
bool TrimFingerTemplate(SecureBytes& fingerTemplate);

}  // namespace tolven
