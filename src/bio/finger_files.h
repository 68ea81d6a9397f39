// The main applet keeps one file for each enrolled finger. All here needs the application DF
// current.
#pragma once

#include "bio/finger.h"
#include "card/card_channel.h"

namespace tolven {

FingerMask FindEnrolledFingers(CardChannel& card);

// Replaces the finger's template, or makes its file with the given try limit.
void WriteFingerTemplate(CardChannel& card, uint8_t finger, ByteView fingerTemplate, uint8_t tries);

}  // namespace tolven
