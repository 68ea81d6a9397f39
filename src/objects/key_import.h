// Loading the half of a key pair that a host gives by value into the pair's key file.
#pragma once

#include "objects/record_allocation.h"

namespace tolven {

void ImportPublicKey(CardChannel& card, KeyPlace place, const AttributeList& attributes);

// A GOST key that may derive goes to the second applet as well.
void ImportPrivateKey(Token& token, KeyPlace place, const AttributeList& attributes);

}  // namespace tolven
