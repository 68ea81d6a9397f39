// Loading the half of a key pair that a host gives by value into the pair's key file.
#pragma once

#include "objects/key_pair_files.h"
#include "token/token.h"

namespace tolven {

// `paired`: the other half is on the card already, under the key file's number.
void ImportPublicKey(PendingKeyFile& keyFile, bool paired, const AttributeList& attributes);

// A GOST key that may derive goes to the second applet as well.
void ImportPrivateKey(Token& token, PendingKeyFile& keyFile, bool paired,
                      const AttributeList& attributes);

}  // namespace tolven
