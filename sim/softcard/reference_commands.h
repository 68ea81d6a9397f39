#pragma once

#include "softcard/bytes.h"
#include "softcard/command.h"
#include "softcard/file_system.h"

// The main applet's commands on PINs, fingers and secret keys, which P2 names by reference.
namespace softcard {

// Presents a value, asks for the status or ends a verification.
Bytes Verify(FileSystem& files, const Command& command);

// Sets the value. The retry counter and a standing verification stay as they are.
Bytes ChangeReferenceData(FileSystem& files, const Command& command);

Bytes ResetRetryCounter(FileSystem& files, const Command& command);

}  // namespace softcard
