// The device library of Futronic scanners.
#include <cstdlib>

#include "scanners/stand_in.h"

namespace tolven::sim {

SCANNER_EXPORT int32_t ftrScanGetInterfaces(uint32_t* statuses) {
  for (uint32_t i = 0; i < 128; ++i) statuses[i] = script->futronicInterfaces.contains(i) ? 0 : 1;
  return script->Enter("ftrScanGetInterfaces");
}

// The script serves as every device's handle.
SCANNER_EXPORT void* ftrScanOpenDeviceOnInterface(uint32_t number) {
  return script->Enter("ftrScanOpenDeviceOnInterface " + std::to_string(number)) ? script : nullptr;
}

SCANNER_EXPORT void ftrScanCloseDevice(void* device) {
  if (device == script) script->Enter("ftrScanCloseDevice");
}

SCANNER_EXPORT int32_t ftrScanGetImageSize(void* device, uint32_t* size) {
  std::ranges::copy(std::initializer_list<uint32_t>{kImageWidth, kImageHeight, kImageSize}, size);
  return script->Enter("ftrScanGetImageSize") && device == script;
}

SCANNER_EXPORT void ftrScanOpenDevice() { std::abort(); }

SCANNER_EXPORT void ftrScanRestore7Bytes() { std::abort(); }

#ifndef INCOMPLETE
SCANNER_EXPORT void ftrScanGetSerialNumber() { std::abort(); }
#endif

}  // namespace tolven::sim
