// The finger that was used last on this machine, by any user. It only saves a click, so no failure
// here is reported.
#pragma once

#include <filesystem>

#include "bio/finger.h"

namespace tolven {

// Creates the file when it is missing.
std::filesystem::path GetLastFingerFilePath();

uint8_t ReadLastFinger(const std::filesystem::path& path);
void WriteLastFinger(const std::filesystem::path& path, uint8_t finger);

}  // namespace tolven
