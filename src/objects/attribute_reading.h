// Filling a host's template with an object's attributes.
//
// Every entry is answered on its own: without a buffer it gets the length, and with one that is too
// short, or for an attribute that the object lacks, CK_UNAVAILABLE_INFORMATION. The last such entry
// decides how the call fails.
#pragma once

#include "objects/object_files.h"
#include "token/token_cache.h"

namespace tolven {

using HostTemplate = std::span<CK_ATTRIBUTE>;

// Starts in the DF of the object's record, and may end in any. Returns the verdict on the template;
// a failure of the card fails the call.
CK_RV ReadObjectAttributes(Token& token, const StoredObject& object, HostTemplate wanted);
CK_RV ReadSessionObjectAttributes(const SessionObject& object, HostTemplate wanted);

// ---- Slots ----

CK_RV GetAttributeValue(CardContext* context, const SessionRecord* session,
                        const ByteVector* profile, const ObjectHandle* handle,
                        CK_ATTRIBUTE* attributes, uint32_t count);

}  // namespace tolven
