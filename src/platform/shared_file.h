// Small files in the system's temporary directory that all users of the machine read and write.
//
// Anyone may have put something else in such a file's place, so only a plain file with a single
// name is ever opened, and never through a link. Every failure is silent.
#pragma once

#include <filesystem>

#include "base/bytes.h"

namespace tolven {

// Creates the file unless it exists. The path is empty when the directory is unknown.
std::filesystem::path ProvideSharedFile(const char* name);

// Returns how many bytes came.
size_t ReadSharedFile(const std::filesystem::path& path, MutableBytes buffer);

// Replaces the content of the file.
void WriteSharedFile(const std::filesystem::path& path, ByteView content);

}  // namespace tolven
