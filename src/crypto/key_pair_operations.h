// What the card does with a key pair, in the hosts' byte order. The session must have been checked,
// and the application DF must be current.
//
// `reported` names the failures of the operation itself that the host is to see as what they are.
#pragma once

#include "card/security_commands.h"
#include "objects/object_files.h"

namespace tolven {

using Signature = CardSignature;

// The card wants the digest as a big-endian number and answers r, s; hosts expect s, r.
Signature SignGostHashOnCard(CardChannel& card, KeyReference key, ByteView digest,
                             Reported reported = {});
void VerifyGostHashOnCard(CardChannel& card, KeyReference key, ByteView digest, ByteView signature);

// The signature is r, s. Verification accepts halves without their leading zeros.
Signature SignEcdsaHashOnCard(CardChannel& card, KeyReference key, ByteView digest,
                              Reported reported = {});
void VerifyEcdsaHashOnCard(CardChannel& card, KeyReference key, ByteView digest,
                           ByteView signature);

// The raw operations, on a block of the modulus's length.
SecureBytes RsaPrivateOperation(CardChannel& card, KeyReference key, ByteView block,
                                Reported reported = {});
SecureBytes RsaPublicOperation(CardChannel& card, KeyReference key, ByteView block);

struct RsaKey {
  RsaKey(uint8_t number, const ObjectRecord& record);

  KeyReference reference;
  size_t modulusSize;
};

// Runs the protected-call prologue for a key that must lie in `file` and allow `usage`.
RsaKey OpenRsaKey(Token& token, const ObjectHandle& handle, const ObjectFile& file,
                  CK_ATTRIBUTE_TYPE usage);

}  // namespace tolven
