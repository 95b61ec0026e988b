// The Date handlers: the constructor, Date called as a function, Date.now and
// Date.UTC.
#include <cmath>

#include "core/args.h"
#include "script/js_date.h"
#include "script/js_functions.h"
#include "script/js_internal.h"

namespace {

double YearOf(double year) { return !std::isnan(year) && year >= 0 && year <= 99 ? year + 1900 : year; }

double TimeOfFields(int argc, RValue* args, double yearDefault, bool clip) {
  double f[7] = {yearDefault, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 7 && i < argc; ++i) f[i] = Arg_GetReal(args, i);
  const double year = YearOf(f[0]);
  const double t = Date_MakeDate(Date_MakeDay(year, f[1], f[2]), Date_MakeTime(f[3], f[4], f[5], f[6]));
  if (clip) return Date_TimeClip(t);
  if (std::isnan(t) || std::fabs(t) > 8.64e15) return NAN;
  return std::floor(t);
}

void MakeDate(RValue* out, int argc, RValue* args) {
  double t;
  if (argc == 0) {
    t = JS_Date_NowValue();
  } else if (argc == 1) {
    if (args[0].kind == VALUE_STRING) {
      RValue parsed;
      JS_Date_ParseString(&parsed, &args[0]);
      t = parsed.real;
    } else {
      t = Arg_GetReal(args, 0);
    }
  } else {
    t = TimeOfFields(argc, args, 0, true);
  }
  JS_CreateDateObject(out, t);
}

}  // namespace

void JS_Date_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue made;
  RValue_MarkEmpty(&made);
  MakeDate(&made, argc, args);
  RValue_Clear(result);
  *result = made;
}

void JS_Date_Call(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue made;
  RValue_MarkEmpty(&made);
  MakeDate(&made, argc, args);
  RValue text;
  RValue_MarkEmpty(&text);
  if (JS_ToString(&text, &made) != kJSOk) return;
  RValue_Clear(result);
  *result = text;
}

void JS_Date_Now(RValue* result, CInstance*, CInstance*, int, RValue*) {
  RValue_Clear(result);
  result->v64 = 0;
  result->real = JS_Date_NowValue();
  result->flags = 0;
  result->kind = VALUE_REAL;
}

void JS_Date_UTC(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const double t = TimeOfFields(argc, args, 0, false);
  RValue_Clear(result);
  result->v64 = 0;
  result->real = t;
  result->flags = 0;
  result->kind = VALUE_REAL;
}
