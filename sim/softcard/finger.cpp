#include "softcard/finger.h"

#include <algorithm>
#include <vector>

#include "softcard/status_word.h"

namespace softcard {
namespace {

constexpr size_t kCountOffset = 27;
constexpr size_t kMinutiaeOffset = 28;
constexpr size_t kMinutiaSize = 6;

std::vector<Bytes> MinutiaeOf(ByteView fingerTemplate) {
  CheckFingerTemplate(fingerTemplate);
  std::vector<Bytes> minutiae;
  for (size_t i = 0; i < fingerTemplate[kCountOffset]; ++i) {
    minutiae.push_back(
        ToBytes(fingerTemplate.subspan(kMinutiaeOffset + i * kMinutiaSize, kMinutiaSize)));
  }
  return minutiae;
}

}  // namespace

void CheckFingerTemplate(ByteView fingerTemplate) {
  const size_t size = fingerTemplate.size();
  Require(size >= kMinutiaeOffset && size <= kMaxFingerTemplateSize, StatusWord::kWrongData);
  // Three quarters of no minutiae would match every finger.
  const size_t count = fingerTemplate[kCountOffset];
  Require(count != 0 && kMinutiaeOffset + count * kMinutiaSize <= size, StatusWord::kWrongData);
}

bool FingerMatches(ByteView stored, ByteView presented) {
  const std::vector<Bytes> known = MinutiaeOf(stored);
  const std::vector<Bytes> shown = MinutiaeOf(presented);
  size_t found = 0;
  for (const Bytes& minutia : shown) {
    if (std::ranges::find(known, minutia) != known.end()) ++found;
  }
  return 4 * found >= 3 * shown.size();
}

}  // namespace softcard
