#include "scanners/stand_in.h"

SCANNER_EXPORT void FollowScannerScript(tolven::sim::ScannerScript* script) {
  tolven::sim::script = script;
}
