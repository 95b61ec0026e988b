// The Array handlers whose work is on the element store: "@@NewArray@@",
// isArray, the "length" accessor, indexOf, lastIndexOf, unshift, toString.
#include <cmath>
#include <cstring>

#include "core/args.h"
#include "script/js_functions.h"
#include "script/js_internal.h"

bool JS_ReserveElements(QZObjectBase* store, int64_t count);
void JS_MovedElements(RValue* slots, int64_t count, uintptr_t oldBase);

namespace {

QZObjectBase* This(CInstance* self) { return reinterpret_cast<QZObjectBase*>(self); }

void SetReal(RValue* out, double d) {
  RValue_Clear(out);
  out->v64 = 0;
  out->real = d;
  out->flags = 0;
  out->kind = VALUE_REAL;
}

QZObjectBase* StoreOfArray(CInstance* self) {
  QZObjectBase* o = This(self);
  return o && (o->scriptFlags & kJSFlagArray) ? JS_ElementStore(o) : nullptr;
}

// The second argument truncated toward zero, as a 64-bit integer.
int64_t Start(const RValue* arg) {
  const double d = JS_ToInteger(arg);
  if (std::isnan(d)) return 0;
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}

}  // namespace

void JS_NewArrayFunction(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue made;
  RValue_MarkEmpty(&made);
  JS_NewArray(&made, argc);
  QZObjectBase* store = JS_ElementStore(made.obj);
  for (int i = 0; i < argc && store; ++i) {
    RValue_Copy(&store->slots[i], &args[i]);
    store->slots[i].flags = kJSAttributeMask;
  }
  RValue_Clear(result);
  *result = made;
}

void JS_Array_IsArray(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const bool is = argc > 0 && JS_IsObjectValue(&args[0]) && std::strcmp(JS_ClassOf(args[0].obj), "Array") == 0;
  RValue_Clear(result);
  result->v64 = 0;
  result->real = is ? 1.0 : 0.0;
  result->flags = 0;
  result->kind = VALUE_BOOL;
}

void JS_ArrayProto_GetLength(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  QZObjectBase* store = StoreOfArray(self);
  SetReal(result, store ? store->slotCount : 0);
}

void JS_ArrayProto_SetLength(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  HandlerArgs<1> a(argc, args);
  const uint32_t length = Arg_GetUInt32(a, 0);
  QZObjectBase* store = StoreOfArray(self);
  if (!store) return;
  if (length > kJSArrayLengthLimit) {
    JS_ThrowRangeError("Invalid array length");
    return;
  }
  const int32_t n = static_cast<int32_t>(length);
  for (int32_t i = n; i < store->slotCount; ++i) {
    RValue_Clear(&store->slots[i]);
    JS_MarkUnset(&store->slots[i]);
  }
  if (n > store->slotCapacity && !JS_ReserveElements(store, n)) return;
  for (int32_t i = store->slotCount; i < n; ++i) RValue_MarkEmpty(&store->slots[i]);
  store->slotCount = n;
}

void JS_ArrayProto_IndexOf(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  SetReal(result, -1.0);
  QZObjectBase* store = StoreOfArray(self);
  const int64_t n = store ? store->slotCount : 0;
  if (n == 0) return;
  RValue undefinedValue;
  RValue_MarkEmpty(&undefinedValue);
  const RValue* search = argc > 0 ? &args[0] : &undefinedValue;
  const int64_t start = argc >= 2 ? Start(&args[1]) : 0;
  if (start < 0 || start >= n) return;
  for (int64_t i = start; i < n; ++i) {
    if (JS_StrictEquals(&store->slots[i], search)) {
      SetReal(result, static_cast<double>(i));
      return;
    }
  }
}

void JS_ArrayProto_LastIndexOf(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  SetReal(result, -1.0);
  QZObjectBase* store = StoreOfArray(self);
  const int64_t n = store ? store->slotCount : 0;
  if (n == 0) return;
  RValue undefinedValue;
  RValue_MarkEmpty(&undefinedValue);
  const RValue* search = argc > 0 ? &args[0] : &undefinedValue;
  int64_t start = argc >= 2 ? Start(&args[1]) : n - 1;
  if (start > n - 1) start = n - 1;
  if (start < 0) return;
  for (int64_t i = start; i >= 0; --i) {
    if (JS_StrictEquals(&store->slots[i], search)) {
      SetReal(result, static_cast<double>(i));
      return;
    }
  }
}

void JS_ArrayProto_Unshift(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  QZObjectBase* store = StoreOfArray(self);
  const int64_t n = store ? store->slotCount : 0;
  const int64_t m = argc > 0 ? argc : 0;
  if (store && m > 0) {
    if (n + m > kJSArrayLengthLimit) {
      JS_ThrowRangeError("Invalid array length");
      return;
    }
    if (!JS_ReserveElements(store, n + m)) return;
    std::memmove(static_cast<void*>(store->slots + m), store->slots, sizeof(RValue) * n);
    // Arrays owned by the moved elements follow them.
    JS_MovedElements(store->slots + m, n, reinterpret_cast<uintptr_t>(store->slots));
    for (int64_t i = 0; i < m; ++i) {
      RValue_MarkEmpty(&store->slots[i]);
      RValue_Copy(&store->slots[i], &args[i]);
      store->slots[i].flags = kJSConfigurable | kJSWritable;
    }
    store->slotCount = static_cast<int32_t>(n + m);
  }
  SetReal(result, static_cast<double>(static_cast<uint32_t>(n + m)));
}

void JS_ArrayProto_ToString(RValue* result, CInstance* self, CInstance* other, int, RValue*) {
  QZObjectBase* o = This(self);
  RValue join;
  RValue_MarkEmpty(&join);
  if (JS_Get(o, &join, "join") == kJSThrown) return;
  if (JS_IsCallable(&join)) {
    JS_Call(o, result, join.obj, 0, nullptr);
    RValue_Clear(&join);
    return;
  }
  if (join.Kind() != VALUE_UNSET) RValue_Clear(&join);
  JS_ObjectProto_ToString(result, self, other, 0, nullptr);
}
