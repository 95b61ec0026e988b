// The Date handlers: the constructor, Date called as a function, Date.now,
// Date.UTC, Date.parse and toISOString; step 10 of the built-ins.
#include <cmath>
#include <cstdio>

#include "core/args.h"
#include "script/js_date.h"
#include "script/js_functions.h"
#include "script/js_internal.h"

namespace {

// Years 0 to 99 mean the 1900s, so 95 becomes 1995 while 100 stays as it is.
double YearOf(double year) { return !std::isnan(year) && year >= 0 && year <= 99 ? year + 1900 : year; }

// Takes year, month from 0, date, hours, minutes, seconds and milliseconds in that order. Missing
// fields keep the defaults, so 2020 alone means 1 January 2020, 00:00, and arguments past the
// seventh are ignored.
double TimeOfFields(int argc, RValue* args, double yearDefault, bool clip) {
  double f[7] = {yearDefault, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 7 && i < argc; ++i) f[i] = Arg_GetReal(args, i);
  const double year = YearOf(f[0]);
  const double t = Date_MakeDate(Date_MakeDay(year, f[1], f[2]), Date_MakeTime(f[3], f[4], f[5], f[6]));
  if (clip) return Date_TimeClip(t);
  // The same limit and rounding as Date_TimeClip, so a time out of range is NaN whichever way clip
  // points.
  if (std::isnan(t) || std::fabs(t) > 8.64e15) return NAN;
  return std::floor(t);
}

// The argument count picks the meaning: none is the current time, one is a text to parse or a time
// in milliseconds, and two or more are calendar fields. A lone 2020 is therefore 2020 ms after the
// start of 1970, not a year.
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
  // The object is finished in made before result is cleared, so the arguments are read while
  // result still holds its old value.
  RValue_Clear(result);
  *result = made;
}

void JS_Date_Call(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue made;
  RValue_MarkEmpty(&made);
  MakeDate(&made, argc, args);
  RValue text;
  RValue_MarkEmpty(&text);
  // Date called as a function builds the same object as the constructor, then answers its text.
  // When the conversion does not succeed, result is left untouched.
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

// Unlike in the constructor, a single argument is a year here, and the answer is a plain number
// instead of an object.
void JS_Date_UTC(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const double t = TimeOfFields(argc, args, 0, false);
  RValue_Clear(result);
  result->v64 = 0;
  result->real = t;
  result->flags = 0;
  result->kind = VALUE_REAL;
}

void JS_Date_Parse(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  double t = NAN;
  if (argc >= 1) {
    RValue text;
    RValue_MarkEmpty(&text);
    const int status = JS_ToString(&text, &args[0]);
    if (status != kJSOk || JS_Unwinding()) {
      RValue_Clear(&text);
      // A plain failure becomes a TypeError, but an exception already unwinding is left alone so
      // that a second throw does not replace it.
      if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError("NoMessage");
      return;
    }
    RValue parsed;
    JS_Date_ParseString(&parsed, &text);
    // Released only after parsing, because the parser reads the characters of text.
    RValue_Clear(&text);
    t = parsed.real;
  }
  JS_ResultReal(result, t);
}

void JS_DateProto_ToISOString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  const VariableNode* node = JS_FindName(reinterpret_cast<QZObjectBase*>(self), kNamePrimitiveValue);
  if (!node) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  RValue n;
  RValue_MarkEmpty(&n);
  RValue v = node->value;
  // A property's flags hold its attributes, such as writable, so the copy drops them before it is
  // converted as a plain value.
  v.flags = 0;
  const double t = JS_ToNumber(&n, &v) == kJSOk && n.Kind() == VALUE_REAL ? n.real : NAN;
  // No calendar text for a time that is no time, or beyond the clipped range.
  if (!std::isfinite(t) || std::fabs(t) > 8.64e15) {
    JS_ThrowRangeError("NoMessage");
    return;
  }
  // fmod keeps the sign of a, so times before 1970 need m added. For t = -1 the milliseconds are
  // -1 + 1000 = 999 and the seconds -1 + 60 = 59, giving 1969-12-31T23:59:59.999Z.
  auto modulo = [](double a, double m) {
    const double r = std::fmod(a, m);
    return r < 0 ? r + m : r;
  };
  const int year = static_cast<int>(Date_YearFromTime(t));
  const int month = static_cast<int>(Date_MonthFromTime(t)) + 1;
  const int day = static_cast<int>(Date_DateFromTime(t));
  const int hour = static_cast<int>(modulo(std::floor(t / 3600000.0), 24));
  const int minute = static_cast<int>(modulo(std::floor(t / 60000.0), 60));
  const int second = static_cast<int>(modulo(std::floor(t / 1000.0), 60));
  const int millisecond = static_cast<int>(std::floor(modulo(t, 1000)));
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day, hour, minute, second,
                millisecond);
  JS_ResultText(result, text);
}

// Step 10: Date.prototype and the Date constructor.
void JS_InitDate() {
  QZObjectBase* proto = JS_NewPrototypeObject("Date", g_jsPrototypes.object);
  // JS_CreateDateObject takes the prototype from here, so it must be set before a Date is made.
  // The object prototype must in turn exist before this step.
  g_jsPrototypes.date = proto;
  static constexpr const char* kUnimplemented[] = {
      "toString",       "toDateString",    "toTimeString",       "toLocaleString",     "toLocaleDateString",
      "toLocaleTimeString", "valueOf",     "getTime",            "getFullYear",        "getUTCFullYear",
      "getMonth",       "getUTCMonth",     "getDate",            "getUTCDate",         "getDay",
      "getUTCDay",      "getHours",        "getUTCHours",        "getMinutes",         "getUTCMinutes",
      "getSeconds",     "getUTCSeconds",   "getMilliseconds",    "getUTCMilliseconds", "getTimezoneOffset",
      "setTime",        "setMilliseconds", "setUTCMilliseconds", "setSeconds",         "setUTCSeconds",
      "setMinutes",     "setUTCMinutes",   "setHours",           "setUTCHours",        "setDate",
      "setUTCDate",     "setMonth",        "setUTCMonth",        "setFullYear",        "setUTCFullYear",
      "toUTCString",
  };
  ForEachConstant<std::size(kUnimplemented)>([proto](auto i) {
    JS_AddObject(proto, kUnimplemented[i], JS_CreateNativeFunction(JS_Unimplemented, 0, false),
                 kJSConfigurable | kJSWritable);
  });
  JS_AddObject(proto, "toISOString", JS_CreateNativeFunction(JS_DateProto_ToISOString, 0, false),
               kJSConfigurable | kJSWritable);
  JS_AddObject(proto, "toJSON", JS_CreateNativeFunction(JS_Unimplemented, 0, false), kJSConfigurable | kJSWritable);
  // Call and construct differ here, text against object, whereas the error types pass one handler
  // for both.
  QZObjectBase* constructor = JS_NewConstructor(JS_Date_Call, JS_Date_Construct, 7);
  static constexpr JSMethod kFunctions[] = {
      {"now", JS_Date_Now, 0},
      {"UTC", JS_Date_UTC, 7},
      {"parse", JS_Date_Parse, 0},
  };
  // These go on the constructor, not on proto, so scripts reach them as Date.now and not through a
  // date.
  JS_AddMethods<kFunctions>(constructor, 0);
  JS_LinkConstructor("Date", constructor, proto, 0, kJSConfigurable | kJSWritable);
}
