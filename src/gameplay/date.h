// Dates as the game sees them: a real counting days since 30 December 1899,
// 00:00 UTC (25569 is 1 January 1970), the fraction being the time of day.
// Moments are signed seconds since 1 January 1970, 00:00:00 UTC. Splitting a
// moment into calendar fields and joining fields back work from 1970 up to
// the end of the year 3000, in the local time zone or in UTC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

constexpr double kDateUnixEpoch = 25569.0;
constexpr double kDateSecondsPerDay = 86400.0;
// 3000-12-31 23:59:59 UTC, the last moment the calendar conversions take.
constexpr int64_t kDateLastMoment = 32535215999;

// The one time-zone setting of the run-time: local (the start) or UTC.
void Date_SetUtc(bool utc);
bool Date_IsUtc();

// (t + 0.5) / 86400 + 25569: the half second makes the way back land on t.
double Date_FromMoment(int64_t moment);
// (value - 25569) × 86400 truncated toward zero; false for values that are
// no moment at all (NaN, infinities, beyond the 64-bit range).
bool Date_ToMoment(double value, int64_t* moment);

// Splits a moment into fields (tm_year from 1900, tm_mon from 0); false
// outside 1970..3000.
bool Date_Split(int64_t moment, bool utc, std::tm* fields);
// Joins (and normalises) the fields into a moment, daylight saving left to the
// system in local time; false when the moment lies outside 1970..3000.
bool Date_Join(std::tm* fields, bool utc, int64_t* moment);
// Turns a date value into a moment and splits it; false when either fails.
bool Date_SplitValue(double value, bool utc, std::tm* fields);
// Fields from whole numbers (year as written, month from 1); false when one
// does not fit the library's fields.
bool Date_MakeFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
                     std::tm* fields);

// The calendar fields of the current moment in the zone of the setting.
bool Date_GetNow(std::tm* fields);

bool Date_IsLeapYear(int64_t year);
// 28..31; 0 for a month outside 1..12.
int Date_DaysInMonth(int64_t year, int month);
// Year 1970 or later, month 1..12 and the day within the month.
bool Date_IsValidDate(int64_t year, int64_t month, int64_t day);
bool Date_IsValidTime(int64_t hour, int64_t minute, int64_t second);
// Seconds since the start of the fields' year, from the fields.
int64_t Date_SecondOfYear(const std::tm& fields);

// Formats the split date with strftime in the user's locale, for this call
// only; "invalid time" when the date cannot be split. The text is at most
// 1023 bytes.
void Date_Format(double value, const char* format, char* out, size_t size);
