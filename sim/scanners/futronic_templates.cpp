// The template library of Futronic scanners. Its templates begin with two bytes of length.
#include <cstdlib>

#include "scanners/stand_in.h"

namespace tolven::sim {

constexpr uint32_t kMaxTemplateSize = 2048;

SCANNER_EXPORT uint32_t ftrAnsiSdkGetMaxTemplateSize() { return kMaxTemplateSize; }

SCANNER_EXPORT int32_t ftrAnsiSdkCreateTemplate(void* device, uint8_t position, uint8_t* image,
                                                uint8_t* ansi, uint32_t* size) {
  const std::string call = "ftrAnsiSdkCreateTemplate";
  if (!script->Enter(call) || device != script || position != 0) return 0;
  const std::optional<Fingerprint> finger = script->PollFinger();
  if (!finger) return 0;

  std::fill_n(image, kImageSize, 0x80);
  ansi[0] = static_cast<uint8_t>(finger->size() >> 8);
  ansi[1] = static_cast<uint8_t>(finger->size());
  std::ranges::reverse_copy(*finger, ansi + 2);
  *size = static_cast<uint32_t>(2 + finger->size());
  if (script->overstating == call) *size = kMaxTemplateSize + 1;
  return 1;
}

SCANNER_EXPORT int32_t ftrAnsiSdkConvertAnsiTemplateToIso(const uint8_t* ansi, uint8_t* iso,
                                                          uint32_t* length) {
  const size_t size = ansi[0] * 256u + ansi[1];
  return ConvertToIso("ftrAnsiSdkConvertAnsiTemplateToIso", {ansi + 2, size}, iso, length);
}

SCANNER_EXPORT void ftrAnsiSdkCaptureImage() { std::abort(); }

#ifndef INCOMPLETE
SCANNER_EXPORT void ftrAnsiSdkCreateTemplateFromBuffer() { std::abort(); }
#endif

}  // namespace tolven::sim
