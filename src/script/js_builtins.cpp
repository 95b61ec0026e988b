// The kept prototypes (made at load as plain objects with their class; the
// built-in objects fill them), the global object and scope, and the roots the
// collector keeps for the runtime.
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "script/js_functions.h"
#include "script/js_internal.h"
#include "vm/variables.h"

JSPrototypes g_jsPrototypes;
QZObjectBase* g_jsGlobalObject = nullptr;
QZObjectBase* g_jsGlobalScope = nullptr;
QZObjectBase* g_jsTwObject = nullptr;

QZObjectBase* JS_ArrayLengthAccessor();
void JS_SetArrayLengthAccessor(QZObjectBase* accessor);

namespace {

QZObjectBase* PlainPrototype(const char* className) {
  RValue v;
  JS_CreateObject(&v);
  JS_SetClass(v.obj, className);
  return v.obj;
}

void AddValue(QZObjectBase* o, const char* name, const RValue* value, uint32_t attributes) {
  JS_StoreProperty(o, name, kJSSlotUnknown, value, attributes);
}

void AddReal(QZObjectBase* o, const char* name, double d, uint32_t attributes) {
  RValue v;
  v.v64 = 0;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  AddValue(o, name, &v, attributes);
}

void AddObject(QZObjectBase* o, const char* name, QZObjectBase* value, uint32_t attributes) {
  RValue v;
  JS_SetObject(&v, value);
  AddValue(o, name, &v, attributes);
}

void MarkRoot(QZObjectBase* o, uint8_t* marks, int32_t count) {
  if (o) QZObjectBase::Mark(o, marks, count);
}

}  // namespace

bool JS_RuntimeActive() { return g_jsPrototypes.object != nullptr; }

void JS_InitRuntime() {
  JS_ResetExceptions();
  JS_SetArrayLengthAccessor(nullptr);
  g_jsPrototypes = JSPrototypes{};
  if (!g_globalObject) Variable_SetSlotCounts(0, 0);
  ObjectBase_SetRootMarker(JS_MarkRoots);

  // Object.prototype ends every chain.
  QZObjectBase* objectProto = JS_AllocObject();
  RValue null;
  JS_SetNull(&null);
  JS_SetName(objectProto, kNamePrototype, &null, kJSConfigurable | kJSWritable);
  JS_SetClass(objectProto, "Object");
  JS_SetNameBool(objectProto, kNameExtensible, true, 0);
  JS_SetNamePointer(objectProto, kNameGetOwnProperty, reinterpret_cast<const void*>(&JS_Object_GetOwnProperty));
  JS_SetNamePointer(objectProto, kNameDefineOwnProperty, reinterpret_cast<const void*>(&JS_Object_DefineOwnProperty));
  JS_SetNamePointer(objectProto, kNameDelete, reinterpret_cast<const void*>(&JS_Object_Delete));
  g_jsPrototypes.object = objectProto;

  QZObjectBase* functionProto = PlainPrototype("[[Function]]");
  JS_SetNamePointer(functionProto, kNameCallCpp, reinterpret_cast<const void*>(&JS_FunctionProto_Call));
  AddReal(functionProto, "length", 0, 0);
  g_jsPrototypes.function = functionProto;

  g_jsPrototypes.array = PlainPrototype("[[Array]]");
  g_jsPrototypes.string = PlainPrototype("String");
  g_jsPrototypes.boolean = PlainPrototype("Boolean");
  g_jsPrototypes.number = PlainPrototype("Number");
  g_jsPrototypes.date = PlainPrototype("Date");
  g_jsPrototypes.regexp = PlainPrototype("RegExp");
  g_jsPrototypes.error = PlainPrototype("Error");
  QZObjectBase** errors[] = {&g_jsPrototypes.evalError,   &g_jsPrototypes.rangeError, &g_jsPrototypes.referenceError,
                             &g_jsPrototypes.syntaxError, &g_jsPrototypes.typeError,  &g_jsPrototypes.uriError};
  for (QZObjectBase** e : errors) {
    *e = PlainPrototype("Error");
    JS_SetNameObject(*e, kNamePrototype, g_jsPrototypes.error, 0);
  }

  // The global object: the loader made it; the tw object follows it in the
  // scope chain.
  QZObjectBase* global = g_globalObject;
  g_jsGlobalObject = global;
  g_jsGlobalScope = global;
  RValue undefinedValue;
  RValue_MarkEmpty(&undefinedValue);
  AddValue(global, "undefined", &undefinedValue, 0);
  AddReal(global, "NaN", std::numeric_limits<double>::quiet_NaN(), 0);
  AddReal(global, "Infinity", std::numeric_limits<double>::infinity(), 0);
  AddObject(global, "isNaN", JS_CreateNativeFunction(JS_Global_IsNaN, 0, false), kJSConfigurable | kJSWritable);
  AddObject(global, "isFinite", JS_CreateNativeFunction(JS_Global_IsFinite, 0, false), kJSConfigurable | kJSWritable);
  JS_SetNameObject(global, kNamePrototype, objectProto, 0);
  JS_SetClass(global, "Object");
  JS_SetNameBool(global, kNameExtensible, true, 0);
  JS_SetNamePointer(global, kNameGetOwnProperty, reinterpret_cast<const void*>(&JS_Object_GetOwnProperty));
  JS_SetNamePointer(global, kNameDelete, reinterpret_cast<const void*>(&JS_Object_Delete));
  JS_SetNamePointer(global, kNameDefineOwnProperty, reinterpret_cast<const void*>(&JS_Object_DefineOwnProperty));
  RValue tw;
  JS_CreateObject(&tw);
  g_jsTwObject = tw.obj;
  AddObject(global, "tw", g_jsTwObject, kJSEnumerable);
  AddObject(global, "global", global, kJSEnumerable);
  global->scopeLink = g_jsTwObject;
  g_jsTwObject->scopeLink = nullptr;
  g_scopeHead = g_jsGlobalScope;
}

void JS_ShutdownRuntime() {
  JS_ResetExceptions();
  if (g_scopeHead == g_jsGlobalScope) g_scopeHead = nullptr;
  g_jsPrototypes = JSPrototypes{};
  g_jsGlobalObject = nullptr;
  g_jsGlobalScope = nullptr;
  g_jsTwObject = nullptr;
  JS_SetArrayLengthAccessor(nullptr);
  if (ObjectBase_RootMarker() == JS_MarkRoots) ObjectBase_SetRootMarker(nullptr);
}

void JS_MarkRoots(uint8_t* marks, int32_t count) {
  const JSPrototypes& p = g_jsPrototypes;
  for (QZObjectBase* o : {p.object, p.function, p.array, p.string, p.boolean, p.number, p.date, p.regexp, p.error,
                          p.evalError, p.rangeError, p.referenceError, p.syntaxError, p.typeError, p.uriError}) {
    MarkRoot(o, marks, count);
  }
  MarkRoot(g_jsGlobalScope, marks, count);
  MarkRoot(g_jsTwObject, marks, count);
  MarkRoot(JS_ArrayLengthAccessor(), marks, count);
  if (JS_IsObjectValue(&g_jsThrow.value)) MarkRoot(g_jsThrow.value.obj, marks, count);
}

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
