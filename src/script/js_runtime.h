// The script object runtime of JavaScript mode: script objects with named
// properties, attributes, internal properties and prototypes; conversions,
// equality and comparison; function objects and calls; exceptions; for-in
// iteration; Array objects' element stores; and the kept prototypes and the
// global object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/function_table.h"
#include "core/value.h"
#include "vm/vm_exceptions.h"
#include "world/object_base.h"

class CInstance;
class CScript;
class CCode;

// --- attributes of a property value (its flags word) ---
constexpr uint32_t kJSEnumerable = 1;
constexpr uint32_t kJSConfigurable = 2;
constexpr uint32_t kJSWritable = 4;
constexpr uint32_t kJSAttributeMask = 7;
// The fields a descriptor from JS_ToPropertyDescriptor left out, in its flags
// word (never stored on a property). Redefining an existing property keeps
// what the descriptor does not name; a value without these bits names all.
constexpr uint32_t kJSEnumerableAbsent = 1u << 8;
constexpr uint32_t kJSConfigurableAbsent = 1u << 9;
constexpr uint32_t kJSWritableAbsent = 1u << 10;
constexpr uint32_t kJSValueAbsent = 1u << 11;

// The object kind of an accessor record (two slots: getter, setter).
constexpr uint32_t kObjectKindAccessor = 2;

// Facts the runtime keeps in an object's scriptFlags so that the common paths
// need not look internal properties up by name.
constexpr uint32_t kJSFlagExoticOwn = 1;     // its own [[GetOwnProperty]] is not the ordinary one
constexpr uint32_t kJSFlagArray = 2;         // "[[Class]]" is "Array"
constexpr uint32_t kJSFlagArguments = 4;     // "[[Class]]" is "Arguments"
constexpr uint32_t kJSFlagShadow = 8;        // a named node carries the name of one of its value slots
constexpr uint32_t kJSFlagExoticDefine = 16; // its own [[DefineOwnProperty]] is not the ordinary one
// (32 marks locals captured by a function object.)
constexpr uint32_t kJSFlagString = 64;        // a String object: its index names are enumerable
constexpr uint32_t kJSFlagRuntimeFunction = 128;  // the tw object's function of a run-time built-in
// A plain object whose internal properties are still those it was made with
// ("[[Prototype]]" the kept Object prototype, "[[Class]]" "Object",
// extensible, the ordinary methods): it shares them with every such object
// (the plain layout) rather than holding nodes of its own. Whatever changes
// one of them gives the object its own nodes first.
constexpr uint32_t kJSFlagPlainLayout = 256;
// The same for a native function object ("[[Prototype]]" the kept Function
// prototype, "[[Class]]" "Function", extensible, the ordinary
// [[HasInstance]]): the function layout.
constexpr uint32_t kJSFlagFunctionLayout = 512;
constexpr uint32_t kJSLayoutFlags = kJSFlagPlainLayout | kJSFlagFunctionLayout;

// Value slot 0: the "prototype" object of functions; slot 1: the element store
// of Array and Arguments objects.
constexpr int kJSPrototypeSlot = 0;
constexpr int kJSElementSlot = 1;
// A script object has only these two (a compact object, kObjectNamedVariables):
// a property of it named like a game variable lives in its property list,
// which every lookup falls back on when the object has no slot of that
// number. So the cost of making an object, and of each collection's visit of
// it, does not grow with the game's count of variables.
constexpr int32_t kJSObjectSlotCount = 2;

// Element indexes and lengths stay below this; a write beyond it is a
// RangeError "Invalid array length".
constexpr uint32_t kJSArrayLengthLimit = 1u << 26;

// Conversion and call status: 0 done, 1 not convertible (or not callable), 2
// an exception is on its way to a handler.
constexpr int kJSOk = 0;
constexpr int kJSFailed = 1;
constexpr int kJSThrown = 2;

using JSGetOwnMethod = void (*)(QZObjectBase* object, RValue* out, const char* name);
using JSDefineOwnMethod = int (*)(QZObjectBase* object, const char* name, RValue* value, bool throwFlag);
using JSDeleteMethod = void (*)(QZObjectBase* object, RValue* out, const char* name, bool throwFlag);
using JSHasInstanceMethod = int (*)(QZObjectBase* function, RValue* value);
using JSConstructMethod = void (*)(RValue* result, CInstance* function, CInstance* other, int argc, RValue* args);

// --- value tests ---
inline bool JS_IsObjectValue(const RValue* v) { return v->Kind() == VALUE_OBJECT && v->obj != nullptr; }
bool JS_IsAccessorValue(const RValue* v);
bool JS_IsDataValue(const RValue* v);
inline bool JS_IsAbsentValue(const RValue* v) { return v->Kind() == VALUE_UNSET; }
bool JS_IsPrimitive(const RValue* v);
inline void JS_MarkUnset(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}
inline void JS_SetObject(RValue* v, QZObjectBase* object, uint32_t flags = 0) {
  v->v64 = 0;
  v->obj = object;
  v->flags = flags;
  v->kind = VALUE_OBJECT;
}
void JS_SetNull(RValue* v);

// --- objects (object model) ---
// A compact script object without properties, both slots unset.
QZObjectBase* JS_AllocObject();
// A new accessor record: two unset slots, object kind 2.
QZObjectBase* JS_AllocAccessorRecord();
void JS_CreateObject(RValue* out);
// The slot of a property name on an object, -1 when it has none.
int32_t JS_SlotOf(const QZObjectBase* object, const char* name);
// The object's own named property node of that name, or null.
struct VariableNode;
VariableNode* JS_FindNamed(const QZObjectBase* object, const char* name);
// Adds or replaces a named property (never a value slot) holding a copy of the
// value with the attributes.
void JS_SetNamed(QZObjectBase* object, const char* name, const RValue* value, uint32_t attributes);
// Internal properties are named properties; these add them (attributes 0).
void JS_SetInternalPointer(QZObjectBase* object, const char* name, const void* pointer);
void JS_SetInternalObject(QZObjectBase* object, const char* name, QZObjectBase* value, uint32_t attributes = 0);
void JS_SetInternalString(QZObjectBase* object, const char* name, const char* text);
void JS_SetInternalReal(QZObjectBase* object, const char* name, double value, uint32_t attributes = 0);
// "[[Class]]" and the class facts kept in the object's flags.
void JS_SetClass(QZObjectBase* object, const char* className);
// The text of "[[Class]]"; "" when it has none.
const char* JS_ClassOf(const QZObjectBase* object);
// The pointer held by an internal property of the object itself, or null.
void* JS_InternalPointer(const QZObjectBase* object, const char* name, bool* present = nullptr);
// The object's "[[Prototype]]", null when missing or not an object.
QZObjectBase* JS_PrototypeOf(const QZObjectBase* object);
bool JS_IsExtensible(const QZObjectBase* object);

void JS_GetOwnProperty(QZObjectBase* object, RValue* out, const char* name);
void JS_Object_GetOwnProperty(QZObjectBase* object, RValue* out, const char* name);
void JS_GetProperty(QZObjectBase* object, RValue* out, const char* name);
// [[Get]]: out receives a copy (with references) of the value, after a getter
// call for an accessor; unset when there is no such property. Returns a call
// status (a getter may throw).
int JS_Get(QZObjectBase* object, RValue* out, const char* name);
// The same with the name's slot number already known (-1: none); the object
// itself may have fewer slots (a compact script object), its prototypes more.
int JS_GetWithSlot(QZObjectBase* object, RValue* out, const char* name, int32_t slot);
// The inline paths of the property instructions: the own data property of
// an ordinary object read or overwritten (a writable one) as [[Get]] and
// [[Put]] would, with nothing else to do (no getter, setter, prototype or
// exotic method involved). False, with nothing done, when the general path
// must run. By value slot, or by a name resolved in a JSNameCache.
struct JSNameCache;
bool JS_FastGetSlot(QZObjectBase* object, int32_t slot, RValue* out);
bool JS_FastPutSlot(QZObjectBase* object, int32_t slot, const RValue* value);
// The cache made to hold text (resolved again when it held another string or
// the game's names changed since).
void JS_ResolveNameCache(JSNameCache* cache, RefString* text);
void JS_ReleaseNameCache(JSNameCache* cache);
bool JS_FastGetNamed(QZObjectBase* object, const JSNameCache* name, RValue* out);
bool JS_FastPutNamed(QZObjectBase* object, const JSNameCache* name, const RValue* value);
bool JS_CanPut(QZObjectBase* object, const char* name);
bool JS_HasCallProperty(const QZObjectBase* object);
// [[Put]]; returns a call status (a setter may throw).
int JS_Put(QZObjectBase* object, const RValue* value, const char* name, bool throwFlag);
int JS_PutWithSlot(QZObjectBase* object, const RValue* value, const char* name, int32_t slot, bool throwFlag);

// --- property definition, deletion and enumeration ---
int JS_ToPropertyDescriptor(RValue* out, const RValue* descriptor);
void JS_FromPropertyDescriptor(RValue* out, const RValue* property);
bool JS_SameValue(const RValue* a, const RValue* b);
int JS_Object_DefineOwnProperty(QZObjectBase* object, const char* name, RValue* value, bool throwFlag);
int JS_DefineOwnProperty(QZObjectBase* object, const char* name, RValue* value, bool throwFlag);
void JS_Object_Delete(QZObjectBase* object, RValue* out, const char* name, bool throwFlag);
// [[Delete]] through the object's (or its prototypes') method.
void JS_Delete(QZObjectBase* object, RValue* out, const char* name, bool throwFlag);

struct JSPropertyIterator {
  QZObjectBase* object;
  int32_t phase;  // 0 value slots, 1 elements, 2 named properties, 3 done
  int32_t index;
  uint32_t attributeMask;
  uint8_t followPrototypes;
  uint8_t includeInternal;
  QZObjectBase* origin;
  // The named-property cursor, in the order the properties were added. The
  // walk may outlive changes to the list (the loop's body deletes or adds
  // properties): node (its serial nodeSerial) is the next one only while it
  // is still in the list as it was; otherwise the walk goes on from the first
  // node past the serial of the last one visited (limit). Nodes added after
  // the walk began (serial above startAdded) are passed over.
  VariableNode* node;
  uint64_t nodeSerial;
  uint64_t startAdded;
  uint64_t limit;
  uint64_t removalsSeen;
  // Elements present when the walk reached them; -1 until then (elements
  // added during the loop are not visited, so it always ends).
  int32_t elementLimit;
  JSPropertyIterator* prototypeIterator;
};
void JS_PropertyIterator_Init(JSPropertyIterator* it, QZObjectBase* object, uint32_t attributeMask);
// key becomes a new string, value a copy (with references) of the property.
bool JS_PropertyIterator_Next(JSPropertyIterator* it, RValue* key, RValue* value);
// Frees the prototype iterators the iterator holds (not the iterator itself).
void JS_PropertyIterator_Release(JSPropertyIterator* it);
// The object's own enumerable properties in the iterator's order, in place
// (nothing copied, nothing run), for an object whose walk is that simple:
// only named properties with text keys, no value slot or element in use and
// no slot shadowed. False at the first thing that is not so (what was visited
// before it is for the caller to drop, and the iterator to walk again).
using JSPropertyVisitor = void (*)(void* context, const RefString* name, const RValue& value);
bool JS_VisitOwnEnumerable(QZObjectBase* object, JSPropertyVisitor visit, void* context);

struct JSKeyValuePair {
  RValue key;
  RValue value;
  JSKeyValuePair* next;
};
struct JSPairList {
  JSKeyValuePair* first = nullptr;
};
void JS_PairList_Clear(JSPairList* list, int mode);
void JS_KeyValuePair_Release(JSKeyValuePair* pair);

// --- conversions ---
int F_JS_ToPrimitive(RValue* out, const RValue* value, uint32_t hint);
int JS_Object_DefaultValue(QZObjectBase* object, RValue* out, uint32_t hint);
// The primitive of an object in the run-time's own form, reached without
// running any of its methods or getters (a debugger's watch sees objects so):
// the value that a Number, String or Boolean object wraps, or a Date's time
// when a number is asked for, else the text "[object <class>]". out is empty.
void JS_OwnPrimitive(QZObjectBase* object, RValue* out, uint32_t hint);
bool JS_ToBoolean(const RValue* value);
int JS_ToNumber(RValue* out, const RValue* value);
int JS_ToString(RValue* out, const RValue* value);
int F_JS_ToObject(RValue* out, const RValue* value);
int JS_ToObjectForCall(RValue* out, const RValue* value, int argc);
int JS_ToObjectNoWrap(RValue* out, const RValue* value);
double JS_ToInteger(const RValue* value);
int JS_ToInt32(RValue* out, const RValue* value);
int JS_ToUint32(RValue* out, const RValue* value);
// 2^63 and beyond reduced modulo 2^32 exactly.
uint32_t JS_Modulo32(double whole);
// The text of a number: the end of the text, or null when the buffer is too
// small. digitCount 0 gives the shortest text that reads back as the same
// double.
char* JS_NumberToText(char* buffer, double value, int digitCount, size_t bufferSize);
// Buffer size that always holds JS_NumberToText's text.
constexpr size_t kJSNumberTextMax = 400;
double JS_TextToNumber(const char* text);
bool JS_IsWhiteSpace(uint32_t codePoint);
bool Number_IsNonFinite(double value);
bool Radix_IsDigit(int character, int radix);
int Radix_DigitValue(int character, int radix);
// Digits of a whole number or of a fraction in radix 2 .. 36 into out (at most
// capacity - 1 characters); the number of characters written.
size_t Number_IntegerToRadix(double whole, int radix, char* out, size_t capacity);
size_t Number_FractionToRadix(double fraction, int radix, char* out, size_t capacity);
// A new string value of the text.
void JS_MakeString(RValue* out, const char* text);
// The text of a string value ("" for none).
inline const char* JS_Text(const RValue* v) {
  return v->Kind() == VALUE_STRING && v->str && v->str->text ? v->str->text : "";
}

// --- equality and comparison ---
bool JS_StrictEquals(const RValue* x, const RValue* y);
int JS_LooseEquals(RValue* result, const RValue* x, const RValue* y);
int JS_CompareLess(RValue* result, const RValue* x, const RValue* y, bool leftFirst);

// --- functions and calls ---
bool JS_IsCallable(const RValue* value);
int JS_Call(QZObjectBase* thisObject, RValue* result, QZObjectBase* function, int argc, RValue* args);
int JS_CallValue(QZObjectBase* thisObject, RValue* result, const RValue* function, int argc, RValue* args);
// out receives the getter's result (new references); a call status.
int JS_CallGetter(QZObjectBase* object, RValue* out, const RValue* accessor);
int JS_CallSetter(QZObjectBase* object, const RValue* value, RValue* accessor);
void JS_CreateArgumentsObject(RValue* out, QZObjectBase* callee, int argc, const RValue* args, bool strict);
void JS_Arguments_GetOwnProperty(QZObjectBase* object, RValue* out, const char* name);
void JS_Arguments_Put(QZObjectBase* object, const RValue* value, const char* name);
void JS_ScriptFunction_Construct(RValue* result, CInstance* function, CInstance* other, int argc, RValue* args);
using JSBuiltinAccessor = bool (*)(CInstance* self, int32_t index, RValue* value);
QZObjectBase* JS_CreateBuiltinFunction(JSBuiltinAccessor accessor, int length);
QZObjectBase* JS_CreateAccessorProperty(JSBuiltinAccessor getter, JSBuiltinAccessor setter);
int JS_HasInstance(QZObjectBase* function, RValue* value);
// The function object of a game script.
bool JS_MakeScriptFunction(RValue* out, int32_t scriptIndex);
QZObjectBase* JS_CreateNativeFunction(TRoutine handler, int length, bool constructible);
QZObjectBase* JS_CreateNativeAccessor(TRoutine getter, TRoutine setter);
// The instance a run-time built-in function of the tw object works on when
// called with this object: this when it is an instance, else the running
// code's own instance, as a direct call of the function would have it.
CInstance* JS_RuntimeFunctionSelf(QZObjectBase* thisObject);

// --- exceptions ---
// The exception in flight and where it goes (JSThrowState, g_jsThrow,
// JS_Unwinding) are the machine's: vm/vm_exceptions.h.
void JS_Throw(const RValue* value);
void JS_DispatchException();
void JS_CreateErrorObject(const char* name, QZObjectBase* prototype, RValue* out, int argc, RValue* args);
void JS_ThrowTypeError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
// Frees a call frame's chain of handler records.
void JS_FreeTryHandlers(void* first);
// Drops the exception state (a new game or shutdown).
void JS_ResetExceptions();

// --- sorting, random numbers and resource names ---
using JSSortCompare = int (*)(const void* context, const RValue* a, const RValue* b);
// Sorts values[first .. last]; 0, or the abort code a comparison gave (-5 a
// value was not convertible or the compare function is no object, -4 an
// exception is in flight).
int JS_QuickSort(RValue* values, int64_t first, int64_t last, const void* context, JSSortCompare compare);
constexpr int kJSSortNotConvertible = -5;
constexpr int kJSSortThrown = -4;
// context: the compare function value.
int JS_SortCompareWithFunction(const void* context, const RValue* a, const RValue* b);
int JS_SortCompareDefault(const void* context, const RValue* a, const RValue* b);
int Sort_AbortCode(int status);
bool Number_IsSignClear(double value);

// --- for-in ---
void JS_FreeForInIterator(RValue* value);
// Marks the objects that the for-in iterators held by running code walk
// (a loop over an object that nothing else holds keeps it to its end).
void JS_MarkForInIterators(GcMarker& marker);

// --- arrays ---
// The element store of an Array or Arguments object, or null.
QZObjectBase* JS_ElementStore(const QZObjectBase* object);
int ArrayStore_SetElement(QZObjectBase* store, int64_t index, const RValue* value);
bool JS_GetIndexed(const RValue* object, const RValue* key, RValue* out);
int JS_PutIndexed(const RValue* object, const RValue* key, const RValue* value);
void JS_Array_GetOwnProperty(QZObjectBase* object, RValue* out, const char* name);
int JS_Array_DefineOwnProperty(QZObjectBase* object, const char* name, RValue* value, bool throwFlag);
void JS_Array_Put(QZObjectBase* object, const RValue* value, const char* name);
void JS_NewArray(RValue* result, int32_t slots);
// Appends a copy of the value at the store's count (attributes 6); false when
// the length limit refused it (a RangeError is on its way).
bool JS_ArrayAppend(QZObjectBase* array, const RValue* value);
// An element index name: digits only (the empty name counts, as 0).
bool JS_IsIndexName(const char* name, int64_t* index);

// --- the kept prototypes and the global object ---
struct JSPrototypes {
  QZObjectBase* object = nullptr;
  QZObjectBase* function = nullptr;
  QZObjectBase* array = nullptr;
  QZObjectBase* string = nullptr;
  QZObjectBase* boolean = nullptr;
  QZObjectBase* number = nullptr;
  QZObjectBase* date = nullptr;
  QZObjectBase* regexp = nullptr;
  QZObjectBase* error = nullptr;
  QZObjectBase* evalError = nullptr;
  QZObjectBase* rangeError = nullptr;
  QZObjectBase* referenceError = nullptr;
  QZObjectBase* syntaxError = nullptr;
  QZObjectBase* typeError = nullptr;
  QZObjectBase* uriError = nullptr;
};
extern JSPrototypes g_jsPrototypes;
// The global object, the global scope object and the tw object.
extern QZObjectBase* g_jsGlobalObject;
extern QZObjectBase* g_jsGlobalScope;
extern QZObjectBase* g_jsTwObject;
bool JS_RuntimeActive();
// Builds the built-in objects in their twelve steps (JS_InitRuntime runs it).
void JS_InitBuiltins();

// The names the run-time lists as built-in variables (the global object's
// accessor properties; instances make accessors for the others).
bool Variable_IsBuiltinName(const char* name);

// --- profiler and GC roots ---
// Marks what the runtime keeps (called by the collector).
void JS_MarkRoots(GcMarker& marker);
