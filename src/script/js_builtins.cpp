// The built-in objects' start: the twelve steps that make them, the global
// object with its values and functions, the tw object, the RegExp stubs, the
// building blocks the other steps share, and the roots the collector keeps
// for the runtime.
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "script/js_functions.h"
#include "script/js_internal.h"
#include "script/script_startup.h"
#include "vm/code.h"
#include "vm/constants.h"
#include "vm/variables.h"

// Builds the script runtime's built-in objects around the global object and takes them down again.
// JS_InitRuntime clears the shared state, installs the collector's root marker, then runs the
// twelve steps; these record their prototypes in g_jsPrototypes and publish names through the
// small helpers below. Names resolve along a scope chain that starts at the global object and goes
// on to the tw object. The globals here are plain pointers, so the objects behind them live only
// as long as JS_MarkRoots reports them. JS_ShutdownRuntime resets the same state, after which
// JS_RuntimeActive is false.
JSPrototypes g_jsPrototypes;
QZObjectBase* g_jsGlobalObject = nullptr;
// Head of the scope chain. JS_InitRuntime points it at the same object as g_jsGlobalObject, which
// is why JS_MarkRoots needs to mark only this one.
QZObjectBase* g_jsGlobalScope = nullptr;
QZObjectBase* g_jsTwObject = nullptr;

QZObjectBase* JS_ArrayLengthAccessor();
void JS_SetArrayLengthAccessor(QZObjectBase* accessor);

namespace {

// The accessor records of the instance built-in variables (the registered
// built-in variables that are not global names), one per variable, made with
// the built-ins and shared by every instance: the getter and setter act on
// whichever instance the property is read from.
struct InstanceAccessor {
  const char* name;
  QZObjectBase* record;
};
// The collector does not scan this vector by itself; JS_MarkRoots walks it, and without that the
// records could be freed while instances still use them.
std::vector<InstanceAccessor> g_instanceAccessors;

// Clears the list first, so that a second start does not keep records of the previous one. The
// name pointers are stored as they are, so the strings in g_builtinVariables must outlive the
// list.
void MakeInstanceAccessors() {
  g_instanceAccessors.clear();
  for (int i = 0; i < g_builtinVariableCount; ++i) {
    const BuiltinVariableEntry& entry = g_builtinVariables[i];
    // The opposite of the test in JS_InitGlobalObject: a named variable becomes either a property
    // of tw or an instance accessor, never both.
    if (!entry.name || Variable_IsBuiltinName(entry.name)) continue;
    g_instanceAccessors.push_back({entry.name, JS_CreateAccessorProperty(entry.getter, entry.setter)});
  }
}

}  // namespace

// --- building blocks of the built-in objects ---

void JS_AddReal(QZObjectBase* object, const char* name, double value, uint32_t attributes) {
  RValue v;
  v.v64 = 0;
  v.real = value;
  v.flags = 0;
  v.kind = VALUE_REAL;
  JS_AddProperty(object, name, &v, attributes);
}

void JS_AddObject(QZObjectBase* object, const char* name, QZObjectBase* value, uint32_t attributes) {
  RValue v;
  JS_SetObjectOrNull(&v, value);
  JS_AddProperty(object, name, &v, attributes);
}

void JS_AddText(QZObjectBase* object, const char* name, const char* text, uint32_t attributes) {
  RValue v;
  JS_MakeString(&v, text);
  JS_AddProperty(object, name, &v, attributes);
  // The local value owns the text made by JS_MakeString, so it is released once the property has
  // been added.
  RValue_Clear(&v);
}

// Returns a bare pointer that nothing roots yet. The caller has to store it where JS_MarkRoots can
// reach it before a collection may run.
QZObjectBase* JS_NewPlainObject() {
  RValue v;
  JS_CreateObject(&v);
  return v.obj;
}

QZObjectBase* JS_NewPrototypeObject(const char* className, QZObjectBase* prototype) {
  QZObjectBase* o = JS_NewPlainObject();
  JS_SetClass(o, className);
  JS_SetNameObject(o, kNamePrototype, prototype, 0);
  JS_SetNameBool(o, kNameExtensible, true, 0);
  return o;
}

void JS_AddMethods(QZObjectBase* object, const JSMethod* methods, size_t count, uint32_t attributes) {
  for (size_t i = 0; i < count; ++i) {
    JS_AddMethod(object, methods[i].name, methods[i].handler, methods[i].length, attributes);
  }
}

void JS_AddMethod(QZObjectBase* object, const char* name, TRoutine handler, int length, uint32_t attributes) {
  JS_AddObject(object, name, JS_CreateNativeFunction(handler, length, false), attributes);
}

QZObjectBase* JS_NewConstructor(TRoutine call, TRoutine construct, int length) {
  QZObjectBase* f = JS_CreateNativeFunction(call, length, false);
  // The construct routine is kept as a raw pointer under an internal name. With a null routine the
  // entry is not made at all, which leaves a function that has only its call routine.
  if (construct) JS_SetNamePointer(f, kNameConstruct, reinterpret_cast<const void*>(construct));
  return f;
}

// Ties the pair in both directions: the prototype gets a "constructor" property and the
// constructor's reserved slot gets the prototype, each with its own attributes. A null name skips
// the last step, so the constructor is linked but does not become a global name.
void JS_LinkConstructor(const char* name, QZObjectBase* constructor, QZObjectBase* prototype,
                        uint32_t constructorAttributes, uint32_t slotAttributes) {
  JS_AddObject(prototype, "constructor", constructor, constructorAttributes);
  // The slot may already hold a value, which has to be released before the new one is written over
  // it.
  RValue_Clear(&constructor->slots[kJSPrototypeSlot]);
  JS_SetObject(&constructor->slots[kJSPrototypeSlot], prototype, slotAttributes);
  if (name) JS_AddObject(g_jsGlobalObject, name, constructor, 0);
}

void JS_ResultReal(RValue* result, double value) {
  RValue_Clear(result);
  result->real = value;
  result->kind = VALUE_REAL;
}

void JS_ResultBool(RValue* result, bool value) {
  RValue_Clear(result);
  result->real = value ? 1.0 : 0.0;
  result->kind = VALUE_BOOL;
}

// The old result is released before the text is read, so text must not point into the string that
// result holds. The other result helpers also clear first, which lets a handler set its result
// more than once.
void JS_ResultText(RValue* result, const char* text) {
  RValue_Clear(result);
  JS_MakeString(result, text);
}

void JS_ResultObject(RValue* result, QZObjectBase* object) {
  RValue_Clear(result);
  JS_SetObjectOrNull(result, object);
}

void JS_ResultUndefined(RValue* result) { RValue_Clear(result); }

// Moves instead of copying: the payload goes over bit by bit and the source is marked empty, so a
// string or object keeps exactly one owner. Both pointers must differ, or the first clear would
// drop the value that is to be moved.
void JS_ResultTake(RValue* result, RValue* value) {
  RValue_Clear(result);
  *result = *value;
  // Property attributes that the source carried must not travel with a result.
  result->flags = 0;
  RValue_MarkEmpty(value);
}

// Converts the receiver to text. On true the caller owns the string in out and must clear it; on
// false out holds nothing and an exception is on its way.
bool JS_ThisText(CInstance* self, RValue* out) {
  RValue_MarkEmpty(out);
  auto* object = reinterpret_cast<QZObjectBase*>(self);
  if (!object) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  RValue thisValue;
  JS_SetObject(&thisValue, object);
  const int status = JS_ToString(out, &thisValue);
  // The status alone is not enough: the conversion can run a script's toString, so a pending
  // unwind also counts as failure.
  if (status == kJSOk && !JS_Unwinding()) return true;
  RValue_Clear(out);
  // Raises an error only when none is pending, so that an exception thrown by the script's own
  // toString is not replaced.
  if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError("NoMessage");
  return false;
}

// Property names are text, so an index is written in decimal. The largest 64-bit value,
// 18446744073709551615, takes 20 digits and a terminator.
JSIndexName::JSIndexName(uint64_t index) { std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(index)); }

// --- the runtime's start ---

bool JS_RuntimeActive() { return g_jsPrototypes.object != nullptr; }

// Resets everything a former run may have left before the first new object is made. The root
// marker goes in before the steps, so that a collection during them already sees the prototypes
// stored so far.
void JS_InitRuntime() {
  JS_ResetExceptions();
  JS_SetArrayLengthAccessor(nullptr);
  JS_OwnAllLayouts();
  g_jsPrototypes = JSPrototypes{};
  g_jsTwObject = nullptr;
  // The steps write straight into the global object, so one has to exist before its pointer is
  // taken below.
  if (!g_globalObject) Variable_SetSlotCounts(0, 0);
  ObjectBase_SetRootMarker(JS_MarkRoots);
  // The global object: the loader made it; the tw object follows it in the
  // scope chain.
  g_jsGlobalObject = g_globalObject;
  g_jsGlobalScope = g_globalObject;
  JS_InitBuiltins();
  // Set last, so name lookup starts at the global object only once its properties and the link to
  // tw are complete.
  g_scopeHead = g_jsGlobalScope;
}

// The order matters. The second step already makes native functions and links the global object to
// g_jsPrototypes.object, and later steps such as JS_InitRegExp use that same prototype as the
// parent of their own.
void JS_InitBuiltins() {
  JS_InitFunction();
  JS_InitGlobalObject();
  JS_InitObject();
  JS_InitArray();
  JS_InitString();
  JS_InitMath();
  JS_InitBoolean();
  JS_InitErrors();
  JS_InitNumber();
  JS_InitDate();
  JS_InitRegExp();
  JS_InitJSON();
}

// Step 2: the global object's values and functions, and the tw object that
// shows every built-in function, constant and built-in variable of the
// run-time.
void JS_InitGlobalObject() {
  QZObjectBase* global = g_jsGlobalObject;
  RValue undefinedValue;
  RValue_MarkEmpty(&undefinedValue);
  // With attributes 0 these three values are neither writable, enumerable nor configurable, unlike
  // the functions below, which a script may replace.
  JS_AddProperty(global, "undefined", &undefinedValue, 0);
  JS_AddReal(global, "NaN", std::numeric_limits<double>::quiet_NaN(), 0);
  JS_AddReal(global, "Infinity", std::numeric_limits<double>::infinity(), 0);
  static constexpr JSMethod kGlobalFunctions[] = {
      {"isNaN", JS_Global_IsNaN, 0},
      {"isFinite", JS_Global_IsFinite, 0},
      {"parseInt", JS_Global_ParseInt, 0},
      {"parseFloat", JS_Global_ParseFloat, 0},
      {"decodeURI", JS_Unimplemented, 0},
      {"decodeURIComponent", JS_Unimplemented, 0},
      {"encodeURI", JS_Unimplemented, 0},
      {"encodeURIComponent", JS_Unimplemented, 0},
  };
  JS_AddMethods<kGlobalFunctions>(global, kJSConfigurable | kJSWritable);
  // The global object was not made by the helpers here, so its prototype, class, extensible mark
  // and internal methods are put in place by hand.
  JS_SetNameObject(global, kNamePrototype, g_jsPrototypes.object, 0);
  JS_SetClass(global, "Object");
  JS_SetNameBool(global, kNameExtensible, true, 0);
  JS_SetNamePointer(global, kNameGetOwnProperty, reinterpret_cast<const void*>(&JS_Object_GetOwnProperty));
  JS_SetNamePointer(global, kNameDelete, reinterpret_cast<const void*>(&JS_Object_Delete));
  JS_SetNamePointer(global, kNameDefineOwnProperty, reinterpret_cast<const void*>(&JS_Object_DefineOwnProperty));

  QZObjectBase* tw = JS_NewPlainObject();
  g_jsTwObject = tw;
  const FunctionEntry* table = Function_Table();
  for (int i = 0; i < Function_Count(); ++i) {
    const FunctionEntry& entry = table[i];
    // The compiler's internal built-ins are no functions a game can name.
    if (!entry.handler || Function_IsInternalName(entry.name)) continue;
    QZObjectBase* f = JS_CreateNativeFunction(entry.handler, entry.argumentCount, false);
    // Tells the functions of the run-time's table apart from the script library's own, which do
    // not get this flag here.
    f->scriptFlags |= kJSFlagRuntimeFunction;
    JS_AddObject(tw, entry.name, f, kJSEnumerable);
  }
  const ConstantTable& constants = Constant_Table();
  for (int32_t i = 0; i < constants.count; ++i) {
    const char* name = constants.names[i];
    // The constant named global is left out; the global object receives a property of that name
    // below, which refers to itself.
    if (!name || std::strcmp(name, "global") == 0) continue;
    RValue value = constants.values[i];
    // The copy's flag word is cleared because the property's attributes come from the last
    // argument. The copy is shallow, so it is not cleared afterwards: the table still owns the
    // value.
    value.flags = 0;
    JS_AddProperty(tw, name, &value, kJSEnumerable);
  }
  for (int i = 0; i < g_builtinVariableCount; ++i) {
    const BuiltinVariableEntry& entry = g_builtinVariables[i];
    // For example "room" is in the list of Variable_IsBuiltinName and becomes an accessor on tw,
    // while a registered name that is not listed is left to MakeInstanceAccessors.
    if (!entry.name || !Variable_IsBuiltinName(entry.name)) continue;
    RValue record;
    JS_SetObject(&record, JS_CreateAccessorProperty(entry.getter, entry.setter));
    JS_AddProperty(tw, entry.name, &record, kJSEnumerable);
  }
  JS_AddObject(global, "tw", tw, kJSEnumerable);
  JS_AddObject(global, "global", global, kJSEnumerable);
  // The chain is global object, then tw, then the end, so a global property hides a run-time name
  // of the same spelling.
  g_jsGlobalScope->scopeLink = tw;
  tw->scopeLink = nullptr;
  MakeInstanceAccessors();
}

// Does nothing outside JavaScript mode or before the built-ins exist. Each instance gets its own
// properties, but they point to the shared records, so no accessor object is made per instance.
void JS_AddInstanceAccessors(QZObjectBase* instance) {
  if (!instance || !g_javaScriptMode || !JS_RuntimeActive()) return;
  for (const InstanceAccessor& a : g_instanceAccessors) instance->AddObject(a.name, a.record, kJSEnumerable);
}

// Step 11: regular expressions exist only as stubs that throw.
void JS_InitRegExp() {
  QZObjectBase* proto = JS_NewPrototypeObject("RegExp", g_jsPrototypes.object);
  g_jsPrototypes.regexp = proto;
  static constexpr JSMethod kMethods[] = {
      {"toString", JS_Unimplemented, 0},
      {"exec", JS_Unimplemented, 0},
      {"test", JS_Unimplemented, 0},
  };
  JS_AddMethods<kMethods>(proto, kJSConfigurable | kJSWritable);
  // The stub serves both as call and as construct routine, so RegExp(...) and new RegExp(...) end
  // the same way, while the bare name still resolves.
  QZObjectBase* constructor = JS_NewConstructor(JS_Unimplemented, JS_Unimplemented, 0);
  JS_LinkConstructor("RegExp", constructor, proto, 0, kJSConfigurable | kJSWritable);
}

void JS_ShutdownRuntime() {
  JS_ResetExceptions();
  // Must come before g_jsGlobalScope is nulled, since it compares with it. A scope head that
  // points elsewhere is left alone.
  if (g_scopeHead == g_jsGlobalScope) g_scopeHead = nullptr;
  JS_OwnAllLayouts();
  g_jsPrototypes = JSPrototypes{};
  g_jsGlobalObject = nullptr;
  g_jsGlobalScope = nullptr;
  g_jsTwObject = nullptr;
  g_instanceAccessors.clear();
  JS_SetArrayLengthAccessor(nullptr);
  JS_FreeUnitStrings();
  // Removes the marker only if it is still this one, so that a marker installed by someone else
  // survives.
  if (ObjectBase_RootMarker() == JS_MarkRoots) ObjectBase_SetRootMarker(nullptr);
}

// Reports the objects held by C++ globals. A new prototype field or a new static that holds an
// object needs an entry here, or a collection can free it while in use. Between the reset and the
// end of the steps some fields are still null, and marker.Object is handed those too.
void JS_MarkRoots(GcMarker& marker) {
  const JSPrototypes& p = g_jsPrototypes;
  for (QZObjectBase* o : {p.object, p.function, p.array, p.string, p.boolean, p.number, p.date, p.regexp, p.error,
                          p.evalError, p.rangeError, p.referenceError, p.syntaxError, p.typeError, p.uriError}) {
    marker.Object(o);
  }
  marker.Object(g_jsGlobalScope);
  marker.Object(g_jsTwObject);
  for (const InstanceAccessor& a : g_instanceAccessors) marker.Object(a.record);
  marker.Object(JS_ArrayLengthAccessor());
  // A thrown value sits outside every object while the stack unwinds, so it has to be marked on
  // its own.
  marker.Value(g_jsThrow.value);
  JS_MarkForInIterators(marker);
}

// Decides where a built-in variable appears: listed names go on tw, the others on instances, so
// adding a name here moves it. The match is exact and case-sensitive. Null gives false, and is
// tested first because a string_view cannot be made from it.
bool Variable_IsBuiltinName(const char* name) {
  static const std::unordered_set<std::string_view> kNames = {
      "application_surface", "argument", "argument0", "argument1", "argument2", "argument3", "argument4",
      "argument5", "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12",
      "argument13", "argument14", "argument15", "argument_count", "argument_relative", "async_load",
      "background_alpha", "background_blend", "background_color", "background_colour", "background_foreground",
      "background_height", "background_hspeed", "background_htiled", "background_index", "background_showcolor",
      "background_showcolour", "background_visible", "background_vspeed", "background_vtiled", "background_width",
      "background_x", "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width",
      "caption_health", "caption_lives", "caption_score", "current_day", "current_hour", "current_minute",
      "current_month", "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite",
      "debug_mode", "delta_time", "display_aa", "error_last", "error_occurred", "event_action", "event_number",
      "event_object", "event_type", "fps", "fps_real", "game_display_name", "game_id", "game_project_name",
      "game_save_id", "tarnwick_version", "health", "iap_data", "instance_count", "instance_id", "keyboard_key",
      "keyboard_lastchar", "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton",
      "mouse_x", "mouse_y", "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null",
      "program_directory", "room", "room_caption", "room_first", "room_height", "room_last", "room_persistent",
      "room_speed", "room_width", "score", "secure_mode", "show_health", "show_lives", "show_score",
      "temp_directory", "transition_color", "transition_kind", "transition_steps", "undefined", "view_angle",
      "view_current", "view_enabled", "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object",
      "view_surface_id", "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview", "view_xport",
      "view_xview", "view_yport", "view_yview", "webgl_enabled"};
  return name && kNames.count(name) != 0;
}
