// The Error family's prototypes and constructors with Error.prototype's
// toString (step 8 of the built-ins); the construct handlers are with the
// exceptions.
#include <cstring>
#include <string>

#include "script/js_functions.h"
#include "script/js_internal.h"

namespace {

// "name" or "message" of the error as text; false when the handler is to
// stop. An absent property reads as the empty text.
bool Field(QZObjectBase* o, const char* name, std::string* out) {
  RValue v;
  RValue_MarkEmpty(&v);
  if (JS_Get(o, &v, name) == kJSThrown) return false;
  out->clear();
  if (v.Kind() == VALUE_UNSET) return true;
  RValue s;
  RValue_MarkEmpty(&s);
  const int status = JS_ToString(&s, &v);
  RValue_Clear(&v);
  if (status != kJSOk || JS_Unwinding()) {
    RValue_Clear(&s);
    if (status == kJSFailed && !JS_Unwinding()) JS_ThrowTypeError("NoMessage");
    return false;
  }
  *out = JS_Text(&s);
  RValue_Clear(&s);
  return true;
}

// One error type: its prototype under the parent and its constructor.
QZObjectBase* MakeErrorType(const char* name, TRoutine construct, QZObjectBase** kept, QZObjectBase* parent) {
  QZObjectBase* proto = JS_NewPrototypeObject("Error", parent);
  JS_AddText(proto, "name", name, 0);
  JS_AddText(proto, "message", "", 0);
  static constexpr JSMethod kMethods[] = {{"toString", JS_ErrorProto_ToString, 0}};
  JS_AddMethods<kMethods>(proto, 0);
  QZObjectBase* constructor = JS_NewConstructor(construct, construct, 0);
  JS_LinkConstructor(name, constructor, proto, 0, kJSConfigurable | kJSWritable);
  *kept = proto;
  return constructor;
}

}  // namespace

void JS_ErrorProto_ToString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
  auto* o = reinterpret_cast<QZObjectBase*>(self);
  if (!o || std::strcmp(JS_ClassOf(o), "Error") != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  std::string name, message;
  if (!Field(o, "name", &name) || !Field(o, "message", &message)) return;
  if (name.empty()) {
    JS_ResultText(result, message.c_str());
  } else if (!message.empty()) {
    JS_ResultText(result, (name + ": " + message).c_str());
  } else {
    JS_ResultText(result, name.c_str());
  }
}

// Step 8: Error and its six subtypes.
void JS_InitErrors() {
  JSPrototypes& p = g_jsPrototypes;
  MakeErrorType("Error", JS_Error_Construct, &p.error, p.object);
  MakeErrorType("EvalError", JS_EvalError_Construct, &p.evalError, p.error);
  MakeErrorType("RangeError", JS_RangeError_Construct, &p.rangeError, p.error);
  MakeErrorType("ReferenceError", JS_ReferenceError_Construct, &p.referenceError, p.error);
  MakeErrorType("SyntaxError", JS_SyntaxError_Construct, &p.syntaxError, p.error);
  MakeErrorType("TypeError", JS_TypeError_Construct, &p.typeError, p.error);
  MakeErrorType("URIError", JS_URIError_Construct, &p.uriError, p.error);
}
