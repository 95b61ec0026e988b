// Day and time arithmetic of Date objects (UTC only), the date text the Date
// constructor reads, and Date objects.
#pragma once

#include "core/value.h"

double Date_DaysInYear(double y);
double Date_DayFromYear(double y);
double Date_TimeFromYear(double y);
double Date_YearFromTime(double t);
double Date_MonthFromTime(double t);
double Date_DateFromTime(double t);
double Date_MakeTime(double hour, double minute, double second, double millisecond);
double Date_MakeDay(double year, double month, double date);
double Date_MakeDate(double day, double time);
double Date_TimeClip(double t);

void JS_Date_ParseString(RValue* out, const RValue* argument);
void JS_CreateDateObject(RValue* out, double time);
// The calendar clock in whole seconds, times 1000.
double JS_Date_NowValue();
