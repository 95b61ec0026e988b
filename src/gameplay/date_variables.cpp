// The current_ built-in variables: the clock split in the date functions'
// time zone. The catalogue that names them is the machine's
// (vm/builtin_variables.h).
#include <ctime>

#include "gameplay/date.h"
#include "vm/builtin_variables.h"

namespace {

bool Now(std::tm* out) { return Date_GetNow(out); }

}  // namespace

#define QZ_DATE_FIELD(getter, expr)                         \
  bool getter(CInstance*, int32_t, RValue* out) {           \
    std::tm t{};                                            \
    Now(&t);                                                \
    return BuiltinVariable_Real(out, expr);                 \
  }
QZ_DATE_FIELD(GV_GetCurrentYear, t.tm_year + 1900)
QZ_DATE_FIELD(GV_GetCurrentMonth, t.tm_mon + 1)
QZ_DATE_FIELD(GV_GetCurrentDay, t.tm_mday)
QZ_DATE_FIELD(GV_GetCurrentWeekday, t.tm_wday)
QZ_DATE_FIELD(GV_GetCurrentHour, t.tm_hour)
QZ_DATE_FIELD(GV_GetCurrentMinute, t.tm_min)
QZ_DATE_FIELD(GV_GetCurrentSecond, t.tm_sec)
#undef QZ_DATE_FIELD
