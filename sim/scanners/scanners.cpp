#include "scanners/scanners.h"

namespace tolven::sim {

Scanners::Scanners(const std::string& incomplete) {
  for (const std::string name : {"bsapi.dll", "kvlib.dll", "ftrScanApi.dll", "ftrAnsiSdk.dll"}) {
    const std::string path =
        SCANNER_DIRECTORY + ((name == incomplete ? "/incomplete/" : "/") + name);
    libraries_.emplace_back(path).Find<void(ScannerScript*)>("FollowScannerScript")(this);
  }
}

Fingerprint MakeFingerprint(uint8_t identity, uint8_t minutiae) {
  Fingerprint print = {'F', 'M', 'R', 0, ' ', '2', '0', 0};
  print.resize(27);
  print.push_back(minutiae);
  for (uint8_t i = 0; i < minutiae; ++i) {
    for (uint8_t byte : Fingerprint{0x40, identity, 0, i, i, 60}) print.push_back(byte);
  }
  print.resize(print.size() + 2);  // no extended data
  print[10] = static_cast<uint8_t>(print.size() >> 8);
  print[11] = static_cast<uint8_t>(print.size());
  return print;
}

}  // namespace tolven::sim
