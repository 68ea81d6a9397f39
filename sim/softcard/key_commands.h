#pragma once

#include "softcard/bytes.h"
#include "softcard/command.h"
#include "softcard/file_system.h"

// The main applet's commands that fill and read key pairs. Loading checks lengths only: a number
// that is no key is refused when it is used.
namespace softcard {

// Into the key file that P2 names, in either order.
Bytes LoadPrivateKey(FileSystem& files, Command& command);
Bytes LoadPublicKey(FileSystem& files, const Command& command);

// Of the current file.
Bytes GenerateKeyPair(FileSystem& files, const Command& command);
Bytes ReadPublicKey(FileSystem& files, const Command& command);

}  // namespace softcard
