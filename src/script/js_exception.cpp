// The exception in flight, the search for its handler, the error objects and
// the runtime's own throws.
#include <cstring>
#include <string>

#include "core/args.h"
#include "core/runtime_error.h"
#include "script/js_internal.h"
#include "vm/vm_exceptions.h"

void JS_ResetExceptions() {
  RValue_Clear(&g_jsThrow.value);
  g_jsThrow.inFlight = false;
  g_jsThrow.unwinding = false;
  g_jsThrow.handlingContext = nullptr;
}

void JS_Throw(const RValue* value) {
  RValue copy;
  RValue_MarkEmpty(&copy);
  // Copied before the old value is released, so that throwing g_jsThrow.value itself again does
  // not lose it. The copy's contents then pass to g_jsThrow, which is why copy is not cleared.
  RValue_Copy(&copy, value);
  copy.flags = 0;
  RValue_Clear(&g_jsThrow.value);
  g_jsThrow.value = copy;
  g_jsThrow.inFlight = true;
  JS_DispatchException();
}

// Also called by JS_FinishFinally to go on with a pending exception. When a handler is found this
// only records where to resume and sets unwinding, then returns normally, so callers must check
// JS_Unwinding() and stop.
void JS_DispatchException() {
  JSThrowState& t = g_jsThrow;
  VMHandlerTarget target{};
  if (VM_FindExceptionHandler(&target)) {
    t.handlingContext = target.context;
    t.frameDistance = target.frameDistance;
    t.stackDistance = target.stackDistance;
    t.resume = target.resume;
    t.unwinding = true;
    return;
  }
  // Reset before the conversion, so that JS_Unwinding() below reports only a throw made by
  // JS_ToString itself.
  t.unwinding = false;
  t.handlingContext = nullptr;
  RValue text;
  RValue_MarkEmpty(&text);
  std::string shown;
  // The text of the value; an object without a primitive shows its class.
  RValue value = t.value;
  if (JS_ToString(&text, &value) == kJSOk && !JS_Unwinding()) {
    shown = JS_Text(&text);
  } else if (JS_IsObjectValue(&value)) {
    shown = std::string("[object ") + JS_ClassOf(value.obj) + "]";
  }
  RValue_Clear(&text);
  // A throw from the conversion above found no handler either.
  t.unwinding = false;
  t.handlingContext = nullptr;
  Runtime_Error("Unable to find a handler for exception %s", shown.c_str());
}

void JS_CreateErrorObject(const char* name, QZObjectBase* prototype, RValue* out, int argc, RValue* args) {
  const char* message = argc > 0 ? Arg_GetString(args, 0) : "";
  JS_CreateObject(out);
  QZObjectBase* o = out->obj;
  JS_SetNameObject(o, kNamePrototype, prototype, 0);
  // All seven error types share this class, which JS_ErrorProto_ToString demands; the name
  // property tells them apart.
  JS_SetClass(o, "Error");
  JS_SetNameBool(o, kNameExtensible, true, 0);
  RValue v;
  // A null text from the argument is stored as an empty message.
  JS_MakeString(&v, message ? message : "");
  JS_StoreProperty(o, "message", kJSSlotUnknown, &v, 0);
  RValue_Clear(&v);
  JS_MakeString(&v, name);
  JS_StoreProperty(o, "name", kJSSlotUnknown, &v, 0);
  RValue_Clear(&v);
  JS_MakePrototypeSlot(o, o, kJSConfigurable | kJSWritable);
}

namespace {

// Builds the same object as the construct handlers, with message as their one argument. It returns
// after the throw, so the calling handler must return by itself.
void ThrowError(const char* name, QZObjectBase* prototype, const char* message) {
  RValue text;
  JS_MakeString(&text, message);
  RValue error;
  RValue_MarkEmpty(&error);
  JS_CreateErrorObject(name, prototype, &error, 1, &text);
  JS_Throw(&error);
  RValue_Clear(&text);
}

}  // namespace

// The prototypes are read at the time of the throw, so JS_InitErrors must have run by then.
void JS_ThrowTypeError(const char* message) { ThrowError("TypeError", g_jsPrototypes.typeError, message); }
void JS_ThrowSyntaxError(const char* message) { ThrowError("SyntaxError", g_jsPrototypes.syntaxError, message); }
void JS_ThrowRangeError(const char* message) { ThrowError("RangeError", g_jsPrototypes.rangeError, message); }
void JS_ThrowReferenceError(const char* message) {
  ThrowError("ReferenceError", g_jsPrototypes.referenceError, message);
}

void JS_FreeTryHandlers(void* first) { VM_FreeTryHandlers(first); }
