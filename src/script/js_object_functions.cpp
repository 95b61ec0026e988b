// The Object.prototype handlers that only read the object model.
#include <cstdio>
#include <cstring>

#include "script/js_functions.h"
#include "script/js_internal.h"

namespace {

QZObjectBase* This(CInstance* self) { return reinterpret_cast<QZObjectBase*>(self); }

void SetReal(RValue* out, double d) {
  RValue_Clear(out);
  out->v64 = 0;
  out->real = d;
  out->flags = 0;
  out->kind = VALUE_REAL;
}

}  // namespace

void JS_ObjectProto_ValueOf(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  RValue_Clear(result);
  JS_SetObjectOrNull(result, This(self));
}

void JS_ObjectProto_ToString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  const char* cls = This(self) ? JS_ClassOf(This(self)) : "";
  const size_t n = std::strlen(cls) + 10;
  char* text = new char[n];
  std::snprintf(text, n, "%s%s%s", "[object ", cls, "]");
  RValue_Clear(result);
  JS_MakeString(result, text);
  delete[] text;
}

void JS_ObjectProto_HasOwnProperty(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue name;
  RValue_MarkEmpty(&name);
  RValue undefinedValue;
  RValue_MarkEmpty(&undefinedValue);
  JS_ToString(&name, argc > 0 ? &args[0] : &undefinedValue);
  RValue own;
  JS_GetOwnProperty(This(self), &own, JS_Text(&name));
  const bool present = own.Kind() != VALUE_UNSET;
  RValue_Clear(&name);
  RValue_Clear(result);
  result->v64 = 0;
  result->real = present ? 1.0 : 0.0;
  result->flags = 0;
  result->kind = VALUE_BOOL;
}

void JS_ObjectProto_PropertyIsEnumerable(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue name;
  RValue_MarkEmpty(&name);
  RValue undefinedValue;
  RValue_MarkEmpty(&undefinedValue);
  JS_ToString(&name, argc > 0 ? &args[0] : &undefinedValue);
  RValue own;
  JS_GetOwnProperty(This(self), &own, JS_Text(&name));
  RValue_Clear(&name);
  const uint32_t k = own.Kind();
  SetReal(result, k != VALUE_UNSET && k != VALUE_UNDEFINED && (own.flags & kJSEnumerable) ? 1.0 : 0.0);
}

void JS_ObjectProto_IsPrototypeOf(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  bool found = false;
  if (argc > 0 && args[0].kind == VALUE_OBJECT && args[0].obj) {
    int guard = 0;
    for (QZObjectBase* o = JS_PrototypeOf(args[0].obj); o && guard < 100000; o = JS_PrototypeOf(o), ++guard) {
      if (o == This(self)) {
        found = true;
        break;
      }
    }
  }
  SetReal(result, found ? 1.0 : 0.0);
}
