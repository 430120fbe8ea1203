// The machine's clock and locale: dates as plain fields, the clock that programs read and wait
// on, and the Windows picture formats of the short date and the time.
#include "platform/Clock.h"

#include "platform/HostSupport.h"
#include "platform/Text.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

namespace keepora::platform {

namespace {

// Gregorian rule: 2004 and 2000 are leap years (2000 because it divides by 400), while 1900 is
// not, because it divides by 100 but not by 400.
bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1..12 gets 0 days, so valid() rejects every day for it and the table is never
  // read out of range.
  if (m < 1 || m > 12) return 0;
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts February last, so the leap day needs no special case; January
  // and February count with the previous year. Worked example: 1970-01-01 gives y=1969, era 4, yoe
  // 369, doy 306 and doe 135080, and 4*146097+135080-719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Rounds toward negative infinity instead of toward zero: FloorDiv(-1, 1000) is -1, not 0, so for
// a positive b the remainder a - b*q stays in 0..b-1.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// Zero-pads to the width but never cuts a value: Pad(5, 2) gives "05" and Pad(2001, 2) gives
// "2001".
std::string Pad(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

// One element of a picture format: a field letter repeated count times, or literal text.
struct PictureToken {
  char letter = 0;  // 0: literal
  int count = 0;
  std::string literal;
};

// A run of one field letter becomes a single token with its count, and neighbouring literal
// characters merge into one literal token, so "M/d/yyyy" gives M×1, "/", d×1, "/", y×4.
std::vector<PictureToken> Tokenize(const std::string& picture) {
  std::vector<PictureToken> tokens;
  auto addLiteral = [&](const std::string& text) {
    if (!tokens.empty() && tokens.back().letter == 0)
      tokens.back().literal += text;
    else
      tokens.push_back(PictureToken{0, 0, text});
  };
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {
      // Quoted literal; '' inside or outside quotes stands for one quote.
      size_t j = i + 1;
      std::string text;
      while (j < picture.size()) {
        if (picture[j] == '\'') {
          if (j + 1 < picture.size() && picture[j + 1] == '\'') {
            text += '\'';
            j += 2;
            continue;
          }
          break;
        }
        text += picture[j++];
      }
      // Two quotes in a row outside a quoted run arrive here with empty text and stand for one
      // quote character. A quote that is never closed takes the rest of the picture as literal.
      if (j == i + 1 && j < picture.size() && picture[j] == '\'') text = "'";
      addLiteral(text);
      i = j < picture.size() ? j + 1 : j;
      continue;
    }
    if (c == 'd' || c == 'M' || c == 'y' || c == 'h' || c == 'H' || c == 'm' || c == 's' ||
        c == 't') {
      size_t j = i;
      while (j < picture.size() && picture[j] == c) ++j;
      tokens.push_back(PictureToken{c, static_cast<int>(j - i), {}});
      i = j;
      continue;
    }
    addLiteral(std::string(1, c));
    ++i;
  }
  return tokens;
}

std::string FormatPicture(const std::string& picture, const DateTime& d) {
  std::string out;
  for (const PictureToken& t : Tokenize(picture)) {
    const int n = t.count;
    switch (t.letter) {
      case 0:
        out += t.literal;
        break;
      case 'd':
        // DayNumber() % 7 lies in -6..6; adding 11 makes it positive and shifts day 0 to index 4.
        // Day -1, for example, gives (-1 + 11) % 7 = 3, Wednesday.
        if (n >= 4)
          out += kDayNames[(d.DayNumber() % 7 + 11) % 7];  // 1970-01-01 was a Thursday
        else if (n == 3)
          out += std::string(kDayNames[(d.DayNumber() % 7 + 11) % 7]).substr(0, 3);
        else
          out += Pad(d.day, n);
        break;
      case 'M':
        if (n >= 4)
          out += d.month >= 1 && d.month <= 12 ? kMonthNames[d.month - 1] : "";
        else if (n == 3)
          out += d.month >= 1 && d.month <= 12 ? std::string(kMonthNames[d.month - 1]).substr(0, 3)
                                               : "";
        else
          out += Pad(d.month, n);
        break;
      case 'y':
        // One or two y's give the last two digits (2001 becomes "01" or "1"); three or more always
        // give four digits.
        if (n <= 2)
          out += Pad(d.year % 100, n);
        else
          out += Pad(d.year, 4);
        break;
      case 'h': {
        // On the 12-hour clock, hour 0 shows as 12 and hour 13 shows as 1.
        int h = d.hour % 12;
        if (h == 0) h = 12;
        out += Pad(h, n >= 2 ? 2 : 1);
        break;
      }
      case 'H':
        out += Pad(d.hour, n >= 2 ? 2 : 1);
        break;
      case 'm':
        out += Pad(d.minute, n >= 2 ? 2 : 1);
        break;
      case 's':
        out += Pad(d.second, n >= 2 ? 2 : 1);
        break;
      case 't': {
        const char* marker = d.hour < 12 ? "AM" : "PM";
        out += n >= 2 ? std::string(marker) : std::string(1, marker[0]);
        break;
      }
    }
  }
  return out;
}

// Two-digit years: 00-29 are 2000-2029, 30-99 are 1930-1999.
int ExpandYear(int year, int digits) {
  // digits is the number of digits actually typed, so "0005" stays year 5 while "05" becomes 2005.
  if (digits <= 2) return year < 30 ? 2000 + year : 1900 + year;
  return year;
}

std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// Number groups of a date text: digits separated by one separator each.
struct Numbers {
  std::vector<int> values;
  std::vector<int> digits;
};

// Splits "12/31/2001" or "2001-12-31" into its numbers; the separators must all be one of / - .
// or a blank. Nothing when the text holds anything else.
std::optional<Numbers> SplitNumbers(const std::string& text) {
  Numbers result;
  size_t i = 0;
  char separator = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    // Groups longer than four digits are refused, which also keeps std::stoi within range.
    if (j == i || j - i > 4) return std::nullopt;
    result.values.push_back(std::stoi(text.substr(i, j - i)));
    result.digits.push_back(static_cast<int>(j - i));
    if (j == text.size()) break;
    const char c = text[j];
    if (c != '/' && c != '-' && c != '.' && c != ' ') return std::nullopt;
    if (separator == 0) separator = c;
    i = j + 1;
    // A separator at the very end, as in "12/31/", means the text is not a date.
    if (i == text.size()) return std::nullopt;
  }
  if (result.values.empty()) return std::nullopt;
  return result;
}

// The time fields are zero, so the result is midnight; valid() rejects impossible days such as
// February 30.
std::optional<DateTime> MakeDate(int year, int yearDigits, int month, int day) {
  DateTime d{ExpandYear(year, yearDigits), month, day, 0, 0, 0};
  if (!d.valid()) return std::nullopt;
  return d;
}

// Parses a time part such as "9:05:00 PM", "21:05" or "9 PM". Nothing when it is no time.
std::optional<DateTime> ParseTimePart(std::string text) {
  text = Trim(text);
  int marker = 0;  // 1 AM, 2 PM
  if (text.size() >= 1) {
    const std::string upper = AsciiUpper(text);
    // The marker is matched on upper-cased text, so "pm" and "p" count as well; it is then removed
    // along with the blanks before it, so "9:05 PM" leaves "9:05" with marker 2.
    for (const char* m : {"AM", "PM", "A", "P"}) {
      const std::string ms(m);
      if (upper.size() >= ms.size() &&
          upper.compare(upper.size() - ms.size(), ms.size(), ms) == 0) {
        marker = ms[0] == 'A' ? 1 : 2;
        text = Trim(text.substr(0, text.size() - ms.size()));
        break;
      }
    }
  }
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (i < text.size() && count < 3) {
    size_t j = i;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    // Each group holds one or two digits, and groups are separated by colons. A fourth group
    // leaves text unread, and the check after the loop rejects it.
    if (j == i || j - i > 2) return std::nullopt;
    parts[count++] = std::stoi(text.substr(i, j - i));
    if (j == text.size()) {
      i = j;
      break;
    }
    if (text[j] != ':') return std::nullopt;
    i = j + 1;
  }
  if (count == 0 || i != text.size()) return std::nullopt;
  // A bare number counts as a time only with a marker: "9" is refused, while "9 PM" is accepted.
  if (count == 1 && marker == 0) return std::nullopt;
  int hour = parts[0];
  if (marker != 0) {
    if (hour < 1 || hour > 12) return std::nullopt;
    // With a marker, 12 AM becomes 0, 12 PM stays 12 and 9 PM becomes 21; hour 0 and hours from 13
    // up are refused.
    hour = hour % 12 + (marker == 2 ? 12 : 0);
  }
  if (hour > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  // Year, month and day are left at 0, so this value is not valid() by itself; ParseDate copies
  // only its time fields.
  return DateTime{0, 0, 0, hour, parts[1], parts[2]};
}

}  // namespace

bool DateTime::valid() const {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
         minute <= 59 && second >= 0 && second <= 59;
}

int64_t DateTime::DayNumber() const {
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

DateTime DateTime::FromDayNumber(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return DateTime{
      static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d), 0, 0, 0};
}

std::string DateTime::ToIso() const {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                minute, second);
  return buffer;
}

std::optional<DateTime> DateTime::FromIso(const std::string& text) {
  const std::string t = Trim(text);
  DateTime d;
  char tail = 0;
  int n = std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &d.year, &d.month, &d.day, &d.hour,
                      &d.minute, &d.second, &tail);
  // Six fields give a full date and time. Three fields are accepted only when the text is no
  // longer than a bare date, so "2001-06-15x" fails. A seventh field means text follows the
  // seconds, and it is refused.
  if (n == 6 || (n == 3 && t.size() <= 10)) {
    if (n == 3) d.hour = d.minute = d.second = 0;
    if (d.valid()) return d;
  }
  return std::nullopt;
}

DateTime DateTime::AddSeconds(int64_t seconds) const {
  // Works in whole seconds since 1970-01-01: 23:59:50 plus 20 seconds gives a total that floors
  // into the next day with 10 seconds left over, so the result is 00:00:10. Negative totals still
  // leave a remainder in 0..86399.
  const int64_t total = DayNumber() * 86400 + SecondsOfDay() + seconds;
  const int64_t days = FloorDiv(total, 86400);
  const int64_t rest = total - days * 86400;
  DateTime d = FromDayNumber(days);
  d.hour = static_cast<int>(rest / 3600);
  d.minute = static_cast<int>(rest / 60 % 60);
  d.second = static_cast<int>(rest % 60);
  return d;
}

// Counts calendar days only: the time of day is ignored, and the result is negative when b comes
// before a.
int64_t DaysBetween(const DateTime& a, const DateTime& b) {
  return b.DayNumber() - a.DayNumber();
}

// --- Clock ---

Clock::Clock(std::optional<DateTime> fixedStart, WaitMode waits)
    : fixedStart_(fixedStart), waits_(waits), hostStart_(std::chrono::steady_clock::now()) {}

namespace {

// The machine's time as a date and the milliseconds past its second.
std::pair<DateTime, int> ClockReading(const std::optional<DateTime>& fixedStart, WaitMode waits,
                                      std::chrono::steady_clock::time_point hostStart,
                                      std::chrono::milliseconds virtualOffset) {
  using namespace std::chrono;
  // With a fixed start, the clock begins at that date and moves forward by the waits taken, plus
  // the real time elapsed since construction when waits are Real.
  if (fixedStart) {
    milliseconds elapsed = virtualOffset;
    if (waits == WaitMode::Real)
      elapsed += duration_cast<milliseconds>(steady_clock::now() - hostStart);
    const int64_t ms = elapsed.count();
    // Splits the milliseconds into whole seconds and the part left over: -1500 ms gives -2 seconds
    // and 500 ms.
    const int64_t seconds = FloorDiv(ms, 1000);
    return {fixedStart->AddSeconds(seconds), static_cast<int>(ms - seconds * 1000)};
  }
  // On the host clock the offset from waits is still added, so in Virtual mode the reading runs
  // ahead of the machine's own time by the total time slept.
  const auto [now, hostMs] = hostsupport::LocalNow();
  const int64_t ms = hostMs + virtualOffset.count();
  const int64_t seconds = FloorDiv(ms, 1000);
  return {now.AddSeconds(seconds), static_cast<int>(ms - seconds * 1000)};
}

}  // namespace

DateTime Clock::Now() const {
  return ClockReading(fixedStart_, waits_, hostStart_, virtualOffset_).first;
}

double Clock::SecondsSinceMidnight() const {
  const auto [now, ms] = ClockReading(fixedStart_, waits_, hostStart_, virtualOffset_);
  return now.SecondsOfDay() + ms / 1000.0;
}

void Clock::Sleep(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) return;
  // A Virtual wait returns at once and only moves the clock forward, so later Now() readings see
  // the wait as already passed.
  if (waits_ == WaitMode::Virtual)
    virtualOffset_ += duration;
  else
    hostsupport::SleepFor(duration);
}

// --- Locale ---

Locale::Locale(Source source) : source_(std::move(source)) {}

std::string Locale::ShortDateFormat() const {
  // When there is no source or it answers with an empty text, the default picture is used.
  std::string value = source_ ? source_("sShortDate") : std::string();
  return value.empty() ? "M/d/yyyy" : value;
}

std::string Locale::TimeFormat() const {
  std::string value = source_ ? source_("sTimeFormat") : std::string();
  return value.empty() ? "h:mm:ss tt" : value;
}

std::string Locale::FormatShortDate(const DateTime& d) const {
  return FormatPicture(ShortDateFormat(), d);
}

std::string Locale::FormatTime(const DateTime& d) const {
  return FormatPicture(TimeFormat(), d);
}

std::optional<DateTime> Locale::ParseDate(const std::string& input) const {
  std::string text = Trim(input);
  if (text.empty()) return std::nullopt;

  // A time may follow the date after a blank ("6/15/2001 9:30:00 AM", "6/15/2001 9 PM").
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size();) {
    const size_t j = text.find(' ', i);
    const std::string word = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (!word.empty()) words.push_back(word);
    if (j == std::string::npos) break;
    i = j + 1;
  }
  size_t timeStart = words.size();
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i].find(':') != std::string::npos) {
      timeStart = i;
      break;
    }
  // With no colon present, a last word that does not end in a digit is taken as a marker, and the
  // last two words form the time, as in "6/15/2001 9 PM".
  if (timeStart == words.size() && words.size() >= 2 &&
      !std::isdigit(static_cast<unsigned char>(words.back().back())))
    timeStart = words.size() - 2;  // "9 PM"
  std::optional<DateTime> time;
  std::string datePart;
  // The date words are joined again with one blank, which SplitNumbers accepts as a separator, so
  // "6 15 2001" reads as a date.
  for (size_t i = 0; i < timeStart; ++i) datePart += (i ? " " : "") + words[i];
  if (timeStart < words.size()) {
    if (timeStart == 0) return std::nullopt;  // a time alone is no date
    std::string timePart;
    for (size_t i = timeStart; i < words.size(); ++i)
      timePart += (i > timeStart ? " " : "") + words[i];
    time = ParseTimePart(timePart);
    if (!time) return std::nullopt;
  }

  const std::optional<Numbers> numbers = SplitNumbers(datePart);
  // Exactly three numbers are required, so "6/15" alone is refused.
  if (!numbers || numbers->values.size() != 3) return std::nullopt;
  const std::vector<int>& v = numbers->values;
  const std::vector<int>& w = numbers->digits;

  // The order of day, month and year in the short-date picture.
  std::string order;
  // Only a d written once or twice counts, so a weekday name (ddd, dddd) does not set the order:
  // "dddd, MMMM d, yyyy" gives "Mdy" and "dd.MM.yyyy" gives "dMy".
  for (const PictureToken& t : Tokenize(ShortDateFormat()))
    if ((t.letter == 'd' && t.count <= 2) || t.letter == 'M' || t.letter == 'y')
      if (order.find(t.letter) == std::string::npos) order += t.letter;
  if (order.size() != 3) order = "Mdy";

  auto tryOrder = [&](const std::string& o) -> std::optional<DateTime> {
    int year = 0, yearDigits = 0, month = 0, day = 0;
    for (size_t i = 0; i < 3; ++i) {
      if (o[i] == 'y') {
        year = v[i];
        yearDigits = w[i];
      } else if (o[i] == 'M') {
        // Month and day take at most two digits, and a three-digit year is refused because it is
        // neither the two-digit nor the four-digit form.
        if (w[i] > 2) return std::nullopt;
        month = v[i];
      } else {
        if (w[i] > 2) return std::nullopt;
        day = v[i];
      }
    }
    if (yearDigits == 3) return std::nullopt;
    return MakeDate(year, yearDigits, month, day);
  };

  std::optional<DateTime> date;
  // A first group of three or four digits can only be a year, so the text is read year first and
  // the locale's order is not consulted.
  if (w[0] >= 3) {
    date = tryOrder("yMd");  // ISO-like: 2001-06-15
  } else {
    date = tryOrder(order);
    // When the locale's order gives no date, the other numeric orders are tried, the swapped
    // day and month first (so "13/6/2001" still reads as 13 June on an M/d/yyyy machine).
    for (const char* other : {"Mdy", "dMy", "yMd"})
      if (!date && order != other) date = tryOrder(other);
  }
  if (!date) return std::nullopt;
  // A date given without a time stays at midnight.
  if (time) {
    date->hour = time->hour;
    date->minute = time->minute;
    date->second = time->second;
  }
  return date;
}

}  // namespace keepora::platform
