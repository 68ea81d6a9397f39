// The card's private keys as requests and signed data use them: they sign whole messages, and their
// signatures have the form that X.509 gives them. The application DF must be current.
#pragma once

#include "base/host_arguments.h"
#include "crypto/key_pair_operations.h"
#include "gost/engine.h"
#include "objects/key_pair_files.h"

namespace tolven {

// A host leaves the private key to be found by CKA_ID with a null or zeroed handle.
bool IsKeyGiven(const ObjectHandle* handle);

// Fails the call unless the file is that of a key pair.
KeyKind SelectKeyPairFile(CardChannel& card, FileId file);

// What only the record of a GOST private key knows.
struct GostKeyTraits {
  bool exchange;  // its curve goes by the name of a key-exchange set
  bool hashes2012;
};

// The card signs with the private half of a pair, which only the user's own session may use; asked
// before the protected-call prologue.
void CheckSigningKeyAccess(Token& token);

// The record of the private key that is to sign.
ObjectRecord ReadSigningKey(Token& token, const ObjectHandle& privateKey);

// Fails the call when the key's usage period is over.
GostKeyTraits UsableGostKey(const ObjectRecord& record);

// PKCS#1 version 1.5.
SecureBytes SignRsaDigestInfoOnCard(CardChannel& card, KeyReference key, size_t modulusSize,
                                    const EVP_MD* digest, ByteView message, Reported reported = {});

// ECDSA; the signature is the DER of r and s.
SecureBytes SignSha256OnCard(CardChannel& card, KeyReference key, ByteView message,
                             Reported reported = {});

// A secure reader shows the message first.
SecureBytes SignGostOnCard(CardChannel& card, KeyReference key, GostStandard standard,
                           ByteView message, Reported reported = {});

// The next ECDSA signature may be longer than this one, so a host that asks for the length of
// something that holds one is told more.
void DeliverSigned(OutputBuffer& out, KeyKind kind, ByteView der);

}  // namespace tolven
