// Removing objects, with their value files and all that points to them. The record goes last, and
// a destruction has succeeded once it is clear.
#pragma once

#include "card/credential.h"

namespace tolven {

// Deletes the keys on the card whose CKA_TOKEN is not true, with all that a destruction takes with
// them, and lets the second applet drop its own secret keys. The applet deletes a pair only for
// `credential`, which goes to it under the rule that spares the last try. May start in any DF. A
// key that cannot be read or deleted keeps its record for the next time, and so does a key that
// the applet has not answered for. A finger that the rules file does not list deletes nothing.
void DeleteNonTokenKeys(CardChannel& card, const std::optional<Credential>& credential);

// ---- Slots ----

void DestroyObject(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                   const ObjectHandle* handle);
void PurgeSessionKeys(CardContext* context, const SessionRecord* session);
void GetObjectSize(CardContext* context, const SessionRecord*, const ByteVector*,
                   const ObjectHandle* handle, uint32_t* size);

}  // namespace tolven
