// Dates and times of attributes. All are local time.
#pragma once

#include <compare>
#include <ctime>
#include <optional>

#include "base/bytes.h"
#include "tolven/records.h"

namespace tolven {

inline constexpr size_t kDateSize = 8;  // YYYYMMDD
inline constexpr size_t kPackedTimeSize = 8;

struct Date {
  static Date Today();
  // Nothing unless all eight characters are digits.
  static std::optional<Date> Parse(ByteView text);

  ByteArray<kDateSize> Text() const;
  CalendarTime Midnight() const;

  friend auto operator<=>(const Date&, const Date&) = default;

  int year;
  int month;  // from 1
  int day;
};

SecureBytes PackCalendarTime(const CalendarTime& time);

struct Moment {
  CalendarTime local;  // normalised, with the days of the week and of the year
  std::time_t seconds;
};
Moment UnpackCalendarTime(ByteView packed);

}  // namespace tolven
