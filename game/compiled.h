// What every compiled script and event of the game does the same way: own
// variables in self's slots, built-in variables by the ids of their link
// entries, built-in functions through the function table by the indices of
// theirs, other instances' variables by target, and the value and comparison
// rules of compiled code.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/stack_trace.h"
#include "core/value.h"
#include "core/value_operators.h"
#include "game/fennel.h"
#include "vm/vm.h"
#include "world/instance.h"

namespace fennel {

// A value's number (real, int32, int64, bool); 0 for any other kind.
double RealOf(const RValue* value);

// Own variables of self, by slot.
inline RValue* Own(CInstance* self, int s) { return &self->slots[s]; }
inline double OwnReal(CInstance* self, int s) { return RealOf(&self->slots[s]); }
void SetOwn(CInstance* self, int s, double value);

// Built-in variables of self, and of another instance or an object's first
// instance.
double Builtin(CInstance* self, const LinkVariableEntry& variable);
void SetBuiltin(CInstance* self, const LinkVariableEntry& variable, double value);
double BuiltinOn(int32_t target, const LinkVariableEntry& variable);

// Own variables of another instance (an instance id or an object index).
double SlotOn(int32_t target, int s);
void SetSlotOn(int32_t target, int s, double value);
// The value itself (for comparisons whose kinds are not tracked).
void SlotValueOn(int32_t target, int s, RValue* out);

// Argument lists of real numbers and texts, as the compiled code passes them:
// an array of pointers to values.
class Args {
 public:
  Args(std::initializer_list<double> reals);
  Args() = default;
  ~Args();
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  Args& Real(double v);
  Args& Text(const char* text);
  Args& Value(const RValue* v);
  int count() const { return count_; }
  RValue** data() { return pointers_; }

 private:
  static constexpr int kMax = 8;
  RValue values_[kMax] = {};
  RValue* pointers_[kMax] = {};
  int count_ = 0;
};

// Calls a built-in function of the function list; the result value holds
// what it returned.
RValue* Call(CInstance* self, CInstance* other, RValue* result, const LinkFunctionEntry& function, Args& args);
double CallReal(CInstance* self, CInstance* other, RValue* result, const LinkFunctionEntry& function, Args& args);
// A script of the game, called directly.
double CallScript(NativeScriptFunction script, CInstance* self, CInstance* other, RValue* result, Args& args);

// show_debug_message of a text made of parts joined with + (texts and the
// results of string()).
void ShowText(const char* text);

// A with statement: for (With w(self, other, target); w.Next();) { ... }.
class With {
 public:
  With(CInstance*& self, CInstance*& other, int32_t target);
  ~With();
  With(const With&) = delete;
  With& operator=(const With&) = delete;
  bool Next();

 private:
  CInstance*& self_;
  CInstance*& other_;
  WithIterator it_;
  int count_ = 0;
  bool started_ = false;
};

// Value comparisons with the run-time's epsilon when the kinds are not known.
bool ValuesEqual(const RValue* a, double b);

// A unit's result value: each script and event passes its own as the result
// of the calls it makes; it lives as long as the program.
struct UnitResult {
  RValue value;
  UnitResult() { RValue_MarkEmpty(&value); }
  RValue* get() { return &value; }
};

}  // namespace fennel
