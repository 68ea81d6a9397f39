// Futronic scanners, through ftrScanApi.dll for the device and ftrAnsiSdk.dll for templates.
#pragma once

#include <atomic>

#include "bio/capture.h"
#include "platform/library.h"

namespace tolven {

class FutronicScanner {
 public:
  // Libraries that are missing or incomplete have no devices.
  FutronicScanner();
  ~FutronicScanner();

  size_t CountDevices();
  // One of the devices that were counted last.
  bool Open(size_t number);

  // Waits for a finger, until another thread sets `cancel`.
  Capture CaptureFutronicTemplate(const std::atomic<bool>& cancel);

 private:
  using Success = int32_t;  // nonzero
  using Device = void*;

  struct ImageSize {
    uint32_t width;
    uint32_t height;
    uint32_t bytes;
  };

  bool ResolveTemplateFunctions();
  bool ResolveDeviceFunctions();

  Library templateLibrary_;
  Success (*createTemplate_)(Device, uint8_t finger, uint8_t* image, uint8_t* ansi,
                             uint32_t* ansiSize) = nullptr;
  Success (*convertToIso_)(const uint8_t* ansi, uint8_t* iso, uint32_t* isoSize) = nullptr;
  uint32_t (*getMaxTemplateSize_)() = nullptr;

  std::optional<Library> deviceLibrary_;
  Success (*getInterfaces_)(uint32_t* statuses) = nullptr;
  Device (*openOnInterface_)(uint32_t number) = nullptr;
  void (*closeDevice_)(Device) = nullptr;
  Success (*getImageSize_)(Device, ImageSize*) = nullptr;
  bool complete_;

  std::vector<uint32_t> interfaces_;
  Device device_ = nullptr;
};

}  // namespace tolven
