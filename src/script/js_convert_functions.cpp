// Handlers that are nothing but a conversion: Boolean called and
// constructed, isNaN and isFinite.
#include <cmath>
#include <limits>

#include "script/js_functions.h"
#include "script/js_internal.h"

namespace {

// Writes a primitive bool into out without releasing what out held, so the callers below clear
// result first.
void SetBool(RValue* out, bool b) {
  out->v64 = 0;
  out->real = b ? 1.0 : 0.0;
  out->flags = 0;
  out->kind = VALUE_BOOL;
}

// Gives the first argument as a number. The NaN start value covers a call without arguments:
// isNaN() then answers true and isFinite() false.
double NumberOf(int argc, RValue* args) {
  RValue n;
  n.v64 = 0;
  n.real = std::numeric_limits<double>::quiet_NaN();
  n.flags = 0;
  n.kind = VALUE_REAL;
  if (argc > 0) JS_ToNumber(&n, &args[0]);
  return n.real;
}

}  // namespace

void JS_Boolean_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_Clear(result);
  // The argc test comes first so that args[0] is not read in an empty call, which counts as false.
  // JS_Boolean_Call does the same but answers a primitive.
  JS_NewBooleanObject(result, argc > 0 && JS_ToBoolean(&args[0]));
}

void JS_Boolean_Call(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_Clear(result);
  SetBool(result, argc > 0 && JS_ToBoolean(&args[0]));
}

void JS_Global_IsNaN(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const double d = NumberOf(argc, args);
  RValue_Clear(result);
  SetBool(result, std::isnan(d));
}

void JS_Global_IsFinite(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const double d = NumberOf(argc, args);
  RValue_Clear(result);
  SetBool(result, std::isfinite(d));
}
