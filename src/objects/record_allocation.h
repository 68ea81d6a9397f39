// Finding a free record for a new object. A record is taken only once it is written, so nothing has
// to be given back. A token without room fails the call with CKR_DEVICE_MEMORY.
#pragma once

#include "objects/object_files.h"

namespace tolven {

// Before the prologue of a call that writes the objects of `file`: a finger that the rules file
// does not list holds none of the rules with which the module makes the object files of the
// application DF, and is refused before anything presents it. A PIN session sends nothing for it;
// the file's own rule decides later, as for every session.
void CheckFingerMayWrite(Token& token, const ObjectFile& file);

// The first free record, or the wanted one. A full file is rebuilt with more records. A session
// that may not write the file's records fails the call before anything is written.
uint8_t AllocateObjectRecord(Token& token, const ObjectFile& file,
                             std::optional<uint8_t> wanted = std::nullopt);

// Stays in the trusted-certificate DF, which is made on first use: only when the card shows for
// certain that the DF or its object file is missing.
uint8_t AllocateTrustedCertRecord(Token& token);

struct KeyPlace {
  uint8_t number;
  bool paired;  // the other half of the pair is on the card already, under this number
};

// For one half of a pair. A second key of its class with the same CKA_ID fails the call.
KeyPlace AllocateKeyRecord(Token& token, const ObjectFile& file, ByteView id);

// For both halves of a new pair.
uint8_t AllocateKeyPairRecords(Token& token, ByteView id);

}  // namespace tolven
