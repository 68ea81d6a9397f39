#include "bio/finger_template.h"

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "card/credential.h"

namespace tolven {
namespace {

struct RecordHeader {
  ByteArray<8> formatAndVersion;
  ByteArray<4> totalLength;
  ByteArray<15> imageAndView;
  uint8_t minutiaCount;
};
static_assert(sizeof(RecordHeader) == 28);

constexpr size_t kMinutiaSize = 6;
constexpr uint8_t kMinutiaeKept = 70;
constexpr size_t kExtendedLengthSize = 2;

}  // namespace

size_t CountMinutiae(ByteView fingerTemplate) {
  if (fingerTemplate.size() < sizeof(RecordHeader)) return 0;
  return RecordFrom<RecordHeader>(fingerTemplate.first(sizeof(RecordHeader))).minutiaCount;
}

bool TrimFingerTemplate(SecureBytes& fingerTemplate) {
  if (fingerTemplate.size() <= kMaxFingerTemplateSize) return true;
  ByteReader record(fingerTemplate);
  auto header = RecordFrom<RecordHeader>(record.Take(sizeof(RecordHeader)));
  if (header.minutiaCount <= kMinutiaeKept) return false;
  if (!record.Has(header.minutiaCount * kMinutiaSize + kExtendedLengthSize)) return false;

  const ByteView kept = record.Take(kMinutiaeKept * kMinutiaSize);
  const ByteView dropped = record.Take((header.minutiaCount - kMinutiaeKept) * kMinutiaSize);
  if (fingerTemplate.size() - dropped.size() > kMaxFingerTemplateSize) return false;

  header.minutiaCount = kMinutiaeKept;
  header.totalLength = BigEndian<4>(FromBigEndian(header.totalLength) - dropped.size());
  fingerTemplate = Join(BytesOf(header), kept, record.Rest());
  return true;
}

}  // namespace tolven
