// The Array handlers: "@@NewArray@@", isArray, the "length" accessor and
// the methods whose work is on the element store (indexOf, lastIndexOf,
// unshift, toString, sort and the iteration functions), the generic methods
// that go through properties (join, pop, push, reverse, shift, slice, splice,
// concat), the constructor, and step 4 of the built-ins.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/args.h"
#include "script/js_functions.h"
#include "script/js_internal.h"

// Implements the script-visible Array behaviour in two styles. One group of handlers reads and
// writes the element slots of the store directly, while the other goes through property lookups by
// index and "length", so it also works on objects that are not Arrays. Handlers give their answer
// through result, and on an exception they return early, leaving it to the caller to notice the
// unwinding. The file-local helpers return false or a stop value for that same condition, and a
// handler must then release what it holds and leave. The seven iteration methods share one loop
// selected by an enum, and JS_InitArray builds the prototype and constructor that expose the
// methods to scripts.
bool JS_ReserveElements(QZObjectBase* store, int64_t count);
// Takes the new position of the elements, their count and the address they had before. Unshift
// calls it right after shifting the slots, because a nested array records the address of the slot
// that owns it.
void JS_MovedElements(RValue* slots, int64_t count, uintptr_t oldBase);

namespace {

QZObjectBase* This(CInstance* self) { return reinterpret_cast<QZObjectBase*>(self); }

// Releases the old content of out first, so out must already hold a valid value. This is what lets
// the search functions write -1 early and overwrite it later.
void SetReal(RValue* out, double d) {
  RValue_Clear(out);
  out->v64 = 0;
  out->real = d;
  out->flags = 0;
  out->kind = VALUE_REAL;
}

// Gives null for a null object and for one without the Array flag, which callers treat as having
// no elements. Unlike WorkingStore below, it does not accept Arguments objects.
QZObjectBase* StoreOfArray(CInstance* self) {
  QZObjectBase* o = This(self);
  return o && (o->scriptFlags & kJSFlagArray) ? JS_ElementStore(o) : nullptr;
}

// The second argument truncated toward zero, as a 64-bit integer.
int64_t Start(const RValue* arg) {
  const double d = JS_ToInteger(arg);
  // NaN becomes 0, and values near the 64-bit limits are clamped before the cast, because
  // converting a double outside the int64_t range is undefined behaviour. 2^63 is about 9.22e18,
  // so the 9.2e18 bounds stay just inside it.
  if (std::isnan(d)) return 0;
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}

}  // namespace

// Makes an array with one slot per argument and fills the slots directly. RValue_Copy gives the
// slots their own references, so the arguments still belong to the caller.
void JS_NewArrayFunction(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue made;
  RValue_MarkEmpty(&made);
  JS_NewArray(&made, argc);
  QZObjectBase* store = JS_ElementStore(made.obj);
  for (int i = 0; i < argc && store; ++i) {
    RValue_Copy(&store->slots[i], &args[i]);
    store->slots[i].flags = kJSAttributeMask;
  }
  // The old result is released, then the struct assignment hands the new array over. made must not
  // be cleared afterwards, since result now holds that reference.
  RValue_Clear(result);
  *result = made;
}

void JS_Array_IsArray(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  // The argument count is tested first so that args[0] is not read when there is none; a call
  // without arguments answers false. The decision rests on the class name of the object, not on
  // the Array flag used by StoreOfArray.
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
  // The range is checked before the length is narrowed to the signed 32-bit type used by
  // slotCount, and before any slot is touched, so a rejected length leaves the array as it was.
  if (length > kJSArrayLengthLimit) {
    JS_ThrowRangeError("Invalid array length");
    return;
  }
  const int32_t n = static_cast<int32_t>(length);
  // Runs only when shrinking. With 5 slots and a new length of 2, slots 2, 3 and 4 are released
  // and marked unset before the count drops to 2, so no reference stays behind beyond the count.
  for (int32_t i = n; i < store->slotCount; ++i) {
    RValue_Clear(&store->slots[i]);
    JS_MarkUnset(&store->slots[i]);
  }
  // Runs only when growing past the capacity. If the reservation fails, slotCount still has its
  // old value; the new slots are initialised before the count is raised to include them.
  if (n > store->slotCapacity && !JS_ReserveElements(store, n)) return;
  for (int32_t i = store->slotCount; i < n; ++i) RValue_MarkEmpty(&store->slots[i]);
  store->slotCount = n;
}

void JS_ArrayProto_IndexOf(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  // Set up front so that the early returns below, for an empty store, a start outside the range or
  // no match, report "not found" without further work.
  SetReal(result, -1.0);
  QZObjectBase* store = StoreOfArray(self);
  const int64_t n = store ? store->slotCount : 0;
  if (n == 0) return;
  // A call without arguments searches for undefined, so the loop needs no special case.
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
  // A start past the end is pulled back to the last element: with 4 elements, a start of 10
  // becomes 3. Without this the first comparison would read beyond the slots.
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
    // The sum is formed in 64 bits, so it cannot wrap before it is compared with the limit.
    // Nothing has been moved yet when this throws.
    if (n + m > kJSArrayLengthLimit) {
      JS_ThrowRangeError("Invalid array length");
      return;
    }
    // Must come before any use of store->slots as a base, because reserving room may move the
    // slots. A failure here leaves the elements and the count unchanged.
    if (!JS_ReserveElements(store, n + m)) return;
    // The source and target ranges can overlap, hence memmove. With 3 elements and 2 arguments,
    // slots 0 to 2 go to 2 to 4, and slots 0 and 1 become free for the arguments.
    std::memmove(static_cast<void*>(store->slots + m), store->slots, sizeof(RValue) * n);
    // Arrays owned by the moved elements follow them.
    JS_MovedElements(store->slots + m, n, reinterpret_cast<uintptr_t>(store->slots));
    for (int64_t i = 0; i < m; ++i) {
      // The slot is marked empty rather than cleared. After the move it may still hold the old
      // bytes of an element that now lives further up, and clearing it would release a reference
      // the moved element still needs.
      RValue_MarkEmpty(&store->slots[i]);
      RValue_Copy(&store->slots[i], &args[i]);
      store->slots[i].flags = kJSConfigurable | kJSWritable;
    }
    store->slotCount = static_cast<int32_t>(n + m);
  }
  SetReal(result, static_cast<double>(static_cast<uint32_t>(n + m)));
}

// Looks join up as a property, so a join replaced by script is the one that runs. It is called
// without arguments, which for the built-in one means a comma separator. If join is not callable,
// the Object.prototype version supplies the text.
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

// --- Array.prototype's generic methods, sort, the iteration functions and
// the constructor ---

namespace {

constexpr uint32_t kElementAttributes = kJSConfigurable | kJSWritable;

RValue RealValue(double d) {
  RValue v;
  v.v64 = 0;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

// "length" of the object read with accessors, as an unsigned 32-bit integer;
// false when an exception is on its way.
bool LengthOf(QZObjectBase* o, uint32_t* length) {
  *length = 0;
  // A null object counts as length 0 and not as an error, so the caller carries on as it would for
  // an empty array.
  if (!o) return true;
  RValue v;
  RValue_MarkEmpty(&v);
  if (JS_Get(o, &v, "length") == kJSThrown) return false;
  RValue n;
  RValue_MarkEmpty(&n);
  // The length may be any script value, and converting it can raise an exception, so both the
  // status and the unwinding state are checked. A conversion that fails without an exception
  // yields 0.
  const int status = JS_ToUint32(&n, &v);
  RValue_Clear(&v);
  if (status == kJSThrown || JS_Unwinding()) return false;
  *length = status == kJSOk ? static_cast<uint32_t>(n.real) : 0;
  return true;
}

// Stores the length through JS_Put like any other property. False means an exception is on its way
// and the caller has to stop. The length is a double so that values past the 32-bit range reach
// the property unwrapped.
bool SetLength(QZObjectBase* o, double length) {
  const RValue v = RealValue(length);
  return JS_Put(o, &v, "length", false) != kJSThrown && !JS_Unwinding();
}

// Whether the object has the index, own or inherited.
bool HasIndex(QZObjectBase* o, uint64_t index) {
  RValue found;
  JS_GetProperty(o, &found, JSIndexName(index));
  return found.Kind() != VALUE_UNSET;
}

// Element index read with accessors into out (a new reference); false when an
// exception is on its way.
bool GetIndex(QZObjectBase* o, uint64_t index, RValue* out) {
  // Marked empty before the read, so that out can be cleared even when the read fails. Reverse
  // relies on this when it clears both values after a failed step.
  RValue_MarkEmpty(out);
  return JS_Get(o, out, JSIndexName(index)) != kJSThrown && !JS_Unwinding();
}

bool PutIndex(QZObjectBase* o, uint64_t index, const RValue* value) {
  // A plain struct copy, made so that the flags can be dropped without changing the caller's
  // value. It holds no reference of its own and is not cleared here; the caller still has to
  // release its original.
  RValue v = *value;
  v.flags = 0;
  return JS_Put(o, &v, JSIndexName(index), false) != kJSThrown && !JS_Unwinding();
}

// The answer of the delete is ignored; only an exception counts as failure. An index that could
// not be deleted therefore does not stop the caller by itself.
bool DeleteIndex(QZObjectBase* o, uint64_t index) {
  RValue answer;
  RValue_MarkEmpty(&answer);
  JS_Delete(o, &answer, JSIndexName(index), true);
  return !JS_Unwinding();
}

// Copies the value from one index to another, or deletes the other index
// when the first is absent.
bool MoveIndex(QZObjectBase* o, uint64_t from, uint64_t to) {
  // Deleting the target keeps holes as holes when elements move. Shifting a, hole, c gives hole,
  // c: index 0 is deleted because index 1 is absent, then c is copied from 2 to 1.
  if (!HasIndex(o, from)) return DeleteIndex(o, to);
  RValue v;
  if (!GetIndex(o, from, &v)) return false;
  const bool ok = PutIndex(o, to, &v);
  RValue_Clear(&v);
  return ok;
}

// A signed 32-bit position argument, relative to len; an undefined one
// counts as the fallback.
uint32_t Position(int argc, RValue* args, int index, int64_t fallback, uint32_t len) {
  // The sum is done in 64 bits because len can use the full unsigned 32-bit range. With len 5, -2
  // gives 3, -9 gives 0 and 8 gives 5, so the result lies between 0 and len inclusive.
  int64_t relative = fallback;
  if (index < argc && args[index].Kind() != VALUE_UNDEFINED) relative = Arg_GetInt32(args, index);
  if (relative < 0) return static_cast<uint32_t>(std::max<int64_t>(static_cast<int64_t>(len) + relative, 0));
  return static_cast<uint32_t>(std::min<int64_t>(relative, len));
}

// The text that join and toLocaleString append for an element.
enum class Piece { kAbsent, kNothing, kText, kStop };

// Appends the text of one element and tells Join what it found. An unset element (kAbsent) is kept
// apart from undefined or null (kNothing), because Join treats the separator after them
// differently. After kStop the text is incomplete and must be dropped.
Piece JoinPiece(QZObjectBase* o, uint32_t k, std::string* text, bool locale) {
  RValue v;
  if (!GetIndex(o, k, &v)) return Piece::kStop;
  const uint32_t kind = v.Kind();
  if (kind == VALUE_UNSET) return Piece::kAbsent;
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL) return Piece::kNothing;
  Piece piece = Piece::kText;
  RValue s;
  RValue_MarkEmpty(&s);
  if (!locale) {
    const int status = JS_ToString(&s, &v);
    if (status != kJSOk || JS_Unwinding()) {
      // The TypeError is raised only when the conversion failed without an exception of its own;
      // otherwise the one already under way would be replaced. The join separator, concat and the
      // iteration functions use the same test.
      if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError("Array.join : toString on element caused exception");
      piece = Piece::kStop;
    } else {
      *text += JS_Text(&s);
    }
  } else {
    RValue object;
    RValue_MarkEmpty(&object);
    // The element is turned into an object so that primitives, too, have somewhere to look up
    // toLocaleString. What that method returns is then converted to a string in turn.
    if (F_JS_ToObject(&object, &v) != kJSOk || !JS_IsObjectValue(&object)) {
      JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
      piece = Piece::kStop;
    } else {
      RValue f;
      RValue_MarkEmpty(&f);
      // When the property is not callable neither branch runs: no text is added, and the piece
      // still counts as text for the separators.
      if (JS_Get(object.obj, &f, "toLocaleString") == kJSThrown) {
        piece = Piece::kStop;
      } else if (JS_IsCallable(&f)) {
        RValue r;
        RValue_MarkEmpty(&r);
        if (JS_Call(object.obj, &r, f.obj, 0, nullptr) != kJSOk) {
          piece = Piece::kStop;
        } else if (JS_ToString(&s, &r) != kJSOk || JS_Unwinding()) {
          piece = Piece::kStop;
        } else {
          *text += JS_Text(&s);
        }
        RValue_Clear(&r);
      }
      if (f.Kind() != VALUE_UNSET) RValue_Clear(&f);
    }
  }
  RValue_Clear(&s);
  RValue_Clear(&v);
  return piece;
}

// The length is read once, before any element is converted, so a conversion that grows the object
// does not lengthen the loop. The text is gathered locally and result is written only at the end,
// so a stop leaves result untouched.
void Join(RValue* result, QZObjectBase* o, const std::string* separator, bool locale) {
  uint32_t len;
  if (!LengthOf(o, &len)) return;
  std::string text;
  bool previousAbsent = false;
  for (uint32_t k = 0; k < len; ++k) {
    // The separator goes in front of an element, except the first one and one that follows an
    // unset element. So 1, undefined, 2 joins to "1,,2", while 1, unset, 2 joins to "1,2".
    if (k > 0 && !previousAbsent && separator) text += *separator;
    const Piece piece = JoinPiece(o, k, &text, locale);
    if (piece == Piece::kStop) return;
    previousAbsent = piece == Piece::kAbsent;
  }
  JS_ResultText(result, text.c_str());
}

// The element store of this for sort and the iteration functions: that of an
// Array or Arguments object, else none (they work as on an empty Array).
QZObjectBase* WorkingStore(QZObjectBase* o) {
  return o && (o->scriptFlags & (kJSFlagArray | kJSFlagArguments)) ? JS_ElementStore(o) : nullptr;
}

}  // namespace

void JS_Array_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue made;
  RValue_MarkEmpty(&made);
  // Exactly one argument is read as a length, any other number of arguments as the elements:
  // Array(3) has length 3, while Array(3, 4) holds 3 and 4.
  if (argc == 1) {
    const uint32_t n = Arg_GetUInt32(args, 0);
    if (n > kJSArrayLengthLimit) {
      JS_ThrowRangeError("Invalid array length");
      return;
    }
    JS_NewArray(&made, static_cast<int32_t>(n));
  } else {
    JS_NewArray(&made, argc);
    QZObjectBase* store = JS_ElementStore(made.obj);
    for (int i = 0; i < argc; ++i) {
      RValue_Copy(&store->slots[i], &args[i]);
      store->slots[i].flags = kElementAttributes;
    }
  }
  JS_ResultTake(result, &made);
}

void JS_ArrayProto_Join(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  std::string separator = ",";
  if (argc > 0) {
    RValue s;
    RValue_MarkEmpty(&s);
    // The separator is converted before the length is read, so an exception from it ends the call
    // before the object is looked at.
    const int status = JS_ToString(&s, &args[0]);
    if (status != kJSOk || JS_Unwinding()) {
      if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError("Array.join : toString on seperator caused exception");
      return;
    }
    separator = JS_Text(&s);
    RValue_Clear(&s);
  }
  Join(result, This(self), &separator, false);
}

void JS_ArrayProto_ToLocaleString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  const std::string separator = ",";
  Join(result, This(self), &separator, true);
}

void JS_ArrayProto_Pop(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  QZObjectBase* o = This(self);
  uint32_t len;
  if (!LengthOf(o, &len)) return;
  if (len == 0) {
    JS_ResultUndefined(result);
    return;
  }
  // The value is read before the element is deleted and keeps its own reference, so it survives
  // the deletion. If the delete or the new length raises an exception, that reference has to be
  // released here.
  RValue last;
  if (!GetIndex(o, len - 1, &last)) return;
  if (!DeleteIndex(o, len - 1) || !SetLength(o, len - 1)) {
    RValue_Clear(&last);
    return;
  }
  // An absent last element reads as unset, which is a marker for holes and not a script value, so
  // it is replaced before it is returned. Shift does the same for its first element.
  if (last.Kind() == VALUE_UNSET) RValue_MarkEmpty(&last);
  JS_ResultTake(result, &last);
}

void JS_ArrayProto_Push(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  QZObjectBase* o = This(self);
  uint32_t len;
  if (!LengthOf(o, &len)) return;
  // Counted as a double because the sum can leave the unsigned 32-bit range: from length
  // 4294967295 one more element gives 4294967296, where a uint32_t would wrap to 0.
  double n = len;
  for (int i = 0; i < argc; ++i) {
    // Elements are written before the length. If one write raises an exception, the earlier ones
    // stay in place and the length is not updated by this function.
    if (!PutIndex(o, static_cast<uint64_t>(n), &args[i])) return;
    n += 1;
  }
  if (!SetLength(o, n)) return;
  JS_ResultReal(result, n);
}

void JS_ArrayProto_Reverse(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  QZObjectBase* o = This(self);
  uint32_t len;
  if (!LengthOf(o, &len)) return;
  // Swaps mirrored pairs and leaves a middle element alone: with length 5 the pairs are 0 and 4,
  // then 1 and 3.
  for (uint32_t lower = 0; lower < len / 2; ++lower) {
    const uint32_t upper = len - 1 - lower;
    // Presence is recorded for both ends before anything is written, since it decides whether an
    // end is stored or deleted. A hole thus moves to the mirrored index, and a pair of holes needs
    // no work.
    const bool lowerPresent = HasIndex(o, lower);
    const bool upperPresent = HasIndex(o, upper);
    RValue lowerValue, upperValue;
    RValue_MarkEmpty(&lowerValue);
    RValue_MarkEmpty(&upperValue);
    bool ok = (!lowerPresent || GetIndex(o, lower, &lowerValue)) && (!upperPresent || GetIndex(o, upper, &upperValue));
    if (ok && lowerPresent && upperPresent) {
      ok = PutIndex(o, lower, &upperValue) && PutIndex(o, upper, &lowerValue);
    } else if (ok && upperPresent) {
      ok = PutIndex(o, lower, &upperValue) && DeleteIndex(o, upper);
    } else if (ok && lowerPresent) {
      ok = DeleteIndex(o, lower) && PutIndex(o, upper, &lowerValue);
    }
    RValue_Clear(&lowerValue);
    RValue_Clear(&upperValue);
    if (!ok) return;
  }
  JS_ResultObject(result, o);
}

void JS_ArrayProto_Shift(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  QZObjectBase* o = This(self);
  uint32_t len;
  if (!LengthOf(o, &len)) return;
  if (len == 0) {
    // The length is written even for an empty object, so one that had no usable length has 0
    // afterwards.
    if (SetLength(o, 0)) JS_ResultUndefined(result);
    return;
  }
  RValue first;
  if (!GetIndex(o, 0, &first)) return;
  bool ok = true;
  // Goes upwards so that each element is read before its index is overwritten. With length 4 the
  // moves are 1 to 0, 2 to 1 and 3 to 2; then index 3 is deleted and the length becomes 3.
  for (uint32_t k = 1; k < len && ok; ++k) ok = MoveIndex(o, k, k - 1);
  ok = ok && DeleteIndex(o, len - 1) && SetLength(o, len - 1);
  if (!ok) {
    RValue_Clear(&first);
    return;
  }
  if (first.Kind() == VALUE_UNSET) RValue_MarkEmpty(&first);
  JS_ResultTake(result, &first);
}

void JS_ArrayProto_Slice(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  QZObjectBase* o = This(self);
  uint32_t len;
  if (!LengthOf(o, &len)) return;
  const uint32_t start = Position(argc, args, 0, 0, len);
  const uint32_t end = Position(argc, args, 1, len, len);
  RValue made;
  RValue_MarkEmpty(&made);
  JS_NewArray(&made, 0);
  uint32_t n = 0;
  // n advances together with k even when a hole is skipped, so elements keep their distance from
  // each other. With length 5, slice(1, -1) copies indices 1 to 3 to 0 to 2. A start at or after
  // the end gives an empty array.
  for (uint32_t k = start; k < end; ++k, ++n) {
    if (!HasIndex(o, k)) continue;
    RValue v;
    if (!GetIndex(o, k, &v)) return;
    v.flags = kJSAttributeMask;
    JS_DefineOwnProperty(made.obj, JSIndexName(n), &v, false);
    RValue_Clear(&v);
    if (JS_Unwinding()) return;
  }
  JS_ResultTake(result, &made);
}

void JS_ArrayProto_Splice(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  QZObjectBase* o = This(self);
  uint32_t len;
  if (!LengthOf(o, &len)) return;
  const uint32_t start = Position(argc, args, 0, 0, len);
  int64_t wanted = 0;
  if (argc >= 2 && args[1].Kind() != VALUE_UNDEFINED) wanted = Arg_GetInt32(args, 1);
  // Position keeps start at or below len, so len - start cannot wrap. With length 5 and start 3, a
  // count of 9 becomes 2 and a negative one 0. A missing or undefined count is 0 as well.
  const uint32_t deleted = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(wanted, 0), len - start));
  RValue made;
  RValue_MarkEmpty(&made);
  JS_NewArray(&made, 0);
  // The removed elements are copied out before anything moves, since the moves below overwrite
  // them. Holes among them are skipped but keep their index.
  for (uint32_t k = 0; k < deleted; ++k) {
    if (!HasIndex(o, start + k)) continue;
    RValue v;
    if (!GetIndex(o, start + k, &v)) return;
    v.flags = kJSAttributeMask;
    JS_DefineOwnProperty(made.obj, JSIndexName(k), &v, false);
    RValue_Clear(&v);
    if (JS_Unwinding()) return;
  }
  const uint32_t items = argc > 2 ? static_cast<uint32_t>(argc - 2) : 0;
  bool ok = true;
  if (items < deleted) {
    // Closing a gap goes upwards so that no element is overwritten before it is read. With length
    // 6, start 1, 3 deleted and 1 item, indices 4 and 5 move to 2 and 3; the next loop then
    // deletes 5 and 4.
    for (uint32_t k = start; k < len - deleted && ok; ++k) ok = MoveIndex(o, k + deleted, k + items);
    for (uint32_t k = len; k > len - deleted + items && ok; --k) ok = DeleteIndex(o, k - 1);
  } else if (items > deleted) {
    // Making room goes downwards for the same reason. With length 4, start 1, 1 deleted and 3
    // items, index 3 moves to 5 and then 2 to 4, leaving 1 to 3 for the items.
    for (uint32_t k = len - deleted; k > start && ok; --k) ok = MoveIndex(o, k + deleted - 1, k + items - 1);
  }
  for (uint32_t k = 0; k < items && ok; ++k) ok = PutIndex(o, static_cast<uint64_t>(start) + k, &args[k + 2]);
  // Computed as a double so that a result beyond 32 bits does not wrap. It runs even when as many
  // items are inserted as deleted, so the length is written in that case too.
  if (!ok || !SetLength(o, static_cast<double>(len) - deleted + items)) return;
  JS_ResultTake(result, &made);
}

void JS_ArrayProto_Concat(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue made;
  RValue_MarkEmpty(&made);
  JS_NewArray(&made, 0);
  // The pass with i = -1 stands for the this object, which puts it first and sends it through the
  // same code as the arguments.
  for (int i = -1; i < argc; ++i) {
    RValue item;
    if (i < 0) {
      JS_SetObjectOrNull(&item, This(self));
    } else {
      // A struct copy that borrows the argument's reference, so item is not cleared in this loop.
      item = args[i];
    }
    if (JS_IsObjectValue(&item) && std::strcmp(JS_ClassOf(item.obj), "Array") == 0) {
      QZObjectBase* store = JS_ElementStore(item.obj);
      for (int32_t k = 0; store && k < store->slotCount; ++k) {
        if (store->slots[k].Kind() == VALUE_UNSET) continue;
        if (!JS_ArrayAppend(made.obj, &store->slots[k])) return;
      }
      continue;
    }
    RValue text;
    RValue_MarkEmpty(&text);
    const int status = JS_ToString(&text, &item);
    if (status != kJSOk || JS_Unwinding()) {
      if (status == kJSFailed && !JS_Unwinding()) {
        JS_ThrowTypeError("Array.concat : toString on element caused exception");
      }
      return;
    }
    const bool appended = JS_ArrayAppend(made.obj, &text);
    RValue_Clear(&text);
    if (!appended) return;
  }
  JS_ResultTake(result, &made);
}

void JS_ArrayProto_Sort(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const bool withFunction = argc > 0 && args[0].Kind() != VALUE_UNDEFINED;
  // Checked before anything is copied, so a bad comparison function leaves the array untouched. An
  // undefined one counts as not given and selects the default comparison.
  if (withFunction && !JS_IsCallable(&args[0])) {
    JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
    return;
  }
  QZObjectBase* o = This(self);
  QZObjectBase* store = WorkingStore(o);
  const int32_t count = store ? store->slotCount : 0;
  // The sort works on a copy holding its own references, so a comparison
  // that changes the array (or empties it) cannot pull values from under it.
  // Holes go last and are never compared.
  std::vector<RValue> values;
  // Room for the full count keeps the vector from reallocating later. A reallocation would move
  // the values and leave nested arrays with an owner address that no longer exists.
  values.reserve(static_cast<size_t>(count));
  int32_t holes = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (store->slots[i].Kind() == VALUE_UNSET) {
      ++holes;
      continue;
    }
    // Copied in place (room is reserved): an array value's owner is its
    // slot of the copy.
    values.emplace_back();
    RValue_MarkEmpty(&values.back());
    RValue_Copy(&values.back(), &store->slots[i]);
  }
  const RValue function = withFunction ? args[0] : RValue{};
  int aborted = 0;
  if (!values.empty()) {
    // The comparisons run script code, which may collect: the copy may be
    // all that holds some of the values by then.
    const GcRootRange held(values.data(), values.size());
    // The upper bound is the index of the last value, not the count, which is why an empty copy is
    // kept out of this block.
    aborted = JS_QuickSort(values.data(), 0, static_cast<int64_t>(values.size()) - 1,
                           withFunction ? &function : nullptr,
                           withFunction ? JS_SortCompareWithFunction : JS_SortCompareDefault);
  }
  // The holes are put back behind the sorted values. Values and holes together equal the reserved
  // count, so these additions do not reallocate either.
  for (int32_t i = 0; i < holes; ++i) {
    RValue hole;
    JS_MarkUnset(&hole);
    values.push_back(hole);
  }
  // What still fits goes back into the store as it is now.
  QZObjectBase* now = WorkingStore(o);
  // The store is measured again because a comparison may have resized it. If 5 elements were
  // copied and 3 slots remain, only the first 3 values are written; slots beyond the copied values
  // are left alone.
  const int32_t fits = now ? std::min<int32_t>(now->slotCount, static_cast<int32_t>(values.size())) : 0;
  for (int32_t i = 0; i < fits; ++i) {
    RValue_Clear(&now->slots[i]);
    now->slots[i] = values[i];
    if (values[i].Kind() == VALUE_UNSET) JS_MarkUnset(&now->slots[i]);
    // An array the copy came to own is owned by its slot from now on.
    if (values[i].Kind() == VALUE_ARRAY && values[i].arr && values[i].arr->owner == &values[i]) {
      values[i].arr->owner = &now->slots[i];
    }
    // The slot has taken over the reference by struct assignment. Marking the copy empty keeps the
    // loop below from releasing it a second time.
    RValue_MarkEmpty(&values[i]);
  }
  // Releases the values that no longer fitted. The write-back and this cleanup come before the
  // abort check, so the array also receives the values, in whatever order they had reached, when a
  // comparison ended the sort.
  for (RValue& v : values) RValue_Clear(&v);
  if (aborted == kJSSortThrown || JS_Unwinding()) return;
  if (aborted == kJSSortNotConvertible) {
    JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    return;
  }
  JS_ResultObject(result, o);
}

namespace {

enum class Walk { kEvery, kSome, kForEach, kMap, kFilter, kReduce, kReduceRight };

const char* WalkName(Walk w) {
  switch (w) {
    case Walk::kEvery: return "every";
    case Walk::kSome: return "some";
    case Walk::kForEach: return "forEach";
    case Walk::kMap: return "map";
    case Walk::kFilter: return "filter";
    case Walk::kReduce: return "reduce";
    case Walk::kReduceRight: return "reduceRight";
  }
  return "";
}

// The value of slot i as the store is now: a new reference, or unset for a
// hole or a slot past the store's count.
RValue SlotNow(QZObjectBase* o, int64_t i) {
  RValue v;
  JS_MarkUnset(&v);
  QZObjectBase* store = WorkingStore(o);
  if (store && i >= 0 && i < store->slotCount && store->slots[i].Kind() != VALUE_UNSET) {
    RValue_Copy(&v, &store->slots[i]);
    // The attribute flags belong to the slot, so they are dropped before the value is passed to
    // callbacks or stored elsewhere.
    v.flags = 0;
  }
  return v;
}

// The iteration functions: count is taken before the first call; each step
// rereads the store, so a callback that changes the array is safe.
void IterateArray(RValue* result, CInstance* self, int argc, RValue* args, Walk walk) {
  const std::string name = WalkName(walk);
  if (argc < 1 || !JS_IsCallable(&args[0])) {
    JS_ThrowTypeError(("Could not call comparison function from Array.prototype." + name).c_str());
    return;
  }
  const bool reducing = walk == Walk::kReduce || walk == Walk::kReduceRight;
  QZObjectBase* o = This(self);
  // For the reduce forms the second argument is the initial value, so they have no this object.
  // For the others, a second argument that is not an object is ignored.
  QZObjectBase* thisArg = !reducing && argc >= 2 && JS_IsObjectValue(&args[1]) ? args[1].obj : nullptr;
  QZObjectBase* store = WorkingStore(o);
  const int64_t count = store ? store->slotCount : 0;
  const bool backward = walk == Walk::kReduceRight;

  RValue accumulated;
  RValue_MarkEmpty(&accumulated);
  int64_t i = backward ? count - 1 : 0;
  // These two lambdas let one loop serve both directions. With 3 elements the backward walk visits
  // 2, 1, 0; with none it starts at -1 and ends at once.
  auto inRange = [&](int64_t k) { return backward ? k >= 0 : k < count; };
  auto step = [&](int64_t k) { return backward ? k - 1 : k + 1; };
  if (reducing) {
    if (argc >= 2) {
      RValue_Copy(&accumulated, &args[1]);
      accumulated.flags = 0;
    } else {
      // The first present element starts the sum; with none there is no sum.
      bool started = false;
      // The step runs once more after the element is found, so the main loop starts behind it. For
      // hole, 5, 7 going forward, 5 is taken at index 1 and the calls begin at index 2.
      for (; inRange(i) && !started; i = step(i)) {
        RValue v = SlotNow(o, i);
        if (v.Kind() == VALUE_UNSET) continue;
        accumulated = v;
        started = true;
      }
      if (!started) {
        JS_ThrowTypeError("NoMessage");
        return;
      }
    }
  }
  RValue made;
  RValue_MarkEmpty(&made);
  if (walk == Walk::kMap || walk == Walk::kFilter) JS_NewArray(&made, 0);
  bool done = false;
  for (; inRange(i) && !done; i = step(i)) {
    RValue element = SlotNow(o, i);
    if (element.Kind() == VALUE_UNSET) {
      // map passes the unset value on for a hole so that the result keeps the same index layout.
      // The other walks just skip it, without calling the function.
      if (walk == Walk::kMap && !ArrayStore_SetElement(JS_ElementStore(made.obj), i, &element)) break;
      continue;
    }
    RValue callArgs[4];
    int n = 0;
    // The entries are struct copies that borrow the references of accumulated and element, so they
    // are not cleared after the call. The reduce forms pass 4 arguments with the accumulated value
    // first; the others pass 3.
    if (reducing) callArgs[n++] = accumulated;
    callArgs[n++] = element;
    callArgs[n++] = RealValue(static_cast<double>(i));
    JS_SetObjectOrNull(&callArgs[n++], o);
    RValue value;
    RValue_MarkEmpty(&value);
    const int status = JS_IsObjectValue(&args[0]) ? JS_Call(thisArg, &value, args[0].obj, n, callArgs) : kJSFailed;
    if (status != kJSOk) {
      RValue_Clear(&value);
      RValue_Clear(&element);
      RValue_Clear(&accumulated);
      RValue_Clear(&made);
      if (status == kJSFailed && !JS_Unwinding()) {
        JS_ThrowTypeError(("Type error occurred in function called by Array.prototype." + name).c_str());
      }
      return;
    }
    // done ends the loop early, and its meaning depends on the walk: a false answer for every, a
    // true one for some, and a failed store for map and filter.
    switch (walk) {
      case Walk::kEvery:
        if (!JS_ToBoolean(&value)) done = true;
        break;
      case Walk::kSome:
        if (JS_ToBoolean(&value)) done = true;
        break;
      case Walk::kForEach:
        break;
      case Walk::kMap:
        if (!ArrayStore_SetElement(JS_ElementStore(made.obj), i, &value)) done = true;
        break;
      case Walk::kFilter:
        // Elements are appended, so the result has no gaps: keeping the even ones of 1, 2, 3, 4
        // puts 2 at index 0 and 4 at index 1. map, in contrast, writes at the source index.
        if (JS_ToBoolean(&value) && !JS_ArrayAppend(made.obj, &element)) done = true;
        break;
      case Walk::kReduce:
      case Walk::kReduceRight:
        // The previous sum is released and the returned value taken over. value is then marked
        // empty so that the clear after the switch does not release the new sum.
        RValue_Clear(&accumulated);
        accumulated = value;
        RValue_MarkEmpty(&value);
        break;
    }
    RValue_Clear(&value);
    RValue_Clear(&element);
  }
  if (JS_Unwinding()) {
    RValue_Clear(&accumulated);
    return;
  }
  switch (walk) {
    case Walk::kEvery:
      // done means that some call answered false. With no elements it stays false, so every yields
      // true and some yields false for an empty array.
      JS_ResultBool(result, !done);
      break;
    case Walk::kSome:
      JS_ResultBool(result, done);
      break;
    case Walk::kForEach:
      JS_ResultUndefined(result);
      break;
    case Walk::kMap:
    case Walk::kFilter:
      JS_ResultTake(result, &made);
      break;
    case Walk::kReduce:
    case Walk::kReduceRight:
      JS_ResultTake(result, &accumulated);
      break;
  }
}

}  // namespace

void JS_ArrayProto_Every(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  IterateArray(result, self, argc, args, Walk::kEvery);
}
void JS_ArrayProto_Some(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  IterateArray(result, self, argc, args, Walk::kSome);
}
void JS_ArrayProto_ForEach(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  IterateArray(result, self, argc, args, Walk::kForEach);
}
void JS_ArrayProto_Map(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  IterateArray(result, self, argc, args, Walk::kMap);
}
void JS_ArrayProto_Filter(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  IterateArray(result, self, argc, args, Walk::kFilter);
}
void JS_ArrayProto_Reduce(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  IterateArray(result, self, argc, args, Walk::kReduce);
}
void JS_ArrayProto_ReduceRight(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  IterateArray(result, self, argc, args, Walk::kReduceRight);
}

// Step 4: Array.prototype and the Array constructor.
void JS_InitArray() {
  // Uses the Object prototype as parent, so g_jsPrototypes.object must be set before this step
  // runs.
  QZObjectBase* proto = JS_NewPrototypeObject("[[Array]]", g_jsPrototypes.object);
  g_jsPrototypes.array = proto;
  // The table is passed to JS_AddMethods as a template argument, which requires static storage; a
  // plain local array would not compile.
  static constexpr JSMethod kMethods[] = {
      {"toString", JS_ArrayProto_ToString, 0},
      {"toLocaleString", JS_ArrayProto_ToLocaleString, 0},
      {"concat", JS_ArrayProto_Concat, 1},
      {"join", JS_ArrayProto_Join, 0},
      {"pop", JS_ArrayProto_Pop, 0},
      {"push", JS_ArrayProto_Push, 1},
      {"reverse", JS_ArrayProto_Reverse, 0},
      {"shift", JS_ArrayProto_Shift, 0},
      {"slice", JS_ArrayProto_Slice, 2},
      {"sort", JS_ArrayProto_Sort, 1},
      {"splice", JS_ArrayProto_Splice, 2},
      {"unshift", JS_ArrayProto_Unshift, 1},
      {"indexOf", JS_ArrayProto_IndexOf, 1},
      {"lastIndexOf", JS_ArrayProto_LastIndexOf, 1},
      {"every", JS_ArrayProto_Every, 1},
      {"some", JS_ArrayProto_Some, 1},
      {"forEach", JS_ArrayProto_ForEach, 1},
      {"map", JS_ArrayProto_Map, 1},
      {"filter", JS_ArrayProto_Filter, 1},
      {"reduce", JS_ArrayProto_Reduce, 1},
      {"reduceRight", JS_ArrayProto_ReduceRight, 1},
  };
  JS_AddMethods<kMethods>(proto, kJSConfigurable | kJSWritable);
  QZObjectBase* constructor = JS_NewConstructor(JS_Array_Construct, JS_Array_Construct, 0);
  static constexpr JSMethod kFunctions[] = {{"isArray", JS_Array_IsArray, 0}};
  // isArray is added to the constructor and not to the prototype, so it is reached as
  // Array.isArray. It gets no attributes, while the prototype methods above are configurable and
  // writable.
  JS_AddMethods<kFunctions>(constructor, 0);
  JS_LinkConstructor("Array", constructor, proto, 0, 0);
}
