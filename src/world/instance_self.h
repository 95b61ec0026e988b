// How a built-in function that works on its calling instance (self), or on
// the other instance, is handed them. In JavaScript mode self and other may
// be script objects (a with-block over an object, a method, a function value
// called with an object as this) or the record of an instance that has left
// the game; neither is ever handed on as an instance. The groups' tables name
// such a function through one of the two wrappers:
// - OnInstance: the function's work is on self; a script object as self is
//   the run-time's error and the function is not run;
// - IfInstance: self is used only in some cases (a relative position, -1 for
//   the own image, "not me"); a script object as self reads as no instance.
// With either, a retired record reads as no instance (null), and so does a
// script object as other. Every function that names its self or other
// parameter to reach an instance is in one of them; the script object
// runtime's own functions and those that only read variables of self (which
// work for any object) take self as it is.
#pragma once

#include "core/function_table.h"
#include "world/instance.h"

// Whether the value is null or a live instance's record: what a built-in may
// use as an instance as it is.
inline bool Builtin_IsInstanceOrNone(const CInstance* p) {
  return !p || static_cast<const QZObjectBase*>(p)->kindFlag == kObjectKindInstance;
}

// self and other as the function is to see them; false, after the run-time's
// error, when it is not to run. handler: the wrapper (its name leads the
// error message).
bool Builtin_TakeInstances(TRoutine handler, bool required, CInstance** self, CInstance** other);

template <TRoutine F>
void OnInstance(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (!Builtin_IsInstanceOrNone(self) || !Builtin_IsInstanceOrNone(other)) [[unlikely]] {
    if (!Builtin_TakeInstances(&OnInstance<F>, true, &self, &other)) return;
  }
  F(result, self, other, argc, args);
}

template <TRoutine F>
void IfInstance(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (!Builtin_IsInstanceOrNone(self) || !Builtin_IsInstanceOrNone(other)) [[unlikely]] {
    Builtin_TakeInstances(&IfInstance<F>, false, &self, &other);
  }
  F(result, self, other, argc, args);
}
