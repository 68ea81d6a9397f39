#include "bio/futronic_scanner.h"

#include <thread>

namespace tolven {
namespace {

constexpr uint32_t kInterfaceCount = 128;
constexpr uint32_t kConnected = 0;
constexpr std::chrono::milliseconds kPauseAfterAttempt(100);

}  // namespace

FutronicScanner::FutronicScanner()
    : templateLibrary_("ftrAnsiSdk.dll"),
      complete_(ResolveTemplateFunctions() && ResolveDeviceFunctions()) {}

FutronicScanner::~FutronicScanner() {
  if (device_ != nullptr) closeDevice_(device_);
}

bool FutronicScanner::ResolveTemplateFunctions() {
  const Library& library = templateLibrary_;
  return library.Resolve("ftrAnsiSdkCreateTemplate", createTemplate_) &&
         library.Resolve("ftrAnsiSdkConvertAnsiTemplateToIso", convertToIso_) &&
         library.Resolve("ftrAnsiSdkGetMaxTemplateSize", getMaxTemplateSize_) &&
         library.Exports("ftrAnsiSdkCaptureImage") &&
         library.Exports("ftrAnsiSdkCreateTemplateFromBuffer");
}

bool FutronicScanner::ResolveDeviceFunctions() {
  const Library& library = deviceLibrary_.emplace("ftrScanApi.dll");
  return library.Exports("ftrScanOpenDevice") &&
         library.Resolve("ftrScanGetInterfaces", getInterfaces_) &&
         library.Resolve("ftrScanOpenDeviceOnInterface", openOnInterface_) &&
         library.Resolve("ftrScanCloseDevice", closeDevice_) &&
         library.Resolve("ftrScanGetImageSize", getImageSize_) &&
         library.Exports("ftrScanRestore7Bytes") && library.Exports("ftrScanGetSerialNumber");
}

size_t FutronicScanner::CountDevices() {
  interfaces_.clear();
  std::array<uint32_t, kInterfaceCount> statuses{};
  if (!complete_ || !getInterfaces_(statuses.data())) return 0;
  for (uint32_t number = 0; number < kInterfaceCount; ++number) {
    if (statuses[number] == kConnected) interfaces_.push_back(number);
  }
  return interfaces_.size();
}

bool FutronicScanner::Open(size_t number) {
  if (device_ != nullptr || number >= interfaces_.size()) return false;
  device_ = openOnInterface_(interfaces_[number]);
  return device_ != nullptr;
}

Capture FutronicScanner::CaptureFutronicTemplate(const std::atomic<bool>& cancel) {
  ImageSize imageSize{};
  Require(device_ != nullptr && getImageSize_(device_, &imageSize));
  SecureBytes image(imageSize.bytes);
  SecureBytes ansi(getMaxTemplateSize_());

  uint32_t ansiSize = 0;
  for (bool made = false; !made;) {
    made = createTemplate_(device_, 0, image.data(), ansi.data(), &ansiSize);
    std::this_thread::sleep_for(kPauseAfterAttempt);
    if (cancel) return std::nullopt;
  }
  Require(ansiSize <= ansi.size());
  return ConvertInTwoCalls(
      [&](uint8_t* iso, uint32_t* length) { return convertToIso_(ansi.data(), iso, length) != 0; });
}

}  // namespace tolven
