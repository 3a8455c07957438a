#pragma once

// The framework's calendar date and time. It counts TotalSeconds from midnight at the start of
// 1904-01-01 as a plain civil count: no time zone and no daylight saving enter into it, so
// TotalSeconds(p) for a small p is simply the time of day p seconds after midnight.

#include <cstdint>
#include <string>

namespace platform {

class Date {
 public:
  // The current local date and time.
  Date();
  static Date FromTotalSeconds(double seconds);
  // A moment given in seconds since 1970-01-01 UTC, in local time.
  static Date FromUnixTime(long long seconds);

  double TotalSeconds() const { return total_; }
  void TotalSeconds(double seconds) { total_ = seconds; }

  // Each field setter keeps the other fields and the time of day. Out-of-range values roll
  // over into the neighbouring fields (month 13 is January of the next year, day 0 the last
  // day of the month before).
  // A year or month that the day does not fit (31 with month 4) moves the day back to the
  // month's last day, so that setting year, month and day in turn gives exactly that date.
  int32_t Year() const;
  void Year(int32_t year);
  int32_t Month() const;
  void Month(int32_t month);
  int32_t Day() const;
  void Day(int32_t day);
  int32_t Hour() const;
  void Hour(int32_t hour);
  int32_t Minute() const;
  void Minute(int32_t minute);
  int32_t Second() const;
  void Second(int32_t second);

  // "2008-10-08": four-digit year (more if needed), two-digit month and day.
  std::string SQLDate() const;
  // "2008-10-08 14:03:09".
  std::string SQLDateTime() const;
  // The time of day as "H:MM:SS" (24-hour clock, fraction of a second dropped).
  std::string LongTime() const;
  // The date in the system's short date form.
  std::string ShortDate() const;

 private:
  struct Fields {
    int64_t year, month, day, hour, minute;
    double second;
  };
  Fields Split() const;
  void Join(const Fields& f);

  double total_ = 0;
};

}  // namespace platform
