/*
 * Sorts out the arguments that the wrappers' quick check turned down: other quietly becomes null,
 * and self either becomes null or raises an error that keeps the function from running.
 */
#include "world/instance_self.h"

#include "core/runtime_error.h"

namespace {

// The name a handler is registered under, for the message.
const char* NameOf(TRoutine handler) {
  const FunctionEntry* table = Function_Table();
  for (int i = 0; i < Function_Count(); ++i) {
    if (table[i].handler == handler && table[i].name) return table[i].name;
  }
  return "a built-in function";
}

}  // namespace

bool Builtin_TakeInstances(TRoutine handler, bool required, CInstance** self, CInstance** other) {
  if (!Builtin_IsInstanceOrNone(*other)) *other = nullptr;
  if (Builtin_IsInstanceOrNone(*self)) return true;
  // The kind is read before the pointer is cleared on the next line.
  const bool retired = static_cast<const QZObjectBase*>(*self)->kindFlag == kObjectKindRetired;
  *self = nullptr;
  if (retired || !required) return true;
  Runtime_Error("%s works on an instance, and was called with a script object as its instance", NameOf(handler));
  return false;
}
