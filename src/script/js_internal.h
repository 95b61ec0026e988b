// What the runtime's own files share: the internal property names with their
// hashes, the raw lookups that hand back accessor records as they are, and the
// small helpers of values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/function_table.h"
#include "script/js_runtime.h"
#include "vm/variable_list.h"

// Names the runtime looks up often; their texts are shared by every node.
enum JSName : int {
  kNameClass,
  kNamePrototype,
  kNameExtensible,
  kNameGetOwnProperty,
  kNameDefineOwnProperty,
  kNameDelete,
  kNameHasInstance,
  kNameConstruct,
  kNameCallCpp,
  kNameCallCppBuiltin,
  kNameCallScript,
  kNameCode,
  kNameScope,
  kNameFormalParameters,
  kNamePrimitiveValue,
  kNamePrimitiveValueUTF16,
  kNameLength,
  kNameCallee,
  kNameConstructor,
  kNameMessage,
  kNameName,
  kNameToString,
  kNameValueOf,
  kNameCount
};
const char* JS_NameText(JSName name);
VariableNode* JS_FindName(const QZObjectBase* object, JSName name);
// Gives an object of a layout its own nodes for the internal properties it
// shared (in the order a new object adds them); nothing for other objects.
void JS_OwnLayout(QZObjectBase* object);
// Makes a new object (no properties yet) a function of the function layout;
// false, with nothing done, while the runtime has no Function prototype.
bool JS_GiveFunctionLayout(QZObjectBase* object);
// The same for every registered object: the layout's prototype is the kept
// one, so this runs before the kept prototypes change.
void JS_OwnAllLayouts();
// Before a node keyed by the name is added or changed by hand: an internal
// name ("[[...") on an object of a layout takes it to nodes of its own.
inline void JS_OwnLayoutForName(QZObjectBase* object, const char* name) {
  if ((object->scriptFlags & kJSLayoutFlags) && name && name[0] == '[' && name[1] == '[') JS_OwnLayout(object);
}
// Adds or replaces a named property with a name of the table (copy of value).
void JS_SetName(QZObjectBase* object, JSName name, const RValue* value, uint32_t attributes);
void JS_SetNamePointer(QZObjectBase* object, JSName name, const void* pointer);
void JS_SetNameObject(QZObjectBase* object, JSName name, QZObjectBase* value, uint32_t attributes);
void JS_SetNameReal(QZObjectBase* object, JSName name, double value, uint32_t attributes);
void JS_SetNameBool(QZObjectBase* object, JSName name, bool value, uint32_t attributes);
// Whether a value is a pointer that the run-time made for an internal
// property (kValueFlagRuntimePointer): only such a value is ever followed.
inline bool JS_IsRuntimePointer(const RValue& v) {
  return v.Kind() == VALUE_PTR && (v.flags & kValueFlagRuntimePointer) != 0;
}
// An internal property's name ("[[...]]"): only the run-time sets one; a name
// that a game passes never reaches one.
inline bool JS_IsInternalName(const char* name) { return name && name[0] == '[' && name[1] == '['; }

// The pointer of an internal method on the object itself (present: a pointer
// entry exists, null or not).
void* JS_NamePointer(const QZObjectBase* object, JSName name, bool* present = nullptr);

// The object's own property without running a getter: a bitwise copy
// (no reference taken); unset when absent. slot: the name's slot or -1;
// pass kJSSlotUnknown to have it looked up.
constexpr int32_t kJSSlotUnknown = -2;
void JS_OwnRaw(QZObjectBase* object, RValue* out, const char* name, int32_t slot = kJSSlotUnknown);
// Own, then along the prototypes, without running a getter.
void JS_LookupRaw(QZObjectBase* object, RValue* out, const char* name, int32_t slot = kJSSlotUnknown);
// The ordinary own lookup without a getter.
void JS_OrdinaryOwnRaw(QZObjectBase* object, RValue* out, const char* name, int32_t slot);
// Stores a property value (a copy, with the given attributes) in the name's
// slot or as a named node; a named node is not added to an object that is not
// extensible.
void JS_StoreProperty(QZObjectBase* object, const char* name, int32_t slot, const RValue* value, uint32_t attributes);

// The name caches of the game variables by slot number (js_fast_property.h's
// JS_VariableNameCache reads them): each variable's one string, which keys a
// script object's property of the name (a script object has no slot for it).
struct JSNameCache;
struct JSVariableNames {
  JSNameCache* caches = nullptr;
  size_t count = 0;
  uint64_t stamp = 0;  // the stamp of the game's names they were made under
};
extern JSVariableNames g_jsVariableNames;
// The cache of the slot number made (or the caches made again under the
// game's names now); null for a number that names no variable.
JSNameCache* JS_ResolveVariableNameCache(int32_t slot);

// A value of the prototype as an object (kind 6) or null (kind 12).
void JS_SetObjectOrNull(RValue* v, QZObjectBase* object);
// Makes a bitwise copy owning what it holds: releases the destination first.
void JS_Assign(RValue* dest, const RValue* source);
// Releases a value that holds something and marks it empty.
inline void JS_Release(RValue* v) { RValue_Clear(v); }

// The attributes of a value.
inline uint32_t JS_Attributes(const RValue* v) { return v->flags & kJSAttributeMask; }

// Profiler category of script calls in JavaScript mode.
constexpr int kJSProfileCategory = 1;

// Makes the "prototype" object of a function: "constructor" and
// "[[Prototype]]" Object.prototype, in value slot 0 with the attributes.
void JS_MakePrototypeSlot(QZObjectBase* function, QZObjectBase* owner, uint32_t slotAttributes);

// Wrapper objects of primitive values: "[[PrimitiveValue]]" holds the value.
QZObjectBase* JS_NewWrapperObject(QZObjectBase* prototype, const char* className, const RValue* primitive);
void JS_NewNumberObject(RValue* out, double value);
void JS_NewStringObject(RValue* out, const RValue* text);
void JS_NewBooleanObject(RValue* out, bool value);

// The running VM context (void* so that the runtime's headers need not know it).
void* JS_CurrentContext();

// --- building the built-in objects ---

// Adds a property holding a copy of the value, in the name's slot or as a
// named node; a name the object has already is replaced.
inline void JS_AddProperty(QZObjectBase* object, const char* name, const RValue* value, uint32_t attributes) {
  JS_StoreProperty(object, name, kJSSlotUnknown, value, attributes);
}
// The same for a name the object is known not to have (a fresh object's
// distinct names): nothing is looked up.
void JS_AddNewProperty(QZObjectBase* object, const char* name, const RValue* value, uint32_t attributes);
// A name that many fresh objects are given (the keys a JSON text repeats):
// its string record (one reference, the caller's), hash and slot, worked out
// once rather than per object.
struct JSSharedKey {
  RefString* text;
  uint32_t hash;
  int32_t slot;
};
JSSharedKey JS_MakeSharedKey(const char* text, size_t length);
// JS_AddNewProperty under a shared key; the property takes the value's
// references and the value is left empty.
void JS_AddNewPropertyShared(QZObjectBase* object, const JSSharedKey& key, RValue* value, uint32_t attributes);
void JS_AddReal(QZObjectBase* object, const char* name, double value, uint32_t attributes);
void JS_AddObject(QZObjectBase* object, const char* name, QZObjectBase* value, uint32_t attributes);
void JS_AddText(QZObjectBase* object, const char* name, const char* text, uint32_t attributes);
// A plain object (JS_CreateObject) as a pointer.
QZObjectBase* JS_NewPlainObject();
// A plain object with the class and the prototype.
QZObjectBase* JS_NewPrototypeObject(const char* className, QZObjectBase* prototype);

struct JSMethod {
  const char* name;
  TRoutine handler;
  int length;
};
// Adds native function objects (not constructible) under their names.
void JS_AddMethods(QZObjectBase* object, const JSMethod* methods, size_t count, uint32_t attributes);
template <size_t N>
void JS_AddMethods(QZObjectBase* object, const JSMethod (&methods)[N], uint32_t attributes) {
  JS_AddMethods(object, methods, N, attributes);
}
// One of them.
void JS_AddMethod(QZObjectBase* object, const char* name, TRoutine handler, int length, uint32_t attributes);
// A constexpr table's, in order, the calls unrolled at compile time
// (ForEachConstant): the table's addresses are the code's own, not a
// table that the loader relocates at every start.
template <const auto& kMethods>
void JS_AddMethods(QZObjectBase* object, uint32_t attributes) {
  ForEachConstant<std::size(kMethods)>([object, attributes](auto i) {
    JS_AddMethod(object, kMethods[i].name, kMethods[i].handler, kMethods[i].length, attributes);
  });
}
// A native function object around the handler whose "[[Construct]]" is the
// construct handler (none when null).
QZObjectBase* JS_NewConstructor(TRoutine call, TRoutine construct, int length);
// Ties a constructor to its prototype: prototype."constructor" (its
// attributes), the constructor's prototype slot (its attributes), and the
// global object's property under the name (attributes 0).
void JS_LinkConstructor(const char* name, QZObjectBase* constructor, QZObjectBase* prototype,
                        uint32_t constructorAttributes, uint32_t slotAttributes);

// --- results of handlers (the result is released first) ---
void JS_ResultReal(RValue* result, double value);
void JS_ResultBool(RValue* result, bool value);
void JS_ResultText(RValue* result, const char* text);
void JS_ResultObject(RValue* result, QZObjectBase* object);
void JS_ResultUndefined(RValue* result);
// Hands a value (its references) to the result.
void JS_ResultTake(RValue* result, RValue* value);

// The argument, or undefined past the caller's count (a view: not owned).
inline RValue JS_Arg(int argc, const RValue* args, int index) {
  if (index < argc && args) return args[index];
  RValue v;
  RValue_MarkEmpty(&v);
  return v;
}
// The text of this (the this object as an object value) by ToString: false,
// with a TypeError "NoMessage" thrown unless an exception is already on its
// way, when it has none.
bool JS_ThisText(CInstance* self, RValue* out);

// Element names of the generic Array methods: the decimal text of an index.
struct JSIndexName {
  char text[24];
  explicit JSIndexName(uint64_t index);
  operator const char*() const { return text; }
};

// A one-unit string (the String built-ins' charAt): shared, kept alive by the
// runtime until it stops. Lone surrogates are code points of their own.
RefString* JS_UnitString(uint16_t unit);
void JS_FreeUnitStrings();
