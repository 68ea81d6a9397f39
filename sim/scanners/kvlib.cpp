// The converter of AET template records.
#include "scanners/stand_in.h"

namespace tolven::sim {

#ifndef INCOMPLETE
SCANNER_EXPORT int32_t KVConvertTemplate(uint32_t first, uint32_t second, const uint8_t* record,
                                         uint32_t recordLength, uint32_t fifth, uint32_t sixth,
                                         uint8_t* iso, uint32_t* length, const int32_t* options) {
  constexpr int32_t kOptions[] = {2, 18, 0, 0, -1, -1, 500, 500, 0, -1, -1, 1};
  const bool optionsFit =
      iso == nullptr ? options == nullptr : std::equal(kOptions, std::end(kOptions), options);
  if (first != 2 || second != 4 || fifth != 0 || sixth != 6 || !optionsFit) return 1;
  const auto body = std::span(record, recordLength).subspan(sizeof(uint32_t));
  return ConvertToIso("KVConvertTemplate", body, iso, length) ? 0 : 1;
}
#endif

}  // namespace tolven::sim
