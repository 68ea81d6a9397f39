#pragma once

#include <cstddef>

#include "softcard/bytes.h"

namespace softcard {

// A template is an ISO/IEC 19794-2 minutiae record with one finger view.
inline constexpr size_t kMaxFingerTemplateSize = 450;

// Refuses a template that is too long, has no minutiae or holds fewer than it claims.
void CheckFingerTemplate(ByteView fingerTemplate);

// Whether at least three quarters of the presented minutiae are among the stored ones. Checks both.
bool FingerMatches(ByteView stored, ByteView presented);

}  // namespace softcard
