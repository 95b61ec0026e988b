// JSON.parse of the script object runtime on any text: it gives a value or
// throws a SyntaxError, the same (value, or error message) whether the text
// is read directly or through json-c's tree, and a text that json-c reads
// whole as an object gives a script object that stringify writes again, the
// same text both ways.
#include <json-c/json.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/runtime_error.h"
#include "script/js_functions.h"
#include "script/js_runtime.h"
#include "script/script_startup.h"
#include "vm/code.h"
#include "vm/variables.h"
#include "world/instance_lists.h"

namespace {

QZObjectBase* TheJsonObject() {
  static QZObjectBase* json = [] {
    // Uncaught script exceptions are only recorded.
    g_vmCollectingErrors = true;
    g_javaScriptMode = true;
    Variable_SetSlotCounts(0, 0);
    JS_InitRuntime();
    RValue v;
    RValue_MarkEmpty(&v);
    JS_Get(g_jsGlobalObject, &v, "JSON");
    return JS_IsObjectValue(&v) ? v.obj : nullptr;
  }();
  return json;
}

bool JsonCReadsAnObject(const std::string& text) {
  json_tokener* tokener = json_tokener_new();
  json_object* parsed = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()));
  const bool whole = json_tokener_get_error(tokener) == json_tokener_success &&
                     json_tokener_get_parse_end(tokener) == text.size() &&
                     json_object_get_type(parsed) == json_type_object;
  json_object_put(parsed);
  json_tokener_free(tokener);
  return whole;
}

// A parse's outcome written out whole: the exception's message, or each
// member's name and value with objects opened in place.
std::string Outcome(const RValue& v, int depth = 0) {
  if (depth == 0 && g_jsThrow.inFlight) {
    RValue message;
    RValue_MarkEmpty(&message);
    if (JS_IsObjectValue(&g_jsThrow.value)) JS_Get(g_jsThrow.value.obj, &message, "message");
    std::string text = std::string("throw ") + JS_Text(&message);
    RValue_Clear(&message);
    return text;
  }
  char number[40];
  switch (v.Kind()) {
    case VALUE_REAL:
      std::snprintf(number, sizeof number, "%a", v.real);
      return number;
    case VALUE_STRING:
      return std::string("\"") + JS_Text(&v) + "\"";
    case VALUE_OBJECT: {
      std::string out = "{";
      JSPropertyIterator it;
      JS_PropertyIterator_Init(&it, v.obj, 0);
      RValue key, value;
      while (JS_PropertyIterator_Next(&it, &key, &value)) {
        out += std::string(JS_Text(&key)) + "/" + std::to_string(value.flags) + "=" + Outcome(value, depth + 1) + ",";
        RValue_Clear(&key);
        RValue_Clear(&value);
      }
      JS_PropertyIterator_Release(&it);
      return out + "}";
    }
    default:
      return "kind " + std::to_string(v.Kind());
  }
}

std::string Parsed(QZObjectBase* json, RValue* argument, RValue* result, bool direct) {
  g_jsJsonDirect = direct;
  RValue_MarkEmpty(result);
  JS_JSON_Parse(result, reinterpret_cast<CInstance*>(json), nullptr, 1, argument);
  g_jsJsonDirect = true;
  std::string outcome = Outcome(*result);
  JS_ResetExceptions();
  return outcome;
}

std::string Stringified(QZObjectBase* json, RValue* value, bool direct) {
  g_jsJsonDirect = direct;
  RValue written;
  RValue_MarkEmpty(&written);
  JS_JSON_Stringify(&written, reinterpret_cast<CInstance*>(json), nullptr, 1, value);
  g_jsJsonDirect = true;
  if (written.Kind() != VALUE_STRING) std::abort();
  std::string text = JS_Text(&written);
  RValue_Clear(&written);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QZObjectBase* json = TheJsonObject();
  if (!json) std::abort();
  // Script texts end at their first NUL.
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  RValue argument, result, theirs;
  JS_MakeString(&argument, text.c_str());
  RValue_MarkEmpty(&result);
  JS_JSON_Parse(&result, reinterpret_cast<CInstance*>(json), nullptr, 1, &argument);
  const bool threw = g_jsThrow.inFlight;
  if (threw && !JS_IsObjectValue(&g_jsThrow.value)) std::abort();
  const std::string outcome = Outcome(result);
  JS_ResetExceptions();
  if (outcome != Parsed(json, &argument, &theirs, false)) std::abort();
  if (JsonCReadsAnObject(text)) {
    if (threw || !JS_IsObjectValue(&result)) std::abort();
    const std::string written = Stringified(json, &result, true);
    if (!JsonCReadsAnObject(written) || written != Stringified(json, &result, false)) std::abort();
  }
  RValue_Clear(&theirs);
  RValue_Clear(&result);
  RValue_Clear(&argument);
  JS_ResetExceptions();
  GC_Collect(nullptr);
  return 0;
}
