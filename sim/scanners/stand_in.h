// What each of the four libraries is made of. One that was given no script finds no scanner.
//
// Their own template formats hold the ISO record backwards, so that an unconverted one is useless.
// Built with INCOMPLETE, each library lacks one export.
#pragma once

#include <algorithm>
#include <span>

#include "scanners/script.h"

#ifdef _WIN32
#define SCANNER_EXPORT extern "C" __declspec(dllexport)
#else
#define SCANNER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace tolven::sim {

// Of the pictures that a Futronic scanner takes.
inline constexpr uint32_t kImageWidth = 320;
inline constexpr uint32_t kImageHeight = 480;
inline constexpr uint32_t kImageSize = kImageWidth * kImageHeight;

inline ScannerScript emptyScript;
inline ScannerScript* script = &emptyScript;

// Both converters tell the length when they get no buffer.
inline bool ConvertToIso(const std::string& call, std::span<const uint8_t> backwards, uint8_t* iso,
                         uint32_t* length) {
  if (!script->Enter(iso == nullptr ? call + " length" : call)) return false;
  if (iso != nullptr && *length < backwards.size()) return false;
  if (iso != nullptr) std::ranges::reverse_copy(backwards, iso);
  const bool overstate = iso != nullptr && script->overstating == call;
  *length = static_cast<uint32_t>(backwards.size() + overstate);
  return true;
}

}  // namespace tolven::sim
