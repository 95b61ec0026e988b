// The exception handlers that compiled code calls ("@@try_hook@@",
// "@@throw@@" ...), "$ERROR" and its twins, and the construct handlers of the
// seven error types.
#include "core/args.h"
#include "core/runtime_error.h"
#include "script/js_functions.h"
#include "script/js_internal.h"
#include "vm/vm_exceptions.h"
#include "vm/vm_exec.h"

namespace {

void MakeError(RValue* result, const char* name, QZObjectBase* prototype, int argc, RValue* args) {
  RValue made;
  RValue_MarkEmpty(&made);
  JS_CreateErrorObject(name, prototype, &made, argc, args);
  RValue_Clear(result);
  *result = made;
}

}  // namespace

void JS_Error_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  MakeError(result, "Error", g_jsPrototypes.error, argc, args);
}
void JS_EvalError_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  MakeError(result, "EvalError", g_jsPrototypes.evalError, argc, args);
}
void JS_RangeError_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  MakeError(result, "RangeError", g_jsPrototypes.rangeError, argc, args);
}
void JS_ReferenceError_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  MakeError(result, "ReferenceError", g_jsPrototypes.referenceError, argc, args);
}
void JS_SyntaxError_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  MakeError(result, "SyntaxError", g_jsPrototypes.syntaxError, argc, args);
}
void JS_TypeError_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  MakeError(result, "TypeError", g_jsPrototypes.typeError, argc, args);
}
void JS_URIError_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  MakeError(result, "URIError", g_jsPrototypes.uriError, argc, args);
}

void JS_TryHook(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  HandlerArgs<2> a(argc, args);
  const int32_t catchAddress = Arg_GetInt32(a, 0);
  const int32_t finallyAddress = Arg_GetInt32(a, 1);
  if (!VM_CurrentContext) return;
  // Only the code's own call of a handler that the load's check proved sets
  // one: an exception goes on only where the check walked.
  if (!VM_IsProvenTryHandler(catchAddress, finallyAddress)) {
    Runtime_Error("Unable to set an exception handler that the code does not declare");
    return;
  }
  VM_PushTryHandler(catchAddress, finallyAddress, args ? args + (argc > 0 ? argc : 0) : nullptr);
}

void JS_TryUnhook(RValue*, CInstance*, CInstance*, int, RValue*) { VM_PopTryHandler(); }

void JS_ThrowFunction(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  RValue undefinedValue;
  RValue_MarkEmpty(&undefinedValue);
  JS_Throw(argc > 0 ? &args[0] : &undefinedValue);
  // The check of the code takes a throw as the end of its way: when no
  // handler took it and the game goes on, the run that threw it ends.
  if (!JS_Unwinding()) VM_EndRun(VM_CurrentContext);
}

void JS_FinishCatch(RValue*, CInstance*, CInstance*, int, RValue*) {
  g_jsThrow.inFlight = false;
  g_jsThrow.handlingContext = nullptr;
}

void JS_FinishFinally(RValue* result, CInstance*, CInstance*, int, RValue*) {
  if (!g_jsThrow.inFlight) return;
  JS_DispatchException();
  RValue_Clear(result);
  RValue_Copy(result, &g_jsThrow.value);
}

void JS_TestFailed(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  HandlerArgs<1> a(argc, args);
  const char* text = Arg_GetString(a, 0);
  Runtime_Error("%s", text ? text : "");
}
