// Puts the stand-in scanner libraries into the process, where the module then finds them by name.
#pragma once

#include "host/shared_library.h"
#include "scanners/script.h"

namespace tolven::sim {

class Scanners : public ScannerScript {
 public:
  // The library called `incomplete`, if any, lacks one of its exports.
  explicit Scanners(const std::string& incomplete = {});

 private:
  std::vector<SharedLibrary> libraries_;
};

// Prints with the same `identity` share their first minutiae; others share none.
Fingerprint MakeFingerprint(uint8_t identity, uint8_t minutiae = 40);

}  // namespace tolven::sim
