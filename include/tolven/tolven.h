// All that a host of the token module compiles against. The host loads the library, calls its
// export GetFunctionList and works through the EntryTable that it returns.
#pragma once

#include "tolven/pkcs11.h"   // IWYU pragma: export
#include "tolven/records.h"  // IWYU pragma: export
#include "tolven/slots.h"    // IWYU pragma: export
