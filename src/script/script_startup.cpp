// The core reaches objects' numbers and texts through the routes installed
// here; the resource names come with the built-in objects.
#include "script/script_startup.h"

#include <cmath>
#include <limits>

#include "core/object_routes.h"
#include "script/js_runtime.h"

void JS_PublishResourceNames() {}

namespace {

double ObjectNumber(const RValue* object) {
  RValue number;
  RValue_MarkEmpty(&number);
  if (JS_ToNumber(&number, object) != kJSOk || number.Kind() != VALUE_REAL) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return number.real;
}

bool ObjectText(QZObjectBase* object, RValue* result) {
  if (!object) return false;
  RValue function;
  RValue_MarkEmpty(&function);
  if (JS_Get(object, &function, "toString") != kJSOk) return false;
  bool shown = false;
  if (JS_IsCallable(&function)) shown = JS_Call(object, result, function.obj, 0, nullptr) == kJSOk;
  if (function.Kind() != VALUE_UNSET) RValue_Clear(&function);
  return shown;
}

[[maybe_unused]] const bool g_routesInstalled = [] {
  Value_SetObjectRoutes({ObjectNumber, ObjectText});
  return true;
}();

}  // namespace
