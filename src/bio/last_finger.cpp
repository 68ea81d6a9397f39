#include "bio/last_finger.h"

#include "platform/shared_file.h"

namespace tolven {

std::filesystem::path GetLastFingerFilePath() { return ProvideSharedFile("TOLVENBioF.dat"); }

uint8_t ReadLastFinger(const std::filesystem::path& path) {
  uint8_t finger = kNoFinger;
  const bool known = ReadSharedFile(path, MutableBytesOf(finger)) == 1 && finger <= kFingerCount;
  return known ? finger : kNoFinger;
}

void WriteLastFinger(const std::filesystem::path& path, uint8_t finger) {
  WriteSharedFile(path, BytesOf(finger));
}

}  // namespace tolven
