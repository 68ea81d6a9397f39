#include "objects/key_dates.h"

#include "objects/calendar.h"

namespace tolven {
namespace {

constexpr int kYearsOfUse = 3;
constexpr int kLastYear = 9999;

// The attribute's value, which `fallback` supplies when it is absent or an empty date.
Bytes Complete(AttributeList& attributes, CK_ATTRIBUTE_TYPE type, ByteView fallback) {
  const Attribute* given = attributes.Find(type);
  if (given == nullptr || (given->length == 0 && fallback.size() == kDateSize)) {
    attributes.Replace(type, fallback);
    return ToBytes(fallback);
  }
  Require(given->value.size() == fallback.size());
  return ToBytes(given->value);
}

Bytes DefaultEndDate(const Bytes& start) {
  auto date = Date::Parse(start);
  if (!date) return start;
  date->year = std::min(date->year + kYearsOfUse, kLastYear);
  if (date->month == 2 && date->day == 29) date->day = 28;
  return ToBytes(date->Text());
}

}  // namespace

void AddPrivateKeyDates(AttributeList& attributes) {
  const Bytes start = Complete(attributes, CKA_START_DATE, Date::Today().Text());
  const auto end = Date::Parse(Complete(attributes, CKA_END_DATE, DefaultEndDate(start)));
  Complete(attributes, CKA_VENDOR_KEY_EXPIRY_TIME, BytesOf(end ? end->Midnight() : CalendarTime()));
}

void CheckKeyUsagePeriod(const ObjectRecord& record) {
  if (const auto end = record.Find(CKA_END_DATE)) {
    Require(std::is_lteq(Date::Today() <=> Required(Date::Parse(*end))));
  }
  if (const auto expiry = record.Find(CKA_VENDOR_KEY_EXPIRY_TIME)) {
    Require(expiry->size() == kPackedTimeSize);
    Require(std::time(nullptr) <= UnpackCalendarTime(*expiry).seconds);
  }
}

}  // namespace tolven
