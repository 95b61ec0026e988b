// The JSON object (step 12 of the built-ins): parse and stringify through
// json-c, a shallow bridge between JSON objects and script objects.
#include <json-c/json.h>

#include <cstdio>
#include <cstring>

#include "io/json.h"
#include "script/js_functions.h"
#include "script/js_internal.h"

namespace {

void JsJsonSetReal(RValue* v, double d) {
  v->v64 = 0;
  v->real = d;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

// A member value (or a top-level value) as a script value; false for JSON
// null, which is left out of objects.
void ConvertObject(json_object* json, RValue* out);

bool ConvertValue(json_object* json, RValue* out) {
  RValue_MarkEmpty(out);
  switch (json_object_get_type(json)) {
    case json_type_null:
      return false;
    case json_type_object:
      ConvertObject(json, out);
      return true;
    case json_type_array:
      JsJsonSetReal(out, 0.0);
      return true;
    default:
      Json_ToRValue(json, out);
      return true;
  }
}

void ConvertObject(json_object* json, RValue* out) {
  JS_CreateObject(out);
  QZObjectBase* o = out->obj;
  // json-c keeps one member per key, so every name is new to the object.
  json_object_object_foreach(json, key, member) {
    RValue value;
    if (!ConvertValue(member, &value)) continue;
    JS_AddNewProperty(o, key, &value, kJSAttributeMask);
    RValue_Clear(&value);
  }
}

}  // namespace

void JS_JSON_Parse(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue text;
  RValue_MarkEmpty(&text);
  const RValue arg = JS_Arg(argc, args, 0);
  const int status = JS_ToString(&text, &arg);
  if (status != kJSOk || JS_Unwinding()) {
    RValue_Clear(&text);
    if (status == kJSFailed && !JS_Unwinding()) {
      JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    }
    return;
  }
  const char* s = JS_Text(&text);
  const size_t length = std::strlen(s);
  json_tokener* tokener = json_tokener_new();
  if (!tokener) {
    RValue_Clear(&text);
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return;
  }
  // A text longer than the tokener can count is no JSON it could read.
  const int counted = length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(length);
  json_object* parsed = json_tokener_parse_ex(tokener, s, counted);
  const json_tokener_error error = json_tokener_get_error(tokener);
  const size_t end = json_tokener_get_parse_end(tokener);
  json_tokener_free(tokener);
  RValue_Clear(&text);
  // The tokener and what it made go before either error is thrown.
  if (end < length) {
    json_object_put(parsed);
    char message[96];
    std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                  static_cast<int>(end));
    JS_ThrowSyntaxError(message);
    return;
  }
  if (error != json_tokener_success) {
    json_object_put(parsed);
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return;
  }
  RValue made;
  if (!ConvertValue(parsed, &made)) RValue_MarkEmpty(&made);
  json_object_put(parsed);
  JS_ResultTake(result, &made);
}

void JS_JSON_Stringify(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) {
    JS_ResultUndefined(result);
    return;
  }
  json_object* json = nullptr;
  if (JS_IsObjectValue(&args[0])) {
    QZObjectBase* o = args[0].obj;
    json = json_object_new_object();
    JSPropertyIterator it;
    JS_PropertyIterator_Init(&it, o, 1);
    RValue key, value;
    while (JS_PropertyIterator_Next(&it, &key, &value)) {
      if (o->scriptFlags & kJSFlagShadow) {
        // A named property and a slot share the name: the lookup decides.
        RValue found;
        JS_LookupRaw(o, &found, JS_Text(&key));
        RValue_Clear(&value);
        RValue_Copy(&value, &found);
      }
      json_object_object_add(json, JS_Text(&key), Json_FromRValue(&value));
      RValue_Clear(&key);
      RValue_Clear(&value);
    }
    JS_PropertyIterator_Release(&it);
  } else {
    json = Json_FromRValue(&args[0]);
  }
  JS_ResultText(result, json_object_to_json_string(json));
  json_object_put(json);
}

// Step 12: the JSON object.
void JS_InitJSON() {
  QZObjectBase* json = JS_NewPlainObject();
  static const JSMethod kFunctions[] = {
      {"parse", JS_JSON_Parse, 0},
      {"stringify", JS_JSON_Stringify, 0},
  };
  JS_AddMethods(json, kFunctions, kJSConfigurable | kJSWritable);
  JS_AddObject(g_jsGlobalObject, "JSON", json, 0);
}
