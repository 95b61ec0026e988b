/*
 * Lets compiled scripts and events work with plain doubles on top of the run-time's RValue
 * interface. A read goes into a temporary value that is marked empty, filled, turned into a number
 * by RealOf and cleared; a write wraps the double in a real and hands it over. Args gathers
 * arguments for Call, CallReal and CallScript, and With drives a run-time iterator. Built-in
 * variables and functions are reached through link entries, so their ids and indices must be
 * resolved before the first use.
 */
#include "game/compiled.h"

#include "core/args.h"
#include "gameplay/debug_message.h"
#include "vm/variables.h"

namespace fennel {

double RealOf(const RValue* value) {
  double number = 0.0;
  return value && RValue_AsNumber(value, &number) ? number : 0.0;
}

void SetOwn(CInstance* self, int s, double value) { RValue_SetReal(&self->slots[s], value); }

double Builtin(CInstance* self, const LinkVariableEntry& variable) {
  RValue out;
  RValue_MarkEmpty(&out);
  Variable_GetValue(self, variable.id, kArrayNoIndex, &out);
  const double v = RealOf(&out);
  // Releases whatever the read put in out, such as a string; v already holds the number.
  RValue_Clear(&out);
  return v;
}

void SetBuiltin(CInstance* self, const LinkVariableEntry& variable, double value) {
  RValue v;
  RValue_MarkEmpty(&v);
  RValue_SetReal(&v, value);
  Variable_SetValue(self, variable.id, kArrayNoIndex, &v);
}

double BuiltinOn(int32_t target, const LinkVariableEntry& variable) {
  RValue out;
  RValue_MarkEmpty(&out);
  Variable_GetOnTarget(target, variable.id, kArrayNoIndex, &out);
  const double v = RealOf(&out);
  RValue_Clear(&out);
  return v;
}

double SlotOn(int32_t target, int s) {
  RValue out;
  RValue_MarkEmpty(&out);
  Variable_GetSlotOnTarget(target, s, kArrayNoIndex, &out);
  const double v = RealOf(&out);
  RValue_Clear(&out);
  return v;
}

void SlotValueOn(int32_t target, int s, RValue* out) {
  // Drops the old content first, so out must be a valid RValue on entry; clearing the new content
  // is left to the caller.
  RValue_Clear(out);
  Variable_GetSlotOnTarget(target, s, kArrayNoIndex, out);
}

void SetSlotOn(int32_t target, int s, double value) {
  RValue v;
  RValue_MarkEmpty(&v);
  RValue_SetReal(&v, value);
  Variable_SetSlotOnTarget(target, s, kArrayNoIndex, &v);
}

Args::Args(std::initializer_list<double> reals) {
  for (double r : reals) Real(r);
}

Args::~Args() {
  for (int i = 0; i < count_; ++i) RValue_Clear(&values_[i]);
}

Args& Args::Real(double v) {
  RValue_MarkEmpty(&values_[count_]);
  RValue_SetReal(&values_[count_], v);
  // Points into this object's own values_, which is why Args cannot be copied: a copied pointer
  // would still lead to the source's values.
  pointers_[count_] = &values_[count_];
  ++count_;
  return *this;
}

Args& Args::Text(const char* text) {
  RValue_MarkEmpty(&values_[count_]);
  RValue_CreateString(&values_[count_], text);
  pointers_[count_] = &values_[count_];
  ++count_;
  return *this;
}

Args& Args::Value(const RValue* v) {
  RValue_MarkEmpty(&values_[count_]);
  RValue_Copy(&values_[count_], v);
  pointers_[count_] = &values_[count_];
  ++count_;
  return *this;
}

RValue* Call(CInstance* self, CInstance* other, RValue* result, const LinkFunctionEntry& function, Args& args) {
  return Function_CallByIndex(self, other, result, args.count(), function.index, args.data());
}

double CallReal(CInstance* self, CInstance* other, RValue* result, const LinkFunctionEntry& function, Args& args) {
  return RealOf(Call(self, other, result, function, args));
}

double CallScript(NativeScriptFunction script, CInstance* self, CInstance* other, RValue* result, Args& args) {
  script(self, other, result, args.count(), args.data());
  return RealOf(result);
}

void ShowText(const char* text) {
  RValue v;
  RValue_MarkEmpty(&v);
  RValue_CreateString(&v, text);
  Debug_ShowMessage(&v);
  RValue_Clear(&v);
}

With::With(CInstance*& self, CInstance*& other, int32_t target) : self_(self), other_(other) {
  // self_ and other_ are references to the caller's variables, so the loop body sees the instances
  // the iterator selects.
  count_ = WithIterator_Begin(&it_, &self_, &other_, target);
}

// Also runs when the loop is left by break or return.
With::~With() { WithIterator_End(&it_, &self_, &other_); }

bool With::Next() {
  if (count_ <= 0) return false;
  // Begin has placed self on the first instance already.
  if (!started_) {
    started_ = true;
    return true;
  }
  // Reached from the second call on; stepping on the first would skip the first instance.
  return WithIterator_Next(&it_, &self_);
}

bool ValuesEqual(const RValue* a, double b) {
  RValue right;
  RValue_MarkEmpty(&right);
  RValue_SetReal(&right, b);
  return Compiled_ValuesEqual(a, &right);
}

}  // namespace fennel
