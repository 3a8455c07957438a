/*
 * Checks platform::Date, a civil date and time counted in seconds from 1904-01-01 00:00, through
 * its text forms, its field setters and its conversions from Unix time. The helper At builds a
 * date field by field from that start, so tests can state dates directly. The setter cases fix the
 * two kinds of overflow: Day, Hour, Minute and Second roll into the next unit, while a Month or
 * Year change that would put the day past the new month's end clamps it to that end. The time-zone
 * test changes TZ for the whole process and puts it back before it ends.
 */
#include "platform/core/date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace platform;

namespace {

// Setting the year first is safe here: the start day is January 1, so no later Month or Day call
// meets a day past a month's end.
Date At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  Date date = Date::FromTotalSeconds(0);
  date.Year(y);
  date.Month(mo);
  date.Day(d);
  date.Hour(h);
  date.Minute(mi);
  date.Second(s);
  return date;
}

TEST(Date, CountsCivilSecondsFrom1904) {
  const Date start = Date::FromTotalSeconds(0);
  EXPECT_EQ(start.SQLDateTime(), "1904-01-01 00:00:00");
  EXPECT_EQ(Date::FromTotalSeconds(3725).LongTime(), "1:02:05");
  // Sixty days after January 1 is March 1 only because 31 + 29 = 60.
  EXPECT_EQ(Date::FromTotalSeconds(86400 * 60).SQLDate(), "1904-03-01");  // 1904 is a leap year
  // 1970-01-01 lies 24107 days after the start.
  EXPECT_EQ(Date::FromTotalSeconds(24107.0 * 86400).SQLDate(), "1970-01-01");
  // Negative counts go back before the start, so 1904 is no lower bound.
  EXPECT_EQ(Date::FromTotalSeconds(-1).SQLDateTime(), "1903-12-31 23:59:59");

  const Date d = At(2008, 10, 8, 14, 3, 9);
  EXPECT_EQ(d.SQLDateTime(), "2008-10-08 14:03:09");
  EXPECT_EQ(d.Year(), 2008);
  EXPECT_EQ(d.Month(), 10);
  EXPECT_EQ(d.Day(), 8);
  EXPECT_EQ(d.Hour(), 14);
  EXPECT_EQ(d.Minute(), 3);
  EXPECT_EQ(d.Second(), 9);
  // A round trip through TotalSeconds must give back the same civil time.
  EXPECT_EQ(Date::FromTotalSeconds(d.TotalSeconds()).SQLDateTime(), d.SQLDateTime());
}

TEST(Date, LongTimeShowsTheTimeOfDay) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0:00:00"},      {59.9, "0:00:59"},         {3725, "1:02:05"}, {13 * 3600 + 5, "13:00:05"},
      {86399, "23:59:59"}, {86400 + 3600, "1:00:00"},  // the count goes on into the next day
  };
  // Fractional seconds are dropped, not rounded (59.9 shows as 0:00:59), and the hour has no
  // leading zero.
  for (const auto& c : cases) EXPECT_EQ(Date::FromTotalSeconds(c.seconds).LongTime(), c.text);
}

TEST(Date, SettersRollOverAndKeepTheTimeOfDay) {
  struct Case {
    const char* what;
    void (Date::*set)(int32_t);
    int32_t value;
    const char* result;
  } cases[] = {
      {"month 13", &Date::Month, 13, "2009-01-15 10:20:30"},
      {"month 0", &Date::Month, 0, "2007-12-15 10:20:30"},
      {"month -11", &Date::Month, -11, "2007-01-15 10:20:30"},
      {"month 25", &Date::Month, 25, "2010-01-15 10:20:30"},
      {"day 0", &Date::Day, 0, "2008-04-30 10:20:30"},
      {"day 32 of a 31-day month", &Date::Day, 32, "2008-06-01 10:20:30"},
      {"day 366", &Date::Day, 366, "2009-05-01 10:20:30"},
      {"hour 24", &Date::Hour, 24, "2008-05-16 00:20:30"},
      {"minute -1", &Date::Minute, -1, "2008-05-15 09:59:30"},
      {"second 60", &Date::Second, 60, "2008-05-15 10:21:00"},
      {"year 1", &Date::Year, 1, "0001-05-15 10:20:30"},
      {"year 12345", &Date::Year, 12345, "12345-05-15 10:20:30"},
  };
  // Each case starts from 2008-05-15 10:20:30 and changes one field: month 0 is the December
  // before, month -11 is twelve months further back in January 2007, and day 366 counts 365 days
  // on from May 1, 2008 to May 1, 2009.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Date d = At(2008, 5, 15, 10, 20, 30);
    (d.*c.set)(c.value);
    EXPECT_EQ(d.SQLDateTime(), c.result);
  }
  // Day, unlike Month, does not clamp: April 31 rolls over to May 1.
  Date april = At(2008, 4, 10);
  april.Day(31);
  EXPECT_EQ(april.SQLDate(), "2008-05-01");
}

TEST(Date, YearMonthDayInTurnGiveThatDateFromAnyStartingDay) {
  // The day a date held must not push the new month over its end while year, month and day
  // are set one after the other.
  const char* starts[] = {"2024-01-31", "2024-03-31", "2024-02-29", "2023-12-30", "2024-05-01"};
  struct Target {
    int y, m, d;
    const char* text;
  } targets[] = {{2023, 2, 15, "2023-02-15"},
                 {2008, 4, 30, "2008-04-30"},
                 {2024, 2, 29, "2024-02-29"},
                 {1999, 12, 31, "1999-12-31"}};
  for (const char* start : starts) {
    for (const auto& t : targets) {
      // atoi reads the leading digits at offsets 0, 5 and 8 of the yyyy-mm-dd text.
      Date d = At(std::atoi(start), std::atoi(start + 5), std::atoi(start + 8), 17, 45, 1);
      ASSERT_EQ(d.SQLDate(), start);
      // From 2024-01-31 to 2023-02-15: Year gives 2023-01-31, Month clamps to 2023-02-28, Day then
      // sets 15; a Month that rolled over would have reached March 3 and ended on March 15.
      d.Year(t.y);
      d.Month(t.m);
      d.Day(t.d);
      EXPECT_EQ(d.SQLDate(), t.text) << "from " << start;
      // None of the three setters may touch the time of day.
      EXPECT_EQ(d.LongTime(), "17:45:01");
    }
  }
  Date d = At(2024, 1, 31);
  d.Month(2);
  EXPECT_EQ(d.SQLDate(), "2024-02-29");  // the end of the shorter month
  d = At(2024, 2, 29);
  d.Year(2023);
  EXPECT_EQ(d.SQLDate(), "2023-02-28");
}

TEST(Date, NowAndUnixTimeAreLocalCivilTime) {
  // The zone is set for the test only; the civil time must follow it, daylight saving included.
  const char* old = std::getenv("TZ");
  // A copy is kept because setenv may change what the pointer from getenv shows.
  const std::string saved = old ? old : "";
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // a rule, so no zone files are needed
  tzset();
  EXPECT_EQ(Date::FromUnixTime(0).SQLDateTime(), "1970-01-01 01:00:00");
  // 1215000000 s is 14062.5 days after the Unix epoch, 2008-07-02 12:00 UTC, two hours ahead in
  // summer time.
  EXPECT_EQ(Date::FromUnixTime(1215000000).SQLDateTime(), "2008-07-02 14:00:00");  // CEST
  setenv("TZ", "UTC0", 1);
  tzset();
  // Under UTC, Unix time 0 lies exactly the 24107 days after 1904-01-01.
  EXPECT_EQ(Date::FromUnixTime(0).TotalSeconds(), 24107.0 * 86400);

  // A default-built Date is the current time, so it must fall between two clock readings taken
  // around it; both bounds go through FromUnixTime so whole seconds are compared.
  const std::time_t before = std::time(nullptr);
  const Date now;
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(now.TotalSeconds(), Date::FromUnixTime(before).TotalSeconds());
  EXPECT_LE(now.TotalSeconds(), Date::FromUnixTime(after).TotalSeconds());
  // Restores TZ, or removes it when it was unset, so later tests see the zone they started with.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(Date, ShortDateNamesTheDay) {
  // Only a non-empty text holding the day's digit is required; the exact form is left unchecked.
  const std::string text = At(2008, 10, 8).ShortDate();
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.find('8'), std::string::npos) << text;
}

}  // namespace
