// JSON.parse of the script object runtime on any text: it gives a value or
// throws a SyntaxError, and a text that json-c reads whole as an object
// gives a script object that stringify writes again.
#include <json-c/json.h>

#include <cstddef>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QZObjectBase* json = TheJsonObject();
  if (!json) std::abort();
  // Script texts end at their first NUL.
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  RValue argument, result;
  JS_MakeString(&argument, text.c_str());
  RValue_MarkEmpty(&result);
  JS_JSON_Parse(&result, reinterpret_cast<CInstance*>(json), nullptr, 1, &argument);
  const bool threw = g_jsThrow.inFlight;
  if (threw && !JS_IsObjectValue(&g_jsThrow.value)) std::abort();
  if (JsonCReadsAnObject(text)) {
    if (threw || !JS_IsObjectValue(&result)) std::abort();
    RValue written;
    RValue_MarkEmpty(&written);
    JS_JSON_Stringify(&written, reinterpret_cast<CInstance*>(json), nullptr, 1, &result);
    if (written.Kind() != VALUE_STRING || !JsonCReadsAnObject(JS_Text(&written))) std::abort();
    RValue_Clear(&written);
  }
  RValue_Clear(&result);
  RValue_Clear(&argument);
  JS_ResetExceptions();
  GC_Collect(nullptr);
  return 0;
}
