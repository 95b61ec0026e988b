/*
 * Converts between a day count held as a double, a moment in whole seconds and a std::tm of
 * calendar fields. The step between value and moment is plain arithmetic; the step between moment
 * and fields goes through the C library, in UTC or local time, and refuses moments outside
 * 0..kDateLastMoment. Conversions that can fail return false and write their output only on
 * success. Of the conversions, only Date_GetNow and Date_Format consult the shared zone setting;
 * the others take the zone as a parameter or need none.
 */
#include "gameplay/date.h"

#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>

#include <locale.h>

namespace {

bool g_dateUtc = false;

bool FitsInt(int64_t v) {
  return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

}  // namespace

void Date_SetUtc(bool utc) { g_dateUtc = utc; }
bool Date_IsUtc() { return g_dateUtc; }

double Date_FromMoment(int64_t moment) {
  // Date_ToMoment truncates, so a quotient rounded slightly down would come back one second early.
  // The added half second is far larger than the rounding error of a double of this size.
  return (static_cast<double>(moment) + 0.5) / kDateSecondsPerDay + kDateUnixEpoch;
}

bool Date_ToMoment(double value, int64_t* moment) {
  // Always the difference from 1 January 1970, also for values right at it.
  const double seconds = (value - kDateUnixEpoch) * kDateSecondsPerDay;
  // Must come before the cast, which is undefined for NaN or a value beyond int64_t. The limit
  // sits a little under 2^63, about 9.22e18.
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.0e18) return false;
  *moment = static_cast<int64_t>(seconds);
  return true;
}

bool Date_Split(int64_t moment, bool utc, std::tm* fields) {
  if (moment < 0 || moment > kDateLastMoment) return false;
  const std::time_t t = static_cast<std::time_t>(moment);
  std::tm out{};
  // The _r forms fill the caller's struct instead of a static one shared between threads.
  if (!(utc ? gmtime_r(&t, &out) : localtime_r(&t, &out))) return false;
  *fields = out;
  return true;
}

bool Date_Join(std::tm* fields, bool utc, int64_t* moment) {
  // timegm and mktime normalise their argument in place, so a copy is used and the caller's fields
  // stay untouched on failure.
  std::tm in = *fields;
  if (!utc) in.tm_isdst = -1;
  const std::time_t t = utc ? timegm(&in) : mktime(&in);
  // The library reports failure as -1, so the negative test catches both that and moments before
  // 1970.
  if (t < 0 || static_cast<int64_t>(t) > kDateLastMoment) return false;
  *fields = in;
  *moment = static_cast<int64_t>(t);
  return true;
}

bool Date_SplitValue(double value, bool utc, std::tm* fields) {
  int64_t moment = 0;
  return Date_ToMoment(value, &moment) && Date_Split(moment, utc, fields);
}

bool Date_MakeFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
                     std::tm* fields) {
  const int64_t y = year - 1900, m = month - 1;
  // Tested after the shift, since the shifted numbers are what gets narrowed to int. Calendar
  // ranges are not checked here: month 13 passes and Date_Join carries it into the next year.
  if (!FitsInt(y) || !FitsInt(m) || !FitsInt(day) || !FitsInt(hour) || !FitsInt(minute) || !FitsInt(second)) {
    return false;
  }
  std::tm t{};
  t.tm_year = static_cast<int>(y);
  t.tm_mon = static_cast<int>(m);
  t.tm_mday = static_cast<int>(day);
  t.tm_hour = static_cast<int>(hour);
  t.tm_min = static_cast<int>(minute);
  t.tm_sec = static_cast<int>(second);
  t.tm_isdst = -1;
  *fields = t;
  return true;
}

bool Date_GetNow(std::tm* fields) {
  const std::time_t t = std::time(nullptr);
  std::tm out{};
  if (!(g_dateUtc ? gmtime_r(&t, &out) : localtime_r(&t, &out))) return false;
  *fields = out;
  return true;
}

bool Date_IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

int Date_DaysInMonth(int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && Date_IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool Date_IsValidDate(int64_t year, int64_t month, int64_t day) {
  if (year < 1970 || month < 1 || month > 12) return false;
  return day >= 1 && day <= Date_DaysInMonth(year, static_cast<int>(month));
}

bool Date_IsValidTime(int64_t hour, int64_t minute, int64_t second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// For 1 March 2024, 00:00:00, tm_mon is 2, so the loop adds 31 + 29 = 60 days and the result is
// 5184000.
int64_t Date_SecondOfYear(const std::tm& fields) {
  const int64_t year = static_cast<int64_t>(fields.tm_year) + 1900;
  int64_t days = 0;
  for (int m = 1; m <= fields.tm_mon && m <= 12; ++m) days += Date_DaysInMonth(year, m);
  days += fields.tm_mday - 1;
  return days * 86400 + static_cast<int64_t>(fields.tm_hour) * 3600 + fields.tm_min * 60 + fields.tm_sec;
}

void Date_Format(double value, const char* format, char* out, size_t size) {
  if (size == 0) return;
  std::tm fields{};
  if (!Date_SplitValue(value, g_dateUtc, &fields)) {
    std::snprintf(out, size, "%s", "invalid time");
    return;
  }
  // The user's locale for this call only: the process locale stays as it is
  // while other threads run.
  locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  // Falls back to the plain C locale when the user's locale cannot be loaded.
  if (!locale) locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const size_t limit = size < 1024 ? size : 1024;
  size_t written = locale ? strftime_l(out, limit, format, &fields, locale) : std::strftime(out, limit, format, &fields);
  if (locale) freelocale(locale);
  // strftime returns 0 when the text does not fit and leaves the buffer unspecified, so this turns
  // that case into an empty string.
  out[written < limit ? written : limit - 1] = '\0';
}
