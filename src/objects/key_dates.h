// The period in which a private key may sign.
#pragma once

#include "objects/object_record.h"

namespace tolven {

// Supplies the dates that the template lacks: from today, for three years.
void AddPrivateKeyDates(AttributeList& attributes);

// Fails the call after the key's end date or expiry time. The start date plays no part.
void CheckKeyUsagePeriod(const ObjectRecord& record);

}  // namespace tolven
