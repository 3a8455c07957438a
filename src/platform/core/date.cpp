#include "platform/core/date.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Days from 1970-01-01 back to 1904-01-01, the start of the count.
constexpr int64_t kEpochOffsetDays = 24107;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date; month in 1..12, any day number.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

double TotalFromTm(const std::tm& t) {
  const int64_t days = DaysFromCivil(t.tm_year + 1900LL, t.tm_mon + 1LL, t.tm_mday) + kEpochOffsetDays;
  return static_cast<double>(days * kSecondsPerDay + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec);
}

int64_t DaysInMonth(int64_t year, int64_t month) {
  return DaysFromCivil(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1) -
         DaysFromCivil(year, month, 1);
}

}  // namespace

Date::Date() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  total_ = TotalFromTm(t);
}

Date Date::FromTotalSeconds(double seconds) {
  Date d;
  d.total_ = seconds;
  return d;
}

Date Date::FromUnixTime(long long seconds) {
  const auto when = static_cast<std::time_t>(seconds);
  std::tm t{};
  localtime_r(&when, &t);
  Date d;
  d.total_ = TotalFromTm(t);
  return d;
}

Date::Fields Date::Split() const {
  const double day_count = std::floor(total_ / kSecondsPerDay);
  const auto days = static_cast<int64_t>(day_count);
  double rest = total_ - day_count * kSecondsPerDay;  // 0 <= rest < 86400
  Fields f{};
  CivilFromDays(days - kEpochOffsetDays, f.year, f.month, f.day);
  const auto whole = static_cast<int64_t>(std::floor(rest));
  f.hour = whole / 3600;
  f.minute = whole / 60 % 60;
  f.second = rest - static_cast<double>(f.hour * 3600 + f.minute * 60);
  return f;
}

// Out-of-range fields carry into their neighbours as a normalising mktime does: the month
// first into the year, then the day, hour, minute and second as plain offsets.
void Date::Join(const Fields& f) {
  const int64_t month0 = f.month - 1;
  const int64_t year = f.year + FloorDiv(month0, 12);
  const int64_t month = month0 - FloorDiv(month0, 12) * 12 + 1;
  const int64_t days = DaysFromCivil(year, month, 1) + (f.day - 1) + kEpochOffsetDays;
  total_ = static_cast<double>(days * kSecondsPerDay + f.hour * 3600 + f.minute * 60) + f.second;
}

int32_t Date::Year() const { return static_cast<int32_t>(Split().year); }
int32_t Date::Month() const { return static_cast<int32_t>(Split().month); }
int32_t Date::Day() const { return static_cast<int32_t>(Split().day); }
int32_t Date::Hour() const { return static_cast<int32_t>(Split().hour); }
int32_t Date::Minute() const { return static_cast<int32_t>(Split().minute); }
int32_t Date::Second() const { return static_cast<int32_t>(std::floor(Split().second)); }

// A new year or month keeps the day where the month has it and moves it back to the month's
// last day where it has not (31 January with month 2 is the end of February, not early March),
// so that setting a year, a month and a day one after the other gives that date whatever day
// the date held before. The month value itself rolls over into the year.
void Date::Year(int32_t year) {
  Fields f = Split();
  f.year = year;
  f.day = std::min(f.day, DaysInMonth(f.year, f.month));
  Join(f);
}
void Date::Month(int32_t month) {
  Fields f = Split();
  const int64_t month0 = int64_t{month} - 1;
  f.year += FloorDiv(month0, 12);
  f.month = month0 - FloorDiv(month0, 12) * 12 + 1;
  f.day = std::min(f.day, DaysInMonth(f.year, f.month));
  Join(f);
}
void Date::Day(int32_t day) {
  Fields f = Split();
  f.day = day;
  Join(f);
}
void Date::Hour(int32_t hour) {
  Fields f = Split();
  f.hour = hour;
  Join(f);
}
void Date::Minute(int32_t minute) {
  Fields f = Split();
  f.minute = minute;
  Join(f);
}
void Date::Second(int32_t second) {
  Fields f = Split();
  f.second = second;
  Join(f);
}

std::string Date::SQLDate() const {
  const Fields f = Split();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(f.year),
                static_cast<long long>(f.month), static_cast<long long>(f.day));
  return buf;
}

std::string Date::SQLDateTime() const {
  const Fields f = Split();
  char buf[32];
  std::snprintf(buf, sizeof buf, " %02lld:%02lld:%02d", static_cast<long long>(f.hour),
                static_cast<long long>(f.minute), static_cast<int>(std::floor(f.second)));
  return SQLDate() + buf;
}

std::string Date::LongTime() const {
  const Fields f = Split();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02d", static_cast<long long>(f.hour),
                static_cast<long long>(f.minute), static_cast<int>(std::floor(f.second)));
  return buf;
}

std::string Date::ShortDate() const {
  const Fields f = Split();
  const QDate date(static_cast<int>(f.year), static_cast<int>(f.month), static_cast<int>(f.day));
  return QLocale::system().toString(date, QLocale::ShortFormat).toStdString();
}

}  // namespace platform
