/*
 * Gives the host malloc copies that outlive the call's own buffers.
 */
#include "base/host_arguments.h"

#include <cstdlib>

namespace tolven {

uint8_t* CopyForHost(ByteView bytes) {
  // malloc(0) may return null, which would pass for exhausted memory.
  if (bytes.empty()) return nullptr;
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
  Require(copy != nullptr, CKR_HOST_MEMORY);
  std::ranges::copy(bytes, copy);
  return copy;
}

}  // namespace tolven
