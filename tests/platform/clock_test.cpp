// Dates, the machine's clock and the locale's short date and time formats.
#include <gtest/gtest.h>

#include <map>

#include "platform/Clock.h"

namespace keepora::platform {
namespace {

// Shorthand for a DateTime whose time parts default to midnight.
DateTime D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return DateTime{y, mo, d, h, mi, s};
}

// A Locale whose lookup returns shortDate for "sShortDate" and the time picture for any other
// name. FormatShortDate therefore follows the first argument and FormatTime the second.
Locale WithFormats(std::string shortDate, std::string time = "") {
  return Locale([=](const std::string& name) { return name == "sShortDate" ? shortDate : time; });
}

// DayNumber counts 1970-01-01 as day 0. The round-trip dates run from 1601 to 9999 and include a
// leap day.
TEST(DateTimeTest, DayNumbersAndDifferences) {
  EXPECT_EQ(D(1970, 1, 1).DayNumber(), 0);
  EXPECT_EQ(D(2000, 3, 1).DayNumber() - D(2000, 2, 28).DayNumber(), 2);  // 2000 is a leap year
  EXPECT_EQ(D(1900, 3, 1).DayNumber() - D(1900, 2, 28).DayNumber(), 1);  // 1900 is not
  for (const DateTime& d :
       {D(1601, 1, 1), D(1969, 12, 31), D(2000, 2, 29), D(2001, 6, 15), D(9999, 12, 31)})
    EXPECT_EQ(DateTime::FromDayNumber(d.DayNumber()), d) << d.ToIso();

  // DaysBetween compares calendar dates only. For example, 23:59:59 to midnight the next day gives
  // 1, two times on one date give 0, and a first date later than the second gives a negative
  // count.
  struct Case {
    DateTime a, b;
    int64_t days;
  } cases[] = {
      {D(2001, 6, 15, 23, 59, 59), D(2001, 6, 16, 0, 0, 0), 1},  // whole days by date only
      {D(2001, 6, 16, 0, 0, 1), D(2001, 6, 15, 23, 0, 0), -1},
      {D(2000, 12, 31), D(2001, 1, 1), 1},
      {D(2001, 1, 1), D(2002, 1, 1), 365},
      {D(2004, 1, 1), D(2005, 1, 1), 366},
      {D(2001, 6, 15, 8), D(2001, 6, 15, 20), 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(DaysBetween(k.a, k.b), k.days) << k.a.ToIso() << " " << k.b.ToIso();
}

// valid() rejects a 29 February outside leap years, day 31 in a 30-day month, month 13 and hour
// 24. A default-constructed DateTime is invalid too.
TEST(DateTimeTest, ValidityIsoAndArithmetic) {
  EXPECT_TRUE(D(2000, 2, 29).valid());
  EXPECT_FALSE(D(2001, 2, 29).valid());
  EXPECT_FALSE(D(2001, 4, 31).valid());
  EXPECT_FALSE(D(2001, 13, 1).valid());
  EXPECT_FALSE(D(2001, 1, 1, 24).valid());
  EXPECT_FALSE(DateTime{}.valid());

  EXPECT_EQ(D(2001, 6, 5, 7, 8, 9).ToIso(), "2001-06-05 07:08:09");
  EXPECT_EQ(DateTime::FromIso("2001-06-05 07:08:09"), D(2001, 6, 5, 7, 8, 9));
  EXPECT_EQ(DateTime::FromIso("2001-06-05"), D(2001, 6, 5));
  // FromIso accepts a date with or without a time. It returns nothing for an empty string, an
  // impossible date, hour 25, free text or trailing characters.
  for (const char* bad :
       {"", "2001-02-30 00:00:00", "2001-06-05 25:00:00", "yesterday", "2001-06-05 07:08:09x"})
    EXPECT_FALSE(DateTime::FromIso(bad).has_value()) << bad;

  // AddSeconds carries through minute, hour, day, month and year: 23:59:30 on 31 December 2000
  // plus 45 s is 00:00:15 on 1 January 2001. Going back one second from 1 March 2001 lands on 28
  // February, since 2001 is not a leap year.
  EXPECT_EQ(D(2000, 12, 31, 23, 59, 30).AddSeconds(45), D(2001, 1, 1, 0, 0, 15));
  EXPECT_EQ(D(2001, 3, 1, 0, 0, 0).AddSeconds(-1), D(2001, 2, 28, 23, 59, 59));
  EXPECT_EQ(DateTime::FromHostTime(D(2001, 6, 15, 9, 30, 0).ToHostTime()),
            D(2001, 6, 15, 9, 30, 0));
}

TEST(ClockTest, FixedStartWithVirtualWaits) {
  // In virtual mode, Sleep moves only the clock's own time. The start is 23*3600 + 59*60 + 58 =
  // 86398 seconds past midnight.
  Clock clock(D(2001, 6, 15, 23, 59, 58), WaitMode::Virtual);
  EXPECT_EQ(clock.Now(), D(2001, 6, 15, 23, 59, 58));
  EXPECT_DOUBLE_EQ(clock.SecondsSinceMidnight(), 86398.0);
  const auto start = std::chrono::steady_clock::now();
  clock.Sleep(std::chrono::milliseconds(1500));
  // 86398 + 1.5 = 86399.5, so virtual time keeps fractions of a second.
  EXPECT_DOUBLE_EQ(clock.SecondsSinceMidnight(), 86399.5);
  clock.Sleep(std::chrono::hours(48));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));  // no real sleep
  // Adding 48 hours to 23:59:59.5 on the 15th gives the 17th at 23:59:59.5, and Now() shows the
  // whole seconds.
  EXPECT_EQ(clock.Now(), D(2001, 6, 17, 23, 59, 59));
}

TEST(ClockTest, RealWaitsPassRealTime) {
  // A fixed start in real mode still advances with wall time. The lower bound 0.29 leaves room for
  // timer slack, and 5.0 bounds a slow machine.
  Clock fixed(D(2001, 6, 15, 9, 30, 0), WaitMode::Real);
  fixed.Sleep(std::chrono::milliseconds(300));
  EXPECT_GE(fixed.SecondsSinceMidnight(), 9 * 3600 + 30 * 60 + 0.29);
  EXPECT_LT(fixed.SecondsSinceMidnight(), 9 * 3600 + 30 * 60 + 5.0);

  // With no start given, the clock follows the host clock. Its time must lie within 2 s of the
  // system clock's seconds since the epoch.
  Clock host(std::nullopt, WaitMode::Real);
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  EXPECT_LE(std::llabs(host.Now().ToHostTime() - now), 2);
}

// The pictures use Windows format codes. M and MM give the month without and with a leading zero,
// MMM and MMMM its short and full name, and dddd the weekday. h is a 12-hour hour and H a 24-hour
// hour, tt is AM/PM and t its first letter. Quoted text is copied as it is, with '' for an
// apostrophe.
TEST(LocaleTest, FormatsWindowsPictures) {
  const DateTime morning = D(2001, 6, 5, 9, 7, 3);
  const DateTime evening = D(1999, 12, 31, 21, 45, 0);
  struct Case {
    const char* picture;
    DateTime when;
    const char* text;
  } cases[] = {
      {"M/d/yyyy", morning, "6/5/2001"},
      {"MM/dd/yy", morning, "06/05/01"},
      {"dd.MM.yyyy", evening, "31.12.1999"},
      {"yyyy-MM-dd", morning, "2001-06-05"},
      {"d MMM yyyy", morning, "5 Jun 2001"},
      {"dddd, MMMM dd, yyyy", morning, "Tuesday, June 05, 2001"},
      {"h:mm:ss tt", morning, "9:07:03 AM"},
      {"hh:mm tt", evening, "09:45 PM"},
      {"H:mm:ss", morning, "9:07:03"},
      {"HH:mm:ss", evening, "21:45:00"},
      {"h:mm t", D(2001, 1, 1, 0, 5, 0), "12:05 A"},
      {"h 'o''clock' m 'min'", morning, "9 o'clock 7 min"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(WithFormats(k.picture, k.picture).FormatShortDate(k.when), k.text) << k.picture;
  EXPECT_EQ(WithFormats("", "HH:mm").FormatTime(evening), "21:45");
}

TEST(LocaleTest, DefaultsWithoutRegistryValues) {
  // With no registry values the locale falls back to M/d/yyyy and h:mm:ss tt. For example,
  // 13:00:09 is written 1:00:09 PM.
  const Locale none;
  EXPECT_EQ(none.ShortDateFormat(), "M/d/yyyy");
  EXPECT_EQ(none.TimeFormat(), "h:mm:ss tt");
  EXPECT_EQ(none.FormatShortDate(D(2001, 12, 24, 13, 0, 9)), "12/24/2001");
  EXPECT_EQ(none.FormatTime(D(2001, 12, 24, 13, 0, 9)), "1:00:09 PM");
}

// ParseDate tries the short-date order first and then other forms. A month over 12 swaps day and
// month when that gives a valid date. The ISO form, dashes and an optional 12- or 24-hour time are
// accepted, and surrounding spaces are ignored. Two-digit years 00–29 become 20xx and 30–99 become
// 19xx, so 29 gives 2029 and 30 gives 1930.
TEST(LocaleTest, ParsesDatesInTheShortDateFormFirst) {
  struct Case {
    const char* shortDate;
    const char* text;
    std::optional<DateTime> date;
  } cases[] = {
      {"M/d/yyyy", "6/15/2001", D(2001, 6, 15)},
      {"M/d/yyyy", " 06/05/2001 ", D(2001, 6, 5)},
      {"M/d/yyyy", "6/5/01", D(2001, 6, 5)},
      {"M/d/yyyy", "6/5/99", D(1999, 6, 5)},
      {"M/d/yyyy", "6/5/29", D(2029, 6, 5)},
      {"M/d/yyyy", "6/5/30", D(1930, 6, 5)},
      {"M/d/yyyy", "15/6/2001", D(2001, 6, 15)},  // no month 15: day and month swap
      {"M/d/yyyy", "2001-06-15", D(2001, 6, 15)},
      {"M/d/yyyy", "6-15-2001", D(2001, 6, 15)},
      {"M/d/yyyy", "6/15/2001 9:30:00 PM", D(2001, 6, 15, 21, 30, 0)},
      {"M/d/yyyy", "6/15/2001 21:30", D(2001, 6, 15, 21, 30, 0)},
      {"dd.MM.yyyy", "05.06.2001", D(2001, 6, 5)},
      {"dd.MM.yy", "5.6.01", D(2001, 6, 5)},
      {"dd/MM/yyyy", "5/6/2001", D(2001, 6, 5)},
      {"yyyy/MM/dd", "2001/06/05", D(2001, 6, 5)},
      {"M/d/yyyy", "2/30/2001", std::nullopt},
      {"M/d/yyyy", "13/13/2001", std::nullopt},
      {"M/d/yyyy", "", std::nullopt},
      {"M/d/yyyy", "soon", std::nullopt},
      {"M/d/yyyy", "6/15", std::nullopt},
      {"M/d/yyyy", "9:30:00", std::nullopt},
      {"M/d/yyyy", "6/15/2001 25:00", std::nullopt},
      {"M/d/yyyy", "6/15/2001x", std::nullopt},
  };
  for (const Case& k : cases) {
    // Only the date picture is set here; the time picture stays empty.
    std::optional<DateTime> got = WithFormats(k.shortDate).ParseDate(k.text);
    EXPECT_EQ(got, k.date) << k.shortDate << " \"" << k.text << "\" gave "
                           << (got ? got->ToIso() : "nothing");
  }
}

// Every picture must read back what it wrote. The years 1999 and 2029 sit inside the two-digit
// window, so the yy pictures round-trip too.
TEST(LocaleTest, DatesWrittenInTheShortFormReadBack) {
  for (const char* picture :
       {"M/d/yyyy", "MM/dd/yy", "dd.MM.yyyy", "d/M/yy", "yyyy-MM-dd", "dd-MM-yyyy"}) {
    const Locale locale = WithFormats(picture);
    for (const DateTime& d :
         {D(2001, 1, 2), D(2001, 12, 11), D(1999, 2, 28), D(2000, 2, 29), D(2029, 10, 3)})
      EXPECT_EQ(locale.ParseDate(locale.FormatShortDate(d)), d) << picture << " " << d.ToIso();
  }
}

}  // namespace
}  // namespace keepora::platform
