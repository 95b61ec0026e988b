// Function objects: calls of game scripts, built-in handlers and built-in
// variable accessors, as functions, getters, setters and constructors; the
// Arguments object of a call; instanceof.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/function_table.h"
#include "core/runtime_error.h"
#include "core/section_marks.h"
#include "core/watch_guard.h"
#include "script/js_internal.h"
#include "vm/code_record.h"
#include "vm/script.h"
#include "vm/variables.h"
#include "vm/vm.h"
#include "vm/vm_exec.h"

namespace {

// Locals captured by a function object outlive their call; the collector
// frees them.
constexpr uint32_t kJSFlagCaptured = 32;

// Relabels the pointer without looking at the object's kind, so the result may stand for a plain
// script object. Where instance fields are going to be reached, InstanceOnly is the one to use.
CInstance* AsSelf(QZObjectBase* o) { return reinterpret_cast<CInstance*>(o); }

// Built-in variable accessors reach instance fields: only an instance is
// handed to them.
CInstance* InstanceOnly(QZObjectBase* o) {
  return o && o->kindFlag == kObjectKindInstance ? reinterpret_cast<CInstance*>(o) : nullptr;
}

// Handlers return nothing, so an exception in flight is the one sign that a call went wrong. Read
// it after the call and before anything else can run script.
int Status() { return JS_Unwinding() ? kJSThrown : kJSOk; }

// The clear comes first because RValue_MarkEmpty is also used on fresh, unfilled values: marking a
// live one first would lose what it held.
void SetUndefined(RValue* v) {
  RValue_Clear(v);
  RValue_MarkEmpty(v);
}

// Runs the script to its end before returning, with locals and an Arguments object made for this
// call alone. A script without code words runs nothing and leaves result as it was. result may be
// null when the caller wants no value.
int ScriptCall(QZObjectBase* function, CScript* script, QZObjectBase* thisObject, RValue* result, int argc,
               const RValue* args) {
  CCode* code = script ? script->GetCode() : nullptr;
  if (!code || !code->code || !code->code->words) return Status();
  // Takes the largest of the three: with g_vmMostLocals at 4 and a localCount of 7 the block has 7
  // slots, and with both at 0 it still has 1.
  const int count = std::max({g_vmMostLocals, static_cast<int>(code->localCount), 1});
  QZObjectBase* locals = Locals_Create(count);
  // The scope was stored by JS_MakeScriptFunction: the locals of the code that made the function.
  // Linking them here is what lets the script reach variables of the functions around it.
  if (const VariableNode* scope = JS_FindName(function, kNameScope); scope && JS_IsObjectValue(&scope->value)) {
    locals->scopeLink = scope->value.obj;
  }
  RValue arguments;
  RValue_MarkEmpty(&arguments);
  JS_CreateArgumentsObject(&arguments, function, argc, args, false);
  // The machine gets copies, stripped of their flags, so that the caller's args stay untouched. A
  // zero or negative argc gives an empty vector, and the machine is then passed null.
  std::vector<RValue> copies(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) {
    RValue_MarkEmpty(&copies[i]);
    RValue_Copy(&copies[i], &args[i]);
    copies[i].flags = 0;
  }
  // Read once, so that the begin and the end stay paired even if the flag changes while the script
  // runs.
  const bool profiled = ProfilingFlag;
  if (profiled) Profiler_Begin(kJSProfileCategory, code->codeIndex);
  RValue value;
  RValue_MarkEmpty(&value);
  VM_Execute(code, AsSelf(thisObject), AsSelf(thisObject), &value, locals, argc, copies.empty() ? nullptr : copies.data(), 0,
             arguments.obj);
  if (profiled) Profiler_End();
  // Tested after the run, since JS_MakeScriptFunction sets the flag while the script is running.
  // Freeing captured locals would leave a function object whose scope points at dead memory.
  if (!(locals->scriptFlags & kJSFlagCaptured)) QZObjectBase::Free(locals);
  if (result) {
    // The old result is released, then the value is moved in bit by bit. The caller owns it from
    // here, so value must not be cleared as well.
    RValue_Clear(result);
    *result = value;
  } else {
    RValue_Clear(&value);
  }
  // An exception does not cut the cleanup above short; it is only reported here.
  return Status();
}

// Calls a function object's entry with these arguments; the result is
// released first.
int CallEntry(QZObjectBase* function, QZObjectBase* thisObject, RValue* result, int argc, RValue* args) {
  // A watch calls no function object: a game's script, or a built-in that a
  // game handed out as a method or getter.
  if (WatchGuard_Active()) {
    // The refusal comes before the entry is looked up, so scripts and C++ handlers are stopped
    // alike. The caller sees an undefined result and no exception of this call's making.
    WatchGuard_Refuse();
    if (result) SetUndefined(result);
    return Status();
  }
  bool isScript = false;
  void* script = JS_NamePointer(function, kNameCallScript, &isScript);
  // The script entry wins over a C++ one. ScriptCall copes with a null script itself.
  if (isScript) return ScriptCall(function, static_cast<CScript*>(script), thisObject, result, argc, args);
  if (void* cpp = JS_NamePointer(function, kNameCallCpp)) {
    // A handler that writes nothing thus yields undefined. Unlike the script path, this one uses
    // result without a null test, so the caller has to supply one.
    SetUndefined(result);
    CInstance* self = AsSelf(thisObject);
    // Such a function needs an instance to work on: when the this object is not one, the instance
    // of the running code takes its place.
    if (function->scriptFlags & kJSFlagRuntimeFunction) self = JS_RuntimeFunctionSelf(thisObject);
    reinterpret_cast<TRoutine>(cpp)(result, self, self, argc, args);
  }
  return Status();
}

}  // namespace

// Only an object with a call property counts; a null object pointer is not callable.
bool JS_IsCallable(const RValue* value) {
  switch (value->Kind()) {
    case VALUE_OBJECT:
      return value->obj && JS_HasCallProperty(value->obj);
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_UNSET:
      return false;
    default:
      // A kind missing from the list above raises an error instead of passing as not callable, so
      // a newly added kind has to be entered there.
      Runtime_Error("unhandled type for JS_IsCallable");
      return false;
  }
}

// kJSFailed says that nothing was called and nothing thrown; raising an error is left to the
// caller. kJSThrown means that an exception is already on its way.
int JS_Call(QZObjectBase* thisObject, RValue* result, QZObjectBase* function, int argc, RValue* args) {
  if (!function) return kJSFailed;
  return CallEntry(function, thisObject, result, argc, args);
}

int JS_CallValue(QZObjectBase* thisObject, RValue* result, const RValue* function, int argc, RValue* args) {
  if (!JS_IsObjectValue(function)) return kJSFailed;
  return JS_Call(thisObject, result, function->obj, argc, args);
}

// Reads through slot 0 of the accessor record, where the getter lives. A value that is no accessor
// gives kJSOk with out untouched, so callers test for that first if they need to know.
int JS_CallGetter(QZObjectBase* object, RValue* out, const RValue* accessor) {
  if (!JS_IsAccessorValue(accessor)) return kJSOk;
  const RValue& slot = accessor->obj->slots[0];
  // A property with a setter only reads as undefined, which is no error.
  if (slot.Kind() == VALUE_UNSET || slot.Kind() == VALUE_UNDEFINED || !slot.obj) {
    RValue_MarkEmpty(out);
    return kJSOk;
  }
  QZObjectBase* g = slot.obj;
  RValue_MarkEmpty(out);
  // CallEntry knows only these two entries. Through it a watch refuses script and C++ getters,
  // while the built-in variable getters below still run, so a watch can read those variables.
  if (JS_FindName(g, kNameCallScript) || JS_NamePointer(g, kNameCallCpp)) return CallEntry(g, object, out, 0, nullptr);
  if (void* builtin = JS_NamePointer(g, kNameCallCppBuiltin)) {
    reinterpret_cast<JSBuiltinAccessor>(builtin)(InstanceOnly(object), 0, out);
  }
  return Status();
}

// Writes through slot 1 of the accessor record.
int JS_CallSetter(QZObjectBase* object, const RValue* value, RValue* accessor) {
  if (!JS_IsAccessorValue(accessor)) return kJSOk;
  // A watch changes nothing, a built-in variable included.
  if (WatchGuard_Active()) {
    // Refused with kJSOk, so the code that assigns goes on as if the store had worked.
    WatchGuard_Refuse();
    return kJSOk;
  }
  const RValue& slot = accessor->obj->slots[1];
  // Assigning to a property that has a getter only is silently ignored.
  if (slot.Kind() == VALUE_UNSET || slot.Kind() == VALUE_UNDEFINED || !slot.obj) return kJSOk;
  QZObjectBase* s = slot.obj;
  // A shallow copy without the property flags. The value still belongs to the caller, so arg is
  // not released here.
  RValue arg = *value;
  arg.flags = 0;
  if (JS_FindName(s, kNameCallScript) || JS_NamePointer(s, kNameCallCpp)) {
    // What a setter returns has no use, but it may hold a reference and must be released.
    RValue ignored;
    RValue_MarkEmpty(&ignored);
    const int status = CallEntry(s, object, &ignored, 1, &arg);
    RValue_Clear(&ignored);
    return status;
  }
  if (void* builtin = JS_NamePointer(s, kNameCallCppBuiltin)) {
    reinterpret_cast<JSBuiltinAccessor>(builtin)(InstanceOnly(object), 0, &arg);
  }
  return Status();
}

// --- the Arguments object ---

void JS_CreateArgumentsObject(RValue* out, QZObjectBase* callee, int argc, const RValue* args, bool strict) {
  JS_CreateObject(out);
  QZObjectBase* o = out->obj;
  JS_SetNameBool(o, kNameExtensible, true, 0);
  // Sends lookups of own properties through JS_Arguments_GetOwnProperty, which finds the indexed
  // ones in the element store.
  JS_SetInternalPointer(o, JS_NameText(kNameGetOwnProperty), reinterpret_cast<const void*>(&JS_Arguments_GetOwnProperty));
  JS_SetClass(o, "Arguments");
  RValue length;
  length.real = argc;
  length.flags = 0;
  length.kind = VALUE_REAL;
  JS_StoreProperty(o, "length", kJSSlotUnknown, &length, kJSConfigurable | kJSWritable);
  // The store covers the declared parameters too, while length stays at argc. A function with 3
  // parameters called with 1 argument has length 1 and 3 slots, the last two empty, so a script
  // can still assign the parameters it was not given: JS_Arguments_Put drops a write beyond the
  // store.
  int32_t n = argc;
  if (callee) {
    RValue declared;
    JS_LookupRaw(callee, &declared, "length");
    if (declared.Kind() == VALUE_REAL && declared.real > n && declared.real < kJSArrayLengthLimit) {
      n = static_cast<int32_t>(declared.real);
    }
  }
  QZObjectBase* store = QZObjectBase::Alloc(n, VALUE_UNSET);
  // Each slot is made a valid empty value before RValue_Copy writes over some of them.
  for (int32_t i = 0; i < n; ++i) RValue_MarkEmpty(&store->slots[i]);
  for (int32_t i = argc - 1; i >= 0; --i) {
    RValue_Copy(&store->slots[i], &args[i]);
    store->slots[i].flags = kJSAttributeMask;
  }
  RValue_Clear(&o->slots[kJSElementSlot]);
  JS_SetObject(&o->slots[kJSElementSlot], store);
  if (!strict && callee) {
    RValue c;
    JS_SetObject(&c, callee, kJSConfigurable | kJSWritable);
    JS_DefineOwnProperty(o, "callee", &c, false);
  }
}

// Indexes within the store are answered from it, the rest by the ordinary lookup: with 3 slots,
// "2" comes from the store and "3" from the object's own properties. out receives a plain bit copy
// with the slot's flags.
void JS_Arguments_GetOwnProperty(QZObjectBase* object, RValue* out, const char* name) {
  int64_t index;
  if (JS_IsIndexName(name, &index)) {
    QZObjectBase* store = JS_ElementStore(object);
    if (store && index < store->slotCount) {
      *out = store->slots[index];
      return;
    }
  }
  JS_Object_GetOwnProperty(object, out, name);
}

// An index beyond the store is dropped without an error; a name that is no index becomes an
// ordinary own property.
void JS_Arguments_Put(QZObjectBase* object, const RValue* value, const char* name) {
  int64_t index;
  if (!JS_IsIndexName(name, &index)) {
    RValue v = *value;
    JS_DefineOwnProperty(object, name, &v, false);
    return;
  }
  QZObjectBase* store = JS_ElementStore(object);
  if (!store || index >= store->slotCount) return;
  // The slot ends up with the flags of the value passed in, whatever JS_Assign does with them.
  const uint32_t flags = value->flags;
  JS_Assign(&store->slots[index], value);
  store->slots[index].flags = flags;
}

// --- making function objects ---

namespace {

// The construct entry of built-in functions: it makes an empty object and neither calls the
// function's handler nor looks at the arguments.
void ConstructPlainObject(RValue* result, CInstance*, CInstance*, int, RValue*) {
  RValue_Clear(result);
  JS_CreateObject(result);
}

QZObjectBase* NewFunctionShell(int length) {
  QZObjectBase* f = JS_AllocObject();
  // Without a ready layout the shared properties are set one at a time.
  if (!JS_GiveFunctionLayout(f)) {
    JS_SetNameObject(f, kNamePrototype, g_jsPrototypes.function, 0);
    JS_SetClass(f, "Function");
    JS_SetNameBool(f, kNameExtensible, true, 0);
    JS_SetNamePointer(f, kNameHasInstance, reinterpret_cast<const void*>(&JS_HasInstance));
  }
  RValue l;
  l.v64 = 0;
  l.real = length;
  l.flags = 0;
  l.kind = VALUE_REAL;
  // Attributes of 0 make length neither writable nor configurable.
  JS_StoreProperty(f, "length", kJSSlotUnknown, &l, 0);
  return f;
}

}  // namespace

// The accessor goes under an entry of its own that CallEntry does not look at: only JS_CallGetter
// and JS_CallSetter run it.
QZObjectBase* JS_CreateBuiltinFunction(JSBuiltinAccessor accessor, int length) {
  QZObjectBase* f = NewFunctionShell(length);
  JS_SetNamePointer(f, kNameCallCppBuiltin, reinterpret_cast<const void*>(accessor));
  JS_SetNamePointer(f, kNameConstruct, reinterpret_cast<const void*>(&ConstructPlainObject));
  return f;
}

// A null getter or setter leaves its slot as the record was allocated. The kind is changed after
// JS_SetObject, which would otherwise overwrite it.
QZObjectBase* JS_CreateAccessorProperty(JSBuiltinAccessor getter, JSBuiltinAccessor setter) {
  QZObjectBase* record = JS_AllocAccessorRecord();
  if (getter) JS_SetObject(&record->slots[0], JS_CreateBuiltinFunction(getter, 0)), record->slots[0].kind = VALUE_ACCESSOR;
  if (setter) JS_SetObject(&record->slots[1], JS_CreateBuiltinFunction(setter, 1)), record->slots[1].kind = VALUE_ACCESSOR;
  return record;
}

QZObjectBase* JS_CreateNativeFunction(TRoutine handler, int length, bool constructible) {
  QZObjectBase* f = NewFunctionShell(length);
  JS_SetNamePointer(f, kNameCallCpp, reinterpret_cast<const void*>(handler));
  if (constructible) JS_SetNamePointer(f, kNameConstruct, reinterpret_cast<const void*>(&ConstructPlainObject));
  return f;
}

QZObjectBase* JS_CreateNativeAccessor(TRoutine getter, TRoutine setter) {
  QZObjectBase* record = JS_AllocAccessorRecord();
  JS_SetObject(&record->slots[0], JS_CreateNativeFunction(getter, 0, false));
  record->slots[0].kind = VALUE_ACCESSOR;
  JS_SetObject(&record->slots[1], JS_CreateNativeFunction(setter, 0, false));
  record->slots[1].kind = VALUE_ACCESSOR;
  return record;
}

// Gives 1 for an instance, 0 for none and 2 when the function has no prototype object to compare
// with. A value that is no object gives 0 before the prototype is even looked at.
int JS_HasInstance(QZObjectBase* function, RValue* value) {
  if (!JS_IsObjectValue(value)) return 0;
  const RValue& p = function->slots[kJSPrototypeSlot];
  if (!JS_IsObjectValue(&p)) return 2;
  int guard = 0;
  // Starts at the value's prototype, so an object is not an instance by being the prototype
  // itself. The guard ends a chain that loops.
  for (QZObjectBase* o = JS_PrototypeOf(value->obj); o && guard < 100000; o = JS_PrototypeOf(o), ++guard) {
    if (o == p.obj) return 1;
  }
  return 0;
}

// self is the function object being constructed, not a this object.
void JS_ScriptFunction_Construct(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  auto* function = reinterpret_cast<QZObjectBase*>(self);
  RValue_Clear(result);
  JS_CreateObject(result);
  QZObjectBase* made = result->obj;
  const RValue& p = function->slots[kJSPrototypeSlot];
  JS_SetNameObject(made, kNamePrototype, JS_IsObjectValue(&p) ? p.obj : nullptr, 0);
  if (JS_FindName(function, kNameCallScript)) {
    RValue ignored;
    RValue_MarkEmpty(&ignored);
    // The new object is the script's this object. What the script returns is discarded, so the
    // result is the new object even when the script returns another.
    JS_Call(made, &ignored, function, argc, args);
    RValue_Clear(&ignored);
  }
}

// Gives false, with out untouched, when no script has this index.
bool JS_MakeScriptFunction(RValue* out, int32_t scriptIndex) {
  CScript* script = Script_Get(scriptIndex);
  if (!script) return false;
  JS_CreateObject(out);
  QZObjectBase* f = out->obj;
  JS_SetNameObject(f, kNamePrototype, g_jsPrototypes.function, 0);
  JS_SetClass(f, "Function");
  JS_SetNameBool(f, kNameExtensible, true, 0);
  JS_SetNamePointer(f, kNameCallCpp, nullptr);
  JS_SetNamePointer(f, kNameHasInstance, reinterpret_cast<const void*>(&JS_HasInstance));
  QZObjectBase* scope = nullptr;
  if (auto* ctx = static_cast<VMExec*>(JS_CurrentContext())) {
    scope = ctx->locals;
    if (scope) {
      // Marks the running code's locals as captured so that ScriptCall does not free them at the
      // end of the call. Made outside running code, the function simply has no scope.
      scope->scriptFlags |= kJSFlagCaptured;
      ctx->localsGiven = true;
    }
  }
  JS_SetNameObject(f, kNameScope, scope, 0);
  JS_SetNamePointer(f, kNameFormalParameters, nullptr);
  CCode* code = script->GetCode();
  JS_SetNamePointer(f, kNameCode, code);
  JS_SetNamePointer(f, kNameCallScript, script);
  RValue length;
  length.v64 = 0;
  length.real = code ? code->argumentCount : 0;
  length.flags = 0;
  length.kind = VALUE_REAL;
  JS_StoreProperty(f, "length", kJSSlotUnknown, &length, 0);
  JS_SetNamePointer(f, kNameConstruct, reinterpret_cast<const void*>(&JS_ScriptFunction_Construct));
  JS_MakePrototypeSlot(f, f, kJSConfigurable | kJSWritable);
  return true;
}

void* JS_CurrentContext() { return VM_CurrentContext; }

// Gives null when no code is running and the this object is no instance.
CInstance* JS_RuntimeFunctionSelf(QZObjectBase* thisObject) {
  if (CInstance* instance = InstanceOnly(thisObject)) return instance;
  return VM_CurrentContext ? VM_CurrentContext->self : nullptr;
}
