#pragma once

#include "softcard/bytes.h"
#include "softcard/command.h"
#include "softcard/file_system.h"

// The main applet's commands on files. Each returns the data of its answer or refuses, and a
// refused command has changed nothing.
namespace softcard {

Bytes Select(FileSystem& files, const Command& command);
Bytes Create(FileSystem& files, const Command& command);
Bytes Delete(FileSystem& files, const Command& command);
Bytes Activate(FileSystem& files, const Command& command);

Bytes ReadBinary(FileSystem& files, const Command& command);
Bytes UpdateBinary(FileSystem& files, const Command& command);

Bytes ReadRecord(FileSystem& files, const Command& command);
Bytes UpdateRecord(FileSystem& files, const Command& command);
Bytes AppendRecord(FileSystem& files, const Command& command);
Bytes EraseRecords(FileSystem& files, const Command& command);

Bytes UpdateRule(FileSystem& files, const Command& command);

}  // namespace softcard
