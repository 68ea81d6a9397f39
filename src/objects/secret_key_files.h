// The values of secret keys on the card. Most lie in key files, from which they never come back;
// those that the host works with lie in plain files that only the user can read.
#pragma once

#include "objects/take_back.h"

namespace tolven {

inline constexpr size_t kDes3KeySize = 24;

void WriteSecretKeyValue(CardChannel& card, TakeBack& takeBack, const StoredObject& key,
                         const AttributeList& attributes);

// What refuses a new value, decided before anything is written.
void CheckNewSecretKeyValue(const ObjectRecord& key, ByteView value);
void ChangeSecretKeyValue(CardChannel& card, const StoredObject& key, ByteView value);

// Whether the key's value file is a plain one.
bool HasPlainValueFile(const ObjectRecord& key);

// Of such a key, for a session that the file's rule lets read it.
SecureBytes ReadPlainKeyValue(Token& token, uint8_t number, size_t size);

}  // namespace tolven
