// Object.prototype, the Object constructor with the Object.* functions, and
// Function.prototype with the Function constructor (steps 1 and 3 of the
// built-ins).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime_error.h"

#include "script/js_functions.h"
#include "script/js_internal.h"

namespace {

// Provides the native handlers behind the script's object and function built-ins, and the two init
// routines that hang them on their prototypes and constructors. Prototype methods work on self,
// reached through this cast, while the Object.* functions work on a checked first argument. A
// handler that fails raises a script error and returns early, so a caller has to look at the
// unwinding state before it trusts result. Property names are gathered by OwnNames before anything
// is changed, and changes to the properties go through JS_DefineOwnProperty. JS_InitFunction comes
// before JS_InitObject, which then gives the earlier Function.prototype its link to
// Object.prototype.
QZObjectBase* JsObjectThis(CInstance* self) { return reinterpret_cast<QZObjectBase*>(self); }

// Clears the slot before the plain field writes, since overwriting the fields directly would lose
// track of whatever value it held.
void JsObjectSetReal(RValue* out, double d) {
  RValue_Clear(out);
  out->v64 = 0;
  out->real = d;
  out->flags = 0;
  out->kind = VALUE_REAL;
}

}  // namespace

void JS_ObjectProto_ValueOf(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  RValue_Clear(result);
  JS_SetObjectOrNull(result, JsObjectThis(self));
}

void JS_ObjectProto_ToString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  const char* cls = JsObjectThis(self) ? JS_ClassOf(JsObjectThis(self)) : "";
  // The 10 extra bytes are 8 for "[object ", 1 for "]" and 1 for the terminator. For the class
  // "Array" that makes 15, which is exactly the 14 characters of "[object Array]" plus the
  // terminator.
  const size_t n = std::strlen(cls) + 10;
  char* text = new char[n];
  std::snprintf(text, n, "%s%s%s", "[object ", cls, "]");
  RValue_Clear(result);
  JS_MakeString(result, text);
  delete[] text;
}

// Converts the first argument to a property name and looks at the object's own properties only. A
// missing argument is treated as undefined, so its text becomes the name looked up.
void JS_ObjectProto_HasOwnProperty(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue name;
  RValue_MarkEmpty(&name);
  RValue undefinedValue;
  RValue_MarkEmpty(&undefinedValue);
  JS_ToString(&name, argc > 0 ? &args[0] : &undefinedValue);
  RValue own;
  JS_GetOwnProperty(JsObjectThis(self), &own, JS_Text(&name));
  // Only an unset result means absence; the value itself plays no part, so a property holding 0 or
  // false is still present.
  const bool present = own.Kind() != VALUE_UNSET;
  RValue_Clear(&name);
  RValue_Clear(result);
  result->v64 = 0;
  result->real = present ? 1.0 : 0.0;
  result->flags = 0;
  result->kind = VALUE_BOOL;
}

// Finds the property as HasOwnProperty does, then also asks for its enumerable bit. The answer is
// written as the number 1.0 or 0.0, not as a bool.
void JS_ObjectProto_PropertyIsEnumerable(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  RValue name;
  RValue_MarkEmpty(&name);
  RValue undefinedValue;
  RValue_MarkEmpty(&undefinedValue);
  JS_ToString(&name, argc > 0 ? &args[0] : &undefinedValue);
  RValue own;
  JS_GetOwnProperty(JsObjectThis(self), &own, JS_Text(&name));
  RValue_Clear(&name);
  const uint32_t k = own.Kind();
  JsObjectSetReal(result, k != VALUE_UNSET && k != VALUE_UNDEFINED && (own.flags & kJSEnumerable) ? 1.0 : 0.0);
}

// Walks the prototype chain of the argument looking for self. The walk starts at the argument's
// prototype and not at the argument, so an object does not count as its own prototype. A missing
// or non-object argument gives 0.0 without an error.
void JS_ObjectProto_IsPrototypeOf(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  bool found = false;
  if (argc > 0 && args[0].kind == VALUE_OBJECT && args[0].obj) {
    int guard = 0;
    // The guard ends the walk after 100000 links, so a chain that loops back on itself gives "not
    // found" instead of hanging.
    for (QZObjectBase* o = JS_PrototypeOf(args[0].obj); o && guard < 100000; o = JS_PrototypeOf(o), ++guard) {
      if (o == JsObjectThis(self)) {
        found = true;
        break;
      }
    }
  }
  JsObjectSetReal(result, found ? 1.0 : 0.0);
}

// --- Object.prototype.toLocaleString and the Object constructor ---

namespace {

// Despite the name, the result is a bool in both cases; undefined is not written here.
void SetUndefinedOrBool(RValue* out, bool b) {
  RValue_Clear(out);
  out->real = b ? 1.0 : 0.0;
  out->kind = VALUE_BOOL;
}

// "O is an object": at least one argument and a first argument of the object
// kind; otherwise a TypeError "NoMessage" is thrown and null returned.
QZObjectBase* ObjectArgument(int argc, RValue* args) {
  if (argc >= 1 && args[0].Kind() == VALUE_OBJECT && args[0].obj) return args[0].obj;
  // The null returned next tells the handler to leave at once, with result not yet written.
  JS_ThrowTypeError("NoMessage");
  return nullptr;
}

// A property name argument by ToString: false when the handler is to stop.
bool NameArgument(int argc, RValue* args, int index, RValue* name) {
  // Gives the slot a valid value first, so that the failure path below can clear it whatever the
  // conversion did.
  RValue_MarkEmpty(name);
  const RValue arg = JS_Arg(argc, args, index);
  const int status = JS_ToString(name, &arg);
  // The conversion can run script code, so a good status is not enough: an error may be pending as
  // well.
  if (status == kJSOk && !JS_Unwinding()) return true;
  RValue_Clear(name);
  // Raised only when nothing is pending yet, so that an error thrown by the script's own
  // conversion code is not replaced by this one.
  if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError("Could not convert property name to a string");
  return false;
}

// The own property names of an object (internal ones never), in iteration
// order; mask 1 keeps only the enumerable ones.
std::vector<std::string> OwnNames(QZObjectBase* o, uint32_t mask) {
  // The names are copied into strings, which lets callers redefine properties or run getters while
  // they go through the list, without a live iterator on the object.
  std::vector<std::string> names;
  JSPropertyIterator it;
  JS_PropertyIterator_Init(&it, o, mask);
  RValue key, value;
  while (JS_PropertyIterator_Next(&it, &key, &value)) {
    names.emplace_back(JS_Text(&key));
    RValue_Clear(&key);
    RValue_Clear(&value);
  }
  JS_PropertyIterator_Release(&it);
  return names;
}

// Builds the array that getOwnPropertyNames and keys return. The two differ only in the mask: 0
// takes every own name, 1 only the enumerable ones.
void NamesArray(RValue* result, QZObjectBase* o, uint32_t mask) {
  const std::vector<std::string> names = OwnNames(o, mask);
  RValue made;
  RValue_MarkEmpty(&made);
  // The array is made at its final length, which is what allows the loop to write straight into
  // the element slots by index.
  JS_NewArray(&made, static_cast<int32_t>(names.size()));
  QZObjectBase* store = JS_ElementStore(made.obj);
  for (size_t i = 0; i < names.size(); ++i) {
    JS_MakeString(&store->slots[i], names[i].c_str());
    // Gives the element all the attribute bits, as an ordinary array element would have after
    // assignment.
    store->slots[i].flags = kJSAttributeMask;
  }
  JS_ResultTake(result, &made);
}

// defineProperties' work on O; false when a TypeError was thrown.
bool DefineProperties(QZObjectBase* o, const RValue* properties) {
  RValue source;
  RValue_MarkEmpty(&source);
  if (JS_ToObjectNoWrap(&source, properties) != 0 || !JS_IsObjectValue(&source)) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  struct Pair {
    std::string name;
    RValue descriptor;
  };
  // The work takes two passes: first every descriptor is read and converted into this list, then
  // they are applied. A malformed descriptor is therefore found before O has been touched. A
  // refusal in the second pass is different: the properties defined before it stay defined.
  std::vector<Pair> list;
  // The descriptors are not released by the list's own destructor, so each way out after this
  // point has to run this.
  auto clear = [&list]() {
    for (Pair& p : list) RValue_Clear(&p.descriptor);
    list.clear();
  };
  // Mask 1: only enumerable own properties of the source describe something.
  for (const std::string& name : OwnNames(source.obj, 1)) {
    RValue value;
    RValue_MarkEmpty(&value);
    // JS_Get may run a getter. If that throws, its error is already pending and no other is
    // raised.
    if (JS_Get(source.obj, &value, name.c_str()) == kJSThrown) {
      clear();
      return false;
    }
    // A getter run for an earlier name can have deleted this one since the names were collected.
    if (value.Kind() == VALUE_UNSET) continue;
    RValue descriptor;
    RValue_MarkEmpty(&descriptor);
    const int converted = JS_ToPropertyDescriptor(&descriptor, &value);
    RValue_Clear(&value);
    if (converted != kJSOk) {
      clear();
      JS_ThrowTypeError("NoMessage");
      return false;
    }
    // The list now holds the descriptor's value, so the local copy must not be cleared here.
    list.push_back({name, descriptor});
  }
  bool ok = true;
  for (Pair& p : list) {
    if (!ok) break;
    const int done = JS_DefineOwnProperty(o, p.name.c_str(), &p.descriptor, true);
    // Anything but 1 is a refusal. JS_DefineOwnProperty raises the TypeError itself when it gets
    // 2, hence the check before raising another.
    if (done != 1 || JS_Unwinding()) {
      if (!JS_Unwinding()) JS_ThrowTypeError("NoMessage");
      ok = false;
    }
  }
  clear();
  return ok;
}

// seal and freeze: every own property loses the bits, then O is closed.
void Close(RValue* result, int argc, RValue* args, uint32_t clearBits) {
  QZObjectBase* o = ObjectArgument(argc, args);
  if (!o) return;
  // Mask 0 brings in the non-enumerable properties too; sealing must not pass them over.
  for (const std::string& name : OwnNames(o, 0)) {
    RValue own;
    // The raw read fetches an accessor as it is, without running its getter, so that it can be
    // stored back as an accessor.
    JS_OwnRaw(o, &own, name.c_str());
    if (own.Kind() == VALUE_UNSET) continue;
    RValue changed = own;
    // Keeping only the attribute bits also means no "absent" marker is set, so the define step
    // takes each attribute as given. A property with all three bits keeps enumerable and writable
    // under seal, and only enumerable under freeze.
    changed.flags = own.flags & kJSAttributeMask & ~clearBits;
    const int done = JS_DefineOwnProperty(o, name.c_str(), &changed, true);
    if (done != 1 || JS_Unwinding()) {
      if (!JS_Unwinding()) JS_ThrowTypeError("NoMessage");
      return;
    }
  }
  // This has to follow the loop. JS_Object_DefineOwnProperty treats a property that holds
  // undefined as a new one, and refuses new ones once the object is not extensible. A failure in
  // the loop returns before this, leaving the object extensible as it was.
  JS_SetNameBool(o, kNameExtensible, false, 0);
  JS_ResultObject(result, o);
}

// isSealed and isFrozen: false when an own property keeps a bit it must not.
bool OwnPropertiesClosed(QZObjectBase* o, bool frozen) {
  for (const std::string& name : OwnNames(o, 0)) {
    RValue own;
    JS_OwnRaw(o, &own, name.c_str());
    if (own.Kind() == VALUE_UNSET) continue;
    if (own.flags & kJSConfigurable) return false;
    // Accessors are exempt: writable has a meaning only for data properties.
    if (frozen && JS_IsDataValue(&own) && (own.flags & kJSWritable)) return false;
  }
  // With no own properties the answer rests on this alone, so an empty object counts as sealed and
  // frozen as soon as it is not extensible.
  return !JS_IsExtensible(o);
}

// The this value of apply and call: the object, else its ToObject, else the
// global scope object.
QZObjectBase* ThisFor(int argc, RValue* args, RValue* converted) {
  RValue_MarkEmpty(converted);
  if (argc < 1) return g_jsGlobalScope;
  const RValue& thisArg = args[0];
  if (JS_IsObjectValue(&thisArg)) return thisArg.obj;
  const uint32_t kind = thisArg.Kind();
  // The object kind gets this far only when JS_IsObjectValue has refused the value.
  if (kind == VALUE_UNSET || kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_OBJECT) {
    return g_jsGlobalScope;
  }
  // A primitive is wrapped, and the wrapper is held by the caller's converted value, which
  // therefore has to live until the call is over.
  if (F_JS_ToObject(converted, &thisArg) == kJSOk && JS_IsObjectValue(converted)) return converted->obj;
  return g_jsGlobalScope;
}

}  // namespace

void JS_ObjectProto_ToLocaleString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  QZObjectBase* o = JsObjectThis(self);
  RValue f;
  // Looks toString up by name instead of using the handler above, so a script's own toString on
  // the object is the one that runs.
  JS_LookupRaw(o, &f, "toString");
  if (!JS_IsCallable(&f)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  if (JS_IsObjectValue(&f)) JS_Call(o, result, f.obj, 0, nullptr);
}

// Object(x) called without new: converts x to an object. No argument, undefined or null gives a
// new empty object instead.
void JS_Object_Call(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc >= 1 && args[0].Kind() != VALUE_UNDEFINED && args[0].Kind() != VALUE_NULL) {
    RValue converted;
    RValue_MarkEmpty(&converted);
    if (JS_ToObjectForCall(&converted, &args[0], argc) != 0) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
    JS_ResultTake(result, &converted);
    return;
  }
  JS_ResultObject(result, JS_NewPlainObject());
}

// new Object(x): primitives are converted, an object is handed back as itself and not copied, and
// the remaining kinds, undefined and null among them, give a new empty object.
void JS_Object_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc >= 1) {
    switch (args[0].Kind()) {
      case VALUE_REAL:
      case VALUE_STRING:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL: {
        RValue converted;
        RValue_MarkEmpty(&converted);
        if (F_JS_ToObject(&converted, &args[0]) != kJSOk) {
          JS_ThrowTypeError("Could not convert argument to new Object");
          return;
        }
        JS_ResultTake(result, &converted);
        return;
      }
      case VALUE_OBJECT:
        if (args[0].obj) {
          JS_ResultObject(result, args[0].obj);
          return;
        }
        break;
      default:
        break;
    }
  }
  JS_ResultObject(result, JS_NewPlainObject());
}

void JS_Object_GetPrototypeOf(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  QZObjectBase* o = ObjectArgument(argc, args);
  if (!o) return;
  // Cleared before the lookup, so an object without a prototype entry does not leave an old value
  // in result.
  RValue_Clear(result);
  if (const VariableNode* node = JS_FindName(o, kNamePrototype)) {
    RValue_Copy(result, &node->value);
    // The flags are the attributes of the internal property and have no place on a returned value.
    result->flags = 0;
  }
}

void JS_Object_GetOwnPropertyDescriptor(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  QZObjectBase* o = ObjectArgument(argc, args);
  if (!o) return;
  RValue name;
  if (!NameArgument(argc, args, 1, &name)) return;
  RValue own;
  JS_OwnRaw(o, &own, JS_Text(&name));
  RValue_Clear(&name);
  RValue made;
  RValue_MarkEmpty(&made);
  // For a property that does not exist this yields an empty value and not a descriptor object, so
  // the script can tell the two apart.
  JS_FromPropertyDescriptor(&made, &own);
  JS_ResultTake(result, &made);
}

void JS_Object_GetOwnPropertyNames(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (QZObjectBase* o = ObjectArgument(argc, args)) NamesArray(result, o, 0);
}

void JS_Object_Keys(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (QZObjectBase* o = ObjectArgument(argc, args)) NamesArray(result, o, 1);
}

void JS_Object_Create(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const bool isObject = argc >= 1 && args[0].Kind() == VALUE_OBJECT && args[0].obj;
  // Null is allowed on purpose as a prototype; a missing argument or another primitive is not.
  if (!isObject && !(argc >= 1 && args[0].Kind() == VALUE_NULL)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  QZObjectBase* made = JS_NewPlainObject();
  // When isObject is false the argument was null, as the check above has ruled out the rest. The
  // object then has no prototype and inherits nothing, not even toString.
  JS_SetNameObject(made, kNamePrototype, isObject ? args[0].obj : nullptr, 0);
  // An undefined second argument describes nothing.
  if (argc >= 2 && args[1].Kind() != VALUE_UNDEFINED && !DefineProperties(made, &args[1])) return;
  JS_ResultObject(result, made);
}

void JS_Object_DefineProperty(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  QZObjectBase* o = ObjectArgument(argc, args);
  if (!o) return;
  RValue name;
  // The name is converted before the descriptor is read; both can run script code, so the order
  // can be seen from a script.
  if (!NameArgument(argc, args, 1, &name)) return;
  RValue descriptor;
  RValue_MarkEmpty(&descriptor);
  const RValue attributes = JS_Arg(argc, args, 2);
  if (JS_ToPropertyDescriptor(&descriptor, &attributes) != kJSOk) {
    RValue_Clear(&name);
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // The flag asks for an error on refusal, so a script sees a TypeError where a quiet caller would
  // get 0.
  const int done = JS_DefineOwnProperty(o, JS_Text(&name), &descriptor, true);
  RValue_Clear(&name);
  RValue_Clear(&descriptor);
  if (done != 1 || JS_Unwinding()) {
    if (!JS_Unwinding()) JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_ResultObject(result, o);
}

void JS_Object_DefineProperties(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  QZObjectBase* o = ObjectArgument(argc, args);
  if (!o) return;
  const RValue properties = JS_Arg(argc, args, 1);
  if (DefineProperties(o, &properties)) JS_ResultObject(result, o);
}

void JS_Object_Seal(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Close(result, argc, args, kJSConfigurable);
}

void JS_Object_Freeze(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  Close(result, argc, args, kJSConfigurable | kJSWritable);
}

// Stops only the adding of new properties. The existing ones can still be changed or deleted,
// which is where seal and freeze go further.
void JS_Object_PreventExtensions(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  QZObjectBase* o = ObjectArgument(argc, args);
  if (!o) return;
  JS_SetNameBool(o, kNameExtensible, false, 0);
  JS_ResultObject(result, o);
}

void JS_Object_IsSealed(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (QZObjectBase* o = ObjectArgument(argc, args)) SetUndefinedOrBool(result, OwnPropertiesClosed(o, false));
}

void JS_Object_IsFrozen(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (QZObjectBase* o = ObjectArgument(argc, args)) SetUndefinedOrBool(result, OwnPropertiesClosed(o, true));
}

void JS_Object_IsExtensible(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  QZObjectBase* o = ObjectArgument(argc, args);
  if (!o) return;
  const VariableNode* node = JS_FindName(o, kNameExtensible);
  if (!node) {
    // The init code sets this entry on the prototypes it builds, so a missing one is reported as
    // an internal failure and not as a script error.
    Runtime_Error("Object is missing [[Extensible]] this should not happen");
    return;
  }
  const RValue& v = node->value;
  SetUndefinedOrBool(result, (v.Kind() == VALUE_REAL || v.Kind() == VALUE_BOOL) && v.real > 0.5);
}

// --- Function.prototype ---

void JS_FunctionProto_ToString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  if (!JsObjectThis(self) || std::strcmp(JS_ClassOf(JsObjectThis(self)), "Function") != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  // The same text is returned for whatever function is asked; its source is not shown.
  JS_ResultText(result, "function () {}");
}

// Calls self with the first argument as this and the elements of the second as arguments. The list
// need not be an array: it is read through its length and index properties, so any object with
// those will do.
void JS_FunctionProto_Apply(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  QZObjectBase* f = JsObjectThis(self);
  if (!f || !JS_HasCallProperty(f)) {
    JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
    return;
  }
  RValue converted;
  QZObjectBase* thisObject = ThisFor(argc, args, &converted);
  const RValue argArray = JS_Arg(argc, args, 1);
  const uint32_t kind = argArray.Kind();
  // No list at all is valid and calls the function with no arguments.
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET) {
    JS_Call(thisObject, result, f, 0, nullptr);
    return;
  }
  if (!JS_IsObjectValue(&argArray)) {
    JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    return;
  }
  QZObjectBase* list = argArray.obj;
  RValue length;
  RValue_MarkEmpty(&length);
  // length may be a getter; if it throws, the function is not called.
  if (JS_Get(list, &length, "length") == kJSThrown) return;
  RValue number;
  RValue_MarkEmpty(&number);
  const int status = JS_ToNumber(&number, &length);
  RValue_Clear(&length);
  if (status == kJSThrown || JS_Unwinding()) return;
  // Fractions are cut off, so 2.9 passes 2 arguments. A length such as NaN stays NaN here, and the
  // negated test below catches it, where n < 1 would not.
  const double n = status == kJSOk ? std::trunc(number.real) : 0.0;
  // A length that is no number, or below 1, passes no arguments.
  if (!(n >= 1)) {
    JS_Call(thisObject, result, f, 0, nullptr);
    return;
  }
  // Checked before the cast and the allocation, as the length comes from the script and may exceed
  // what an int32_t can hold.
  if (n > kJSArrayLengthLimit) {
    JS_ThrowRangeError("Invalid array length");
    return;
  }
  const auto count = static_cast<int32_t>(n);
  std::vector<RValue> block(static_cast<size_t>(count));
  for (RValue& v : block) RValue_MarkEmpty(&v);
  // A getter of the list, or the call, runs script code, which may collect:
  // the block may be all that holds the values read so far.
  const GcRootRange held(block.data(), block.size());
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i) {
    if (JS_Get(list, &block[i], JSIndexName(static_cast<uint64_t>(i))) == kJSThrown) ok = false;
    // A hole in the list is passed as undefined, keeping the later arguments in their places.
    if (block[i].Kind() == VALUE_UNSET) RValue_MarkEmpty(&block[i]);
  }
  // Skipped when reading an element threw; the cleanup below runs either way.
  if (ok) JS_Call(thisObject, result, f, count, block.data());
  for (RValue& v : block) RValue_Clear(&v);
}

void JS_FunctionProto_CallMethod(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  QZObjectBase* f = JsObjectThis(self);
  if (!f || !JS_HasCallProperty(f)) {
    JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
    return;
  }
  RValue converted;
  QZObjectBase* thisObject = ThisFor(argc, args, &converted);
  // The first argument is this, so the rest move down by one: f.call(o, 1, 2) has argc 3 and
  // passes 2 arguments, starting at args + 1.
  JS_Call(thisObject, result, f, argc >= 2 ? argc - 1 : 0, argc >= 2 ? args + 1 : nullptr);
}

void JS_Function_Nothing(RValue*, CInstance*, CInstance*, int, RValue*) {}

// --- steps 1 and 3 of the built-ins ---

void JS_InitFunction() {
  // Object.prototype does not exist yet at this step; JS_InitObject sets the prototype link of
  // this object later.
  QZObjectBase* proto = JS_NewPlainObject();
  JS_SetClass(proto, "[[Function]]");
  JS_SetNameBool(proto, kNameExtensible, true, 0);
  // This entry is what makes the prototype itself something that can be called.
  JS_SetNamePointer(proto, kNameCallCpp, reinterpret_cast<const void*>(&JS_FunctionProto_Call));
  JS_AddReal(proto, "length", 0, 0);
  g_jsPrototypes.function = proto;
  static constexpr JSMethod kMethods[] = {
      {"toString", JS_FunctionProto_ToString, 0},
      {"apply", JS_FunctionProto_Apply, 1},
      {"call", JS_FunctionProto_CallMethod, 1},
      {"bind", JS_Unimplemented, 0},
  };
  JS_AddMethods<kMethods>(proto, kJSConfigurable | kJSWritable);
  QZObjectBase* constructor = JS_NewConstructor(JS_Function_Nothing, JS_Function_Nothing, 0);
  JS_LinkConstructor("Function", constructor, proto, 0, kJSConfigurable | kJSWritable);
}

void JS_InitObject() {
  QZObjectBase* proto = JS_AllocObject();
  RValue null;
  JS_SetNull(&null);
  // The null prototype marks the end of the chain, where walks such as isPrototypeOf stop.
  JS_SetName(proto, kNamePrototype, &null, kJSConfigurable | kJSWritable);
  JS_SetClass(proto, "Object");
  JS_SetNameBool(proto, kNameExtensible, true, 0);
  // Objects reach these three handlers through the chain: JS_Delete, for one, climbs the
  // prototypes until it finds a delete entry, and ends here if nothing nearer supplies one.
  JS_SetNamePointer(proto, kNameGetOwnProperty, reinterpret_cast<const void*>(&JS_Object_GetOwnProperty));
  JS_SetNamePointer(proto, kNameDefineOwnProperty, reinterpret_cast<const void*>(&JS_Object_DefineOwnProperty));
  JS_SetNamePointer(proto, kNameDelete, reinterpret_cast<const void*>(&JS_Object_Delete));
  g_jsPrototypes.object = proto;
  static constexpr JSMethod kMethods[] = {
      {"toString", JS_ObjectProto_ToString, 0},
      {"valueOf", JS_ObjectProto_ValueOf, 0},
      {"hasOwnProperty", JS_ObjectProto_HasOwnProperty, 0},
      {"isPrototypeOf", JS_ObjectProto_IsPrototypeOf, 0},
      {"propertyIsEnumerable", JS_ObjectProto_PropertyIsEnumerable, 0},
      {"toLocaleString", JS_ObjectProto_ToLocaleString, 0},
  };
  // The enumerable bit is left out, so the built-in methods do not turn up in for-in loops or
  // Object.keys.
  JS_AddMethods<kMethods>(proto, kJSConfigurable | kJSWritable);
  // The objects made before Object.prototype existed.
  for (QZObjectBase* o : {g_jsPrototypes.function, g_jsGlobalObject, g_jsTwObject}) {
    // Entries that have not been created are null and are passed over.
    if (o) JS_SetNameObject(o, kNamePrototype, proto, 0);
  }

  QZObjectBase* constructor = JS_NewConstructor(JS_Object_Call, JS_Object_Construct, 1);
  JS_LinkConstructor("Object", constructor, proto, kJSConfigurable | kJSWritable, kJSConfigurable | kJSWritable);
  static constexpr JSMethod kFunctions[] = {
      {"getPrototypeOf", JS_Object_GetPrototypeOf, 1},
      {"getOwnPropertyDescriptor", JS_Object_GetOwnPropertyDescriptor, 2},
      {"getOwnPropertyNames", JS_Object_GetOwnPropertyNames, 1},
      {"create", JS_Object_Create, 2},
      {"defineProperty", JS_Object_DefineProperty, 3},
      {"defineProperties", JS_Object_DefineProperties, 2},
      {"seal", JS_Object_Seal, 1},
      {"freeze", JS_Object_Freeze, 1},
      {"preventExtensions", JS_Object_PreventExtensions, 1},
      {"isSealed", JS_Object_IsSealed, 1},
      {"isFrozen", JS_Object_IsFrozen, 1},
      {"isExtensible", JS_Object_IsExtensible, 1},
      {"keys", JS_Object_Keys, 1},
  };
  JS_AddMethods<kFunctions>(constructor, kJSConfigurable | kJSWritable);
}
