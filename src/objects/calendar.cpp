#include "objects/calendar.h"

#include <limits>

#include "base/byte_reader.h"
#include "base/byte_writer.h"

namespace tolven {
namespace {

constexpr int kBaseYear = 1900;
constexpr int kEpochYear = 1970;

uint8_t Low(int32_t field) { return static_cast<uint8_t>(field); }

}  // namespace

Date Date::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  Require(localtime_r(&now, &local) != nullptr);
  return {kBaseYear + local.tm_year, local.tm_mon + 1, local.tm_mday};
}

std::optional<Date> Date::Parse(ByteView text) {
  if (text.size() != kDateSize) return std::nullopt;
  int number = 0;
  for (uint8_t digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    number = 10 * number + (digit - '0');
  }
  return Date{number / 10000, number / 100 % 100, number % 100};
}

ByteArray<kDateSize> Date::Text() const {
  ByteArray<kDateSize> text{};
  int number = 10000 * year + 100 * month + day;
  for (auto digit = text.rbegin(); digit != text.rend(); ++digit, number /= 10) {
    *digit = Low('0' + number % 10);
  }
  return text;
}

CalendarTime Date::Midnight() const {
  CalendarTime time{};
  time.day = day;
  time.month = month - 1;
  time.year = year - kBaseYear;
  return time;
}

SecureBytes PackCalendarTime(const CalendarTime& time) {
  return Join(Low(time.second), Low(time.minute), Low(time.hour), Low(time.day), Low(time.month),
              BigEndian<2>(static_cast<uint16_t>(time.year)), Low(time.daylightSaving));
}

Moment UnpackCalendarTime(ByteView packed) {
  ByteReader reader(packed);
  std::tm time{};
  for (int* field : {&time.tm_sec, &time.tm_min, &time.tm_hour, &time.tm_mday, &time.tm_mon}) {
    *field = reader.Byte();
  }
  time.tm_year = reader.BigEndian16();
  const uint8_t daylightSaving = reader.Byte();
  time.tm_isdst = daylightSaving == Low(-1) ? -1 : daylightSaving;  // -1: as the zone has it

  std::time_t seconds = std::mktime(&time);
  // Windows cannot count to the year 9999, which hosts write for "never".
  if (seconds == -1 && time.tm_year > kEpochYear - kBaseYear) {
    seconds = std::numeric_limits<std::time_t>::max();
  }
  return {{time.tm_sec, time.tm_min, time.tm_hour, time.tm_mday, time.tm_mon, time.tm_year,
           time.tm_wday, time.tm_yday, time.tm_isdst},
          seconds};
}

}  // namespace tolven
