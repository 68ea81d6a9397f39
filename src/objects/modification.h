// Changing an object's attributes. A change that is refused leaves the object as it was.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

void SetAttributeValue(CardContext* context, const SessionRecord* session,
                       const ByteVector* profile, const ObjectHandle* handle,
                       const CK_ATTRIBUTE* attributes, uint32_t count);

}  // namespace tolven
