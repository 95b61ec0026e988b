/*
 * Converts between UTC calendar fields and times in milliseconds, where day 0 is 1 January 1970,
 * and builds Date objects from such times. One way, Date_MakeDay and Date_MakeTime turn fields
 * into a day number and milliseconds, which Date_MakeDate joins. The other way, Date_YearFromTime
 * finds the year, and the month and date follow from the day within it. The Make functions answer
 * NaN for non-finite input, so a bad field carries through to the final time. The range limit is
 * applied only by Date_TimeClip.
 */
#include "script/js_date.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "core/utf8.h"
#include "script/js_internal.h"

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kJsDateNaN = std::numeric_limits<double>::quiet_NaN();

double Day(double t) { return std::floor(t / kMsPerDay); }

// The result is added to day offsets from March on, hence a number and not a bool.
double InLeapYear(double t) { return Date_DaysInYear(Date_YearFromTime(t)) != 365 ? 1 : 0; }

double DayWithinYear(double t) { return Day(t) - Date_DayFromYear(Date_YearFromTime(t)); }

}  // namespace

double Date_DaysInYear(double y) {
  if (std::fmod(y, 4) != 0) return 365;
  if (std::fmod(y, 100) != 0) return 366;
  if (std::fmod(y, 400) != 0) return 365;
  return 366;
}

// Day number of 1 January: 365 days a year plus the leap days since 1970, with floor so that
// earlier years work too. For 1973 that is 1095 + 1 - 0 + 0 = 1096, as 1972 had 366 days.
double Date_DayFromYear(double y) {
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double Date_TimeFromYear(double y) { return kMsPerDay * Date_DayFromYear(std::floor(y)); }

double Date_YearFromTime(double t) {
  if (std::isnan(t) || std::isinf(t)) return 1970;
  // The average year length gives only an estimate, which the two loops correct until t lies
  // within year y. For 1 January 1971, 365 / 365.2425 floors to 0, giving 1970, and the second
  // loop steps on to 1971.
  double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
  while (Date_TimeFromYear(y) > t) y -= 1;
  while (Date_TimeFromYear(y + 1) <= t) y += 1;
  return y;
}

double Date_MonthFromTime(double t) {
  const double d = DayWithinYear(t);
  const double l = InLeapYear(t);
  if (d < 0) return -1;
  if (d < 31) return 0;
  const double starts[11] = {31, 59 + l, 90 + l, 120 + l, 151 + l, 181 + l, 212 + l, 243 + l, 273 + l, 304 + l, 334 + l};
  if (d >= 365 + l) return -1;
  int month = 1;
  // The last start not after d wins. Day 59 is 1 March in a common year (month 2), but in a leap
  // year March starts at 60, so it stays in February (month 1).
  for (int m = 0; m < 11; ++m) {
    if (starts[m] <= d) month = m + 1;
  }
  return month;
}

// Takes off the days before the month and counts from 1: day 59 gives 59 - 58 = 1 in a common year
// and 59 - 30 = 29 in a leap year.
double Date_DateFromTime(double t) {
  const double d = DayWithinYear(t);
  const double l = InLeapYear(t);
  switch (static_cast<int>(Date_MonthFromTime(t))) {
    case 0: return d + 1;
    case 1: return d - 30;
    case 2: return d - 58 - l;
    case 3: return d - 89 - l;
    case 4: return d - 119 - l;
    case 5: return d - 150 - l;
    case 6: return d - 180 - l;
    case 7: return d - 211 - l;
    case 8: return d - 242 - l;
    case 9: return d - 272 - l;
    case 10: return d - 303 - l;
    default: return d - 333 - l;
  }
}

// Fields may exceed their usual range: hour 25 gives 90000000, which Date_MakeDate carries into
// the next day.
double Date_MakeTime(double h, double m, double s, double ms) {
  if (!std::isfinite(h) || !std::isfinite(m) || !std::isfinite(s) || !std::isfinite(ms)) return kJsDateNaN;
  return std::floor(h) * 3600000.0 + std::floor(m) * 60000.0 + std::floor(s) * 1000.0 + std::floor(ms);
}

double Date_MakeDay(double year, double month, double date) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return kJsDateNaN;
  const double y = std::floor(year), m = std::floor(month);
  // Months count from 0, and those outside 0 to 11 move the year: month -1 of 2000 becomes month
  // 11 of 1999. The floor keeps mn a valid index into kStarts.
  const double ym = y + std::floor(m / 12);
  const int mn = static_cast<int>(m - 12 * std::floor(m / 12));
  static const double kStarts[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  double first = kStarts[mn];
  if (mn >= 2 && Date_DaysInYear(ym) == 366) first += 1;
  return Date_DayFromYear(ym) + first + std::floor(date) - 1;
}

double Date_MakeDate(double day, double time) {
  if (!std::isfinite(day) || !std::isfinite(time)) return kJsDateNaN;
  return day * kMsPerDay + time;
}

double Date_TimeClip(double t) {
  // The limit is 100000000 days on either side of 1970.
  if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return kJsDateNaN;
  return std::floor(t);
}

void JS_Date_ParseString(RValue* out, const RValue* argument) {
  double fields[7] = {1970, 1, 1, 0, 0, 0, 0};
  double sign = 0, offsetHours = 0, offsetMinutes = 0;
  const char* p = JS_Text(argument);
  // Reads count decimal digits into value; false at anything else.
  auto digits = [&p](int count, double* value) {
    // Reads through a copy of p that is stored back only on success, so a failed read consumes
    // nothing. The separator lambda does the same.
    const char* q = p;
    double v = 0;
    for (int i = 0; i < count; ++i) {
      const uint32_t c = UTF8_DecodeChar(&q);
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    p = q;
    *value = v;
    return true;
  };
  auto separator = [&p](uint32_t wanted) {
    const char* q = p;
    if (UTF8_DecodeChar(&q) != wanted) return false;
    p = q;
    return true;
  };
  static const int kWidths[7] = {4, 2, 2, 2, 2, 2, 3};
  static const uint32_t kAfter[7] = {'-', '-', 'T', ':', ':', '.', 0};
  bool going = true;
  // Reading stops at the first mismatch and later fields keep their defaults: "2020-05" means 1
  // May 2020, 00:00.
  for (int i = 0; i < 7 && going; ++i) {
    double v;
    if (!digits(kWidths[i], &v)) break;
    fields[i] = v;
    if (kAfter[i] && !separator(kAfter[i])) going = false;
    if (i == 6) {
      const char* q = p;
      const uint32_t c = UTF8_DecodeChar(&q);
      if (c == '+' || c == '-') {
        p = q;
        double h, m;
        if (digits(2, &h)) {
          sign = c == '-' ? -1 : 1;
          offsetHours = h;
          if (separator(':') && digits(2, &m)) offsetMinutes = m;
        }
      }
    }
  }
  // The text counts months from 1, Date_MakeDay from 0. The offset is subtracted to reach UTC:
  // 12:00 at +02:00 becomes 10:00.
  const double t = Date_MakeDate(Date_MakeDay(fields[0], fields[1] - 1, fields[2]),
                                 Date_MakeTime(fields[3], fields[4], fields[5], fields[6])) -
                   sign * Date_MakeTime(offsetHours, offsetMinutes, 0, 0);
  out->v64 = 0;
  out->real = t;
  out->flags = 0;
  out->kind = VALUE_REAL;
}

void JS_CreateDateObject(RValue* out, double time) {
  RValue v;
  v.v64 = 0;
  v.real = time;
  v.flags = 0;
  v.kind = VALUE_REAL;
  JS_SetObject(out, JS_NewWrapperObject(g_jsPrototypes.date, "Date", &v));
}

double JS_Date_NowValue() { return static_cast<double>(std::time(nullptr)) * 1000.0; }
