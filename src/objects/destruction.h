// Removing objects, with their value files and all that points to them. The record goes last, and
// a destruction has succeeded once it is clear.
#pragma once

#include "card/card_channel.h"

namespace tolven {

// Deletes the keys on the card whose CKA_TOKEN is not true, and lets the second applet drop its
// own. May start in any DF. A key that cannot be read or deleted stays for the next time.
void DeleteNonTokenKeys(CardChannel& card);

// ---- Slots ----

void DestroyObject(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                   const ObjectHandle* handle);
void PurgeSessionKeys(CardContext* context, const SessionRecord* session);
void GetObjectSize(CardContext* context, const SessionRecord*, const ByteVector*,
                   const ObjectHandle* handle, uint32_t* size);

}  // namespace tolven
