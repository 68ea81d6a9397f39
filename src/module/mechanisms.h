// The mechanisms that the module announces.
#pragma once

#include "tolven/records.h"

namespace tolven {

// ---- Slots ----

void GetMechanismList(CardContext*, const void*, CK_MECHANISM_TYPE* types, uint32_t* count);
void GetMechanismInfo(CardContext*, const void*, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info);
void GetAllMechanismInfo(CardContext*, const void*, MechanismEntry* entries, uint32_t* count);

}  // namespace tolven
