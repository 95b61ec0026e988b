// What the runtime's own files share: the internal property names with their
// hashes, the raw lookups that hand back accessor records as they are, and the
// small helpers of values.
#pragma once

#include <cstdint>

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
// Adds or replaces a named property with a name of the table (copy of value).
void JS_SetName(QZObjectBase* object, JSName name, const RValue* value, uint32_t attributes);
void JS_SetNamePointer(QZObjectBase* object, JSName name, const void* pointer);
void JS_SetNameObject(QZObjectBase* object, JSName name, QZObjectBase* value, uint32_t attributes);
void JS_SetNameReal(QZObjectBase* object, JSName name, double value, uint32_t attributes);
void JS_SetNameBool(QZObjectBase* object, JSName name, bool value, uint32_t attributes);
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
