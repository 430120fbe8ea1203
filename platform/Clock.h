// The machine's clock and its locale: the date and time that programs see, waits, and the
// short date and time formats Windows takes from HKCU\Control Panel\International.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace keepora::platform {

// A local date and time of the machine. Fields are 1-based for month and day.
struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  auto operator<=>(const DateTime&) const = default;
  bool operator==(const DateTime&) const = default;
  bool valid() const;
  // Days since 1970-01-01 of the date part (proleptic Gregorian).
  int64_t DayNumber() const;
  int SecondsOfDay() const { return hour * 3600 + minute * 60 + second; }
  DateTime DatePart() const { return DateTime{year, month, day, 0, 0, 0}; }
  static DateTime FromDayNumber(int64_t days);
  // "YYYY-MM-DD HH:MM:SS"
  std::string ToIso() const;
  static std::optional<DateTime> FromIso(const std::string& text);
  // Conversions to and from host seconds since the epoch, in the host's time zone.
  static DateTime FromHostTime(int64_t epochSeconds);
  int64_t ToHostTime() const;
  DateTime AddSeconds(int64_t seconds) const;
};

// Whole days from a to b (b - a), by date part only.
int64_t DaysBetween(const DateTime& a, const DateTime& b);

enum class WaitMode { Real, Virtual };

class Clock {
 public:
  // fixedStart: the machine's time when the program starts (empty: the host clock).
  Clock(std::optional<DateTime> fixedStart, WaitMode waits);
  DateTime Now() const;
  // Seconds since midnight of the machine's time, with fractions (the Timer of the programs).
  double SecondsSinceMidnight() const;
  // Sleeps (real) or advances the machine's time (virtual).
  void Sleep(std::chrono::milliseconds duration);
  WaitMode Waits() const { return waits_; }

 private:
  std::optional<DateTime> fixedStart_;
  WaitMode waits_;
  std::chrono::steady_clock::time_point hostStart_;
  std::chrono::milliseconds virtualOffset_{0};
};

// The short date and time formats of the machine (Windows picture strings such as "M/d/yyyy",
// "dd.MM.yy", "h:mm:ss tt", "HH:mm:ss").
class Locale {
 public:
  // source returns the registry's sShortDate / sTimeFormat (empty when not set).
  using Source = std::function<std::string(const std::string& valueName)>;
  explicit Locale(Source source = {});
  std::string ShortDateFormat() const;  // default "M/d/yyyy"
  std::string TimeFormat() const;       // default "h:mm:ss tt"
  std::string FormatShortDate(const DateTime& d) const;
  std::string FormatTime(const DateTime& d) const;
  // Parses a date text as the programs' date conversion does: the short-date form first, then
  // the common numeric and ISO forms. Nothing for a text that is no date.
  std::optional<DateTime> ParseDate(const std::string& text) const;

 private:
  Source source_;
};

}  // namespace keepora::platform
