// Script handlers of dates: reading the clock, making, checking, moving,
// splitting, comparing and writing dates, and the time-zone setting.
#include "gameplay/date_functions.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#include "core/args.h"
#include "core/function_table.h"
#include "core/runtime_error.h"
#include "gameplay/date.h"

namespace {

// Average lengths, so year and month spans are fractional and ignore the real calendar: dates 1461
// days apart give about 4 years or 48 months.
constexpr double kYearFactor = 0.0027378507871321013;   // 1 / 365.25
constexpr double kMonthFactor = 0.03285420944558522;    // 12 / 365.25

void DateSetReal(RValue* result, double v) { RValue_SetReal(result, v); }

// The clock counts seconds in UTC, so the zone setting plays no part in the current date value.
double NowValue() { return Date_FromMoment(static_cast<int64_t>(std::time(nullptr))); }

// Joins the fields in the zone of the setting; a date the library cannot
// represent is a fatal error, and the moment -1 when the report returns.
double CreateDate(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
  std::tm fields{};
  int64_t moment = 0;
  // Date_MakeFields only rejects numbers that do not fit an int; Date_Join then normalises the
  // rest. Month 13 of 2023 therefore becomes January 2024 rather than an error.
  if (Date_MakeFields(year, month, day, hour, minute, second, &fields) && Date_Join(&fields, Date_IsUtc(), &moment)) {
    return Date_FromMoment(moment);
  }
  Runtime_Error("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
  return Date_FromMoment(-1);
}

double Fraction(double v) { return v - std::trunc(v); }

// The comparison is exact, with no tolerance: two dates within the same second but with different
// fractions are not equal.
int Compare(double a, double b) {
  if (a == b) return 0;
  return a > b ? 1 : -1;
}

// Shared by the getters and the is-today test, so they all read the calendar in the zone of the
// setting. On false the fields stay as the caller initialised them.
bool SplitArg(const RValue* args, std::tm* fields) { return Date_SplitValue(Arg_GetReal(args, 0), Date_IsUtc(), fields); }

// Registered under three names, so date_current_date and date_current_time also return the full
// date with its time of day.
void F_DateCurrentDatetime(RValue* result, CInstance*, CInstance*, int, RValue*) { DateSetReal(result, NowValue()); }

void F_DateCreateDatetime(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  DateSetReal(result, CreateDate(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Arg_GetInt32(a, 3),
                             Arg_GetInt32(a, 4), Arg_GetInt32(a, 5)));
}

void F_DateCreateDate(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  // Midnight is taken in the zone of the setting, so in local time the value usually has a
  // fraction other than that of 00:00 UTC.
  DateSetReal(result, CreateDate(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), 0, 0, 0));
}

// A time without a date is the time of day as a fraction of a day.
void F_DateCreateTime(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  // Converted to double before multiplying, so large hour counts cannot overflow an int. Nothing
  // is range-checked: 6, 30, 0 gives 23400 / 86400, about 0.2708, and 25 hours gives more than one
  // day.
  const double seconds = static_cast<double>(Arg_GetInt32(a, 0)) * 3600.0 + static_cast<double>(Arg_GetInt32(a, 1)) * 60.0 +
                         static_cast<double>(Arg_GetInt32(a, 2));
  DateSetReal(result, seconds / kDateSecondsPerDay);
}

void F_DateValidDatetime(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  // The time is looked at only once the date has passed. Both tests are pure calendar rules and do
  // not depend on the zone, so an hour skipped by daylight saving still counts as valid.
  const bool valid = Date_IsValidDate(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)) &&
                     Date_IsValidTime(Arg_GetInt32(a, 3), Arg_GetInt32(a, 4), Arg_GetInt32(a, 5));
  DateSetReal(result, valid ? 1.0 : 0.0);
}

void F_DateValidDate(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  DateSetReal(result, Date_IsValidDate(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)) ? 1.0 : 0.0);
}

void F_DateValidTime(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  DateSetReal(result, Date_IsValidTime(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)) ? 1.0 : 0.0);
}

// Adding to one field always works in UTC; -1 when the date cannot be split
// or the result lies outside what the calendar takes.
enum class Field { kYear, kMonth, kWeek, kDay, kHour, kMinute, kSecond };

// Splits the date, adds the count to one field and lets Date_Join carry any overflow into the
// larger fields. One month added to 31 January 2023 asks for 31 February, which normalises to 3
// March 2023. UTC has no daylight saving, so a day added here is always 86400 seconds.
void Increment(RValue* result, int argc, RValue* args, Field field) {
  const HandlerArgs<2> a(argc, args);
  const double value = Arg_GetReal(a, 0);
  // Widened to 64 bits so that the additions below, and the multiplication by 7 for weeks, cannot
  // overflow.
  const int64_t count = Arg_GetInt32(a, 1);
  std::tm t{};
  if (!Date_SplitValue(value, true, &t)) {
    DateSetReal(result, -1.0);
    return;
  }
  int64_t year = static_cast<int64_t>(t.tm_year) + 1900, month = t.tm_mon + 1, day = t.tm_mday;
  int64_t hour = t.tm_hour, minute = t.tm_min, second = t.tm_sec;
  switch (field) {
    case Field::kYear: year += count; break;
    case Field::kMonth: month += count; break;
    case Field::kWeek: day += 7 * count; break;
    case Field::kDay: day += count; break;
    case Field::kHour: hour += count; break;
    case Field::kMinute: minute += count; break;
    case Field::kSecond: second += count; break;
  }
  std::tm joined{};
  int64_t moment = 0;
  // A field that has grown past int is caught by Date_MakeFields, and a moment before 1970 or
  // after the year 3000 by Date_Join.
  if (!Date_MakeFields(year, month, day, hour, minute, second, &joined) || !Date_Join(&joined, true, &moment)) {
    DateSetReal(result, -1.0);
    return;
  }
  // The result is rebuilt from whole seconds, so a fraction of a second in the input is lost and
  // replaced by the usual half second. Adding 0 can therefore change the value slightly.
  DateSetReal(result, Date_FromMoment(moment));
}

// Defines one handler for each unit; they differ only in the Field passed to Increment. A new unit
// needs an enumerator, a case in the switch, a line here and a row in the table.
#define QZ_DATE_INC(handler, field)                                             \
  QZ_HANDLER(handler) {                                                         \
    Increment(result, argc, args, field);                                       \
  }
QZ_DATE_INC(F_DateIncYear, Field::kYear)
QZ_DATE_INC(F_DateIncMonth, Field::kMonth)
QZ_DATE_INC(F_DateIncWeek, Field::kWeek)
QZ_DATE_INC(F_DateIncDay, Field::kDay)
QZ_DATE_INC(F_DateIncHour, Field::kHour)
QZ_DATE_INC(F_DateIncMinute, Field::kMinute)
QZ_DATE_INC(F_DateIncSecond, Field::kSecond)
#undef QZ_DATE_INC

// A field of the date split in the zone of the setting, or the fallback.
#define QZ_DATE_GET(handler, expr, fallback)                                      \
  QZ_HANDLER(handler) {                                                           \
    const HandlerArgs<1> a(argc, args);                                           \
    std::tm t{};                                                                  \
    DateSetReal(result, SplitArg(a, &t) ? static_cast<double>(expr) : (fallback));    \
  }
QZ_DATE_GET(F_DateGetYear, static_cast<int64_t>(t.tm_year) + 1900, -1.0)
QZ_DATE_GET(F_DateGetMonth, t.tm_mon + 1, -1.0)
QZ_DATE_GET(F_DateGetWeek, t.tm_yday / 7, -1.0)
QZ_DATE_GET(F_DateGetDay, t.tm_mday, -1.0)
QZ_DATE_GET(F_DateGetHour, t.tm_hour, -1.0)
QZ_DATE_GET(F_DateGetMinute, t.tm_min, -1.0)
QZ_DATE_GET(F_DateGetSecond, t.tm_sec, -1.0)
QZ_DATE_GET(F_DateGetWeekday, t.tm_wday, -1.0)
QZ_DATE_GET(F_DateGetDayOfYear, (Date_SecondOfYear(t) + 86400) / 86400, 0.0)
QZ_DATE_GET(F_DateGetHourOfYear, Date_SecondOfYear(t) / 3600, 0.0)
QZ_DATE_GET(F_DateGetMinuteOfYear, Date_SecondOfYear(t) / 60, 0.0)
QZ_DATE_GET(F_DateGetSecondOfYear, Date_SecondOfYear(t), 0.0)
QZ_DATE_GET(F_DateDaysInMonth, Date_DaysInMonth(static_cast<int64_t>(t.tm_year) + 1900, t.tm_mon + 1), 0.0)
QZ_DATE_GET(F_DateDaysInYear, Date_IsLeapYear(static_cast<int64_t>(t.tm_year) + 1900) ? 366 : 365, 365.0)
QZ_DATE_GET(F_DateLeapYear, Date_IsLeapYear(static_cast<int64_t>(t.tm_year) + 1900) ? 1 : 0, 0.0)
#undef QZ_DATE_GET

#define QZ_DATE_SPAN(handler, factor)                                             \
  QZ_HANDLER(handler) {                                                           \
    const HandlerArgs<2> a(argc, args);                                           \
    DateSetReal(result, std::fabs(Arg_GetReal(a, 0) - Arg_GetReal(a, 1)) * (factor)); \
  }
QZ_DATE_SPAN(F_DateYearSpan, kYearFactor)
QZ_DATE_SPAN(F_DateMonthSpan, kMonthFactor)
QZ_DATE_SPAN(F_DateDaySpan, 1.0)
QZ_DATE_SPAN(F_DateHourSpan, 24.0)
QZ_DATE_SPAN(F_DateMinuteSpan, 1440.0)
QZ_DATE_SPAN(F_DateSecondSpan, 86400.0)
#undef QZ_DATE_SPAN

void F_DateWeekSpanExact(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  // Not rounded to whole weeks and never negative: dates 10 days apart give about 1.43, in either
  // order.
  DateSetReal(result, std::fabs(Arg_GetReal(a, 0) - Arg_GetReal(a, 1)) / 7.0);
}

void F_DateCompareDatetime(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  DateSetReal(result, Compare(Arg_GetReal(a, 0), Arg_GetReal(a, 1)));
}

void F_DateCompareDate(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  // Compares the integers made from the two values. The day count changes at 00:00 UTC, so this
  // follows UTC days even when the zone setting is local.
  DateSetReal(result, Compare(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1)));
}

void F_DateCompareTime(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  // Drops the whole days first, so 25569.25 and 30000.25 compare as equal. The fractions are times
  // of day in UTC.
  DateSetReal(result, Compare(Fraction(Arg_GetReal(a, 0)), Fraction(Arg_GetReal(a, 1))));
}

void F_DateDateOf(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // Works on the number alone, without splitting it, so neither the 1970..3000 limits nor the zone
  // setting apply.
  DateSetReal(result, Arg_GetInt32(a, 0));
}

void F_DateTimeOf(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The counterpart for the time of day, in the same form date_create_time returns: 25569.75 gives
  // 0.75, which is 18:00 UTC.
  DateSetReal(result, Fraction(Arg_GetReal(a, 0)));
}

// Common body of the three string handlers. A date that cannot be split yields the text from
// Date_Format, not an error, and the buffer matches the 1024-byte limit used there.
void FormatDate(RValue* result, int argc, RValue* args, const char* format) {
  const HandlerArgs<1> a(argc, args);
  char text[1024];
  Date_Format(Arg_GetReal(a, 0), format, text, sizeof text);
  RValue_SetString(result, text);
}

void F_DateDatetimeString(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // The locale's combined date and time, shown in the zone of the setting.
  FormatDate(result, argc, args, "%c");
}
void F_DateDateString(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // The locale's date alone.
  FormatDate(result, argc, args, "%x");
}
void F_DateTimeString(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // The locale's time of day alone.
  FormatDate(result, argc, args, "%X");
}

void F_DateIsToday(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  std::tm t{}, now{};
  // Both dates are split in the same zone, so the day changes at local midnight or at UTC midnight
  // according to the setting. If either split fails the answer is 0.
  const bool today = SplitArg(a, &t) && Date_GetNow(&now) && t.tm_year == now.tm_year && t.tm_mon == now.tm_mon &&
                     t.tm_yday == now.tm_yday;
  DateSetReal(result, today ? 1.0 : 0.0);
}

void F_DateSetTimezone(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // Anything but 0 selects UTC. The setting affects later creating, splitting and formatting; date
  // values already held by scripts do not change, though their fields may read differently
  // afterwards.
  Date_SetUtc(Arg_GetInt32(a, 0) != 0);
  DateSetReal(result, 0.0);
}

void F_DateGetTimezone(RValue* result, CInstance*, CInstance*, int, RValue*) {
  // Gives 1 for UTC and 0 for local, so the result can be handed back to date_set_timezone to
  // restore the setting.
  DateSetReal(result, Date_IsUtc() ? 1.0 : 0.0);
}

// Each row holds the script name, the handler and the argument count. The count has to agree with
// the HandlerArgs size inside the handler, so change both together.
constexpr FunctionRegistration kDateFunctions[] = {
    {"date_current_datetime", F_DateCurrentDatetime, 0},
    {"date_current_date", F_DateCurrentDatetime, 0},
    {"date_current_time", F_DateCurrentDatetime, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_create_date", F_DateCreateDate, 3},
    {"date_create_time", F_DateCreateTime, 3},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_valid_date", F_DateValidDate, 3},
    {"date_valid_time", F_DateValidTime, 3},
    {"date_inc_year", F_DateIncYear, 2},
    {"date_inc_month", F_DateIncMonth, 2},
    {"date_inc_week", F_DateIncWeek, 2},
    {"date_inc_day", F_DateIncDay, 2},
    {"date_inc_hour", F_DateIncHour, 2},
    {"date_inc_minute", F_DateIncMinute, 2},
    {"date_inc_second", F_DateIncSecond, 2},
    {"date_get_year", F_DateGetYear, 1},
    {"date_get_month", F_DateGetMonth, 1},
    {"date_get_week", F_DateGetWeek, 1},
    {"date_get_day", F_DateGetDay, 1},
    {"date_get_hour", F_DateGetHour, 1},
    {"date_get_minute", F_DateGetMinute, 1},
    {"date_get_second", F_DateGetSecond, 1},
    {"date_get_weekday", F_DateGetWeekday, 1},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
    {"date_year_span", F_DateYearSpan, 2},
    {"date_month_span", F_DateMonthSpan, 2},
    {"date_week_span", F_DateWeekSpanExact, 2},
    {"date_day_span", F_DateDaySpan, 2},
    {"date_hour_span", F_DateHourSpan, 2},
    {"date_minute_span", F_DateMinuteSpan, 2},
    {"date_second_span", F_DateSecondSpan, 2},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateDatetimeString, 1},
    {"date_date_string", F_DateDateString, 1},
    {"date_time_string", F_DateTimeString, 1},
    {"date_days_in_month", F_DateDaysInMonth, 1},
    {"date_days_in_year", F_DateDaysInYear, 1},
    {"date_leap_year", F_DateLeapYear, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};

}  // namespace

// The table is passed as a template argument, which is why it has to be a constant with static
// storage rather than a local array.
void InitDateFunctions() { Function_AddAll<kDateFunctions>(); }
