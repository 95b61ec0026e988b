// Handlers of the variable functions: each turns the name into a variable id
// and hands the id, the array index and the value to the variable access of
// core/variables.h, which decides what a missing variable reads as.
#include "gameplay/variable_functions.h"

#include <climits>
#include <cstdint>

#include "core/args.h"
#include "vm/variables.h"
#include "world/instance.h"
#include "world/error_report.h"

namespace {

constexpr int32_t kIndexLimit = kArrayRowStride;

enum class Scope { kGlobal, kLocal };

// An element index, or false (reported) when either part is 32000 or more.
// Negative parts go on to the array access, which refuses them; the combined
// index never wraps and never becomes the whole-variable mark.
bool ElementIndex(const RValue* args, int first, int parts, int32_t* index) {
  const int32_t i = Arg_GetInt32(args, first);
  const int32_t j = parts == 2 ? Arg_GetInt32(args, first + 1) : 0;
  if (i >= kIndexLimit || j >= kIndexLimit) {
    Error_ShowAction("Array index >= 32000", false);
    return false;
  }
  const int64_t combined = parts == 2 ? static_cast<int64_t>(i) * kIndexLimit + j : i;
  *index = combined <= INT32_MIN ? INT32_MIN + 1 : static_cast<int32_t>(combined);
  return true;
}

int32_t IdOf(const RValue* args, Scope scope) {
  return CodeVariable_GetIdInScope(Arg_GetString(args, 0), scope == Scope::kGlobal);
}

bool Read(Scope scope, CInstance* self, int32_t id, int32_t index, RValue* out) {
  if (id < 0) return false;
  if (scope == Scope::kGlobal) return Variable_GetGlobal(id, index, out);
  return self && Variable_GetValue(self, id, index, out);
}

void Write(Scope scope, CInstance* self, int32_t id, int32_t index, RValue* value) {
  if (id < 0) return;
  if (scope == Scope::kGlobal) {
    Variable_SetGlobal(id, index, value);
  } else if (self) {
    Variable_SetValue(self, id, index, value);
  }
}

// Whether a built-in variable's getter answers for the instance (none for
// the built-ins of the global scope).
bool BuiltinAnswers(CInstance* instance, int32_t id) {
  RValue value;
  RValue_MarkEmpty(&value);
  const bool answers = Variable_GetValue(instance, id, kArrayNoIndex, &value);
  RValue_Free(&value);
  return answers;
}

// Whether the variable holds a value. A game variable that was never given
// one can still be read (as the unset value), so a successful read alone
// does not make it exist; a built-in variable exists when its getter
// answers: a global one for the global forms, an instance's own one for the
// local forms (named as a global, it is a plain global variable).
void Exists(Scope scope, RValue* result, CInstance* self, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t id = IdOf(a, scope);
  bool exists = false;
  if (id < 0) {
    exists = false;
  } else if (scope == Scope::kGlobal) {
    exists = Variable_HasValue(g_globalObject, id) || (id < kBuiltinVariableIdLimit && BuiltinAnswers(nullptr, id));
  } else if (self && id < kBuiltinVariableIdLimit) {
    exists = BuiltinAnswers(self, id);
  } else {
    exists = Variable_HasValue(self, id);
  }
  RValue_SetReal(result, exists ? 1.0 : 0.0);
}

// parts: 0 the whole variable, 1 or 2 the indices after the name.
template <Scope kScope, int kParts>
void Get(RValue* result, CInstance* self, int argc, RValue* args) {
  const HandlerArgs<1 + kParts> a(argc, args);
  int32_t index = kArrayNoIndex;
  if (kParts > 0 && !ElementIndex(a, 1, kParts, &index)) return;
  Read(kScope, self, IdOf(a, kScope), index, result);
}

template <Scope kScope, int kParts>
void Set(CInstance* self, int argc, RValue* args) {
  const HandlerArgs<2 + kParts> a(argc, args);
  int32_t index = kArrayNoIndex;
  if (kParts > 0 && !ElementIndex(a, 1, kParts, &index)) return;
  Write(kScope, self, IdOf(a, kScope), index, const_cast<RValue*>(&static_cast<const RValue*>(a)[1 + kParts]));
}

}  // namespace

void F_VariableGlobalExists(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  Exists(Scope::kGlobal, result, self, argc, args);
}
void F_VariableGlobalGet(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  Get<Scope::kGlobal, 0>(result, self, argc, args);
}
void F_VariableGlobalArrayGet(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  Get<Scope::kGlobal, 1>(result, self, argc, args);
}
void F_VariableGlobalArray2Get(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  Get<Scope::kGlobal, 2>(result, self, argc, args);
}
void F_VariableGlobalSet(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  Set<Scope::kGlobal, 0>(self, argc, args);
}
void F_VariableGlobalArraySet(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  Set<Scope::kGlobal, 1>(self, argc, args);
}
void F_VariableGlobalArray2Set(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  Set<Scope::kGlobal, 2>(self, argc, args);
}
void F_VariableLocalExists(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  Exists(Scope::kLocal, result, self, argc, args);
}
void F_VariableLocalGet(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  Get<Scope::kLocal, 0>(result, self, argc, args);
}
void F_VariableLocalArrayGet(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  Get<Scope::kLocal, 1>(result, self, argc, args);
}
void F_VariableLocalArray2Get(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  Get<Scope::kLocal, 2>(result, self, argc, args);
}
void F_VariableLocalSet(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  Set<Scope::kLocal, 0>(self, argc, args);
}
void F_VariableLocalArraySet(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  Set<Scope::kLocal, 1>(self, argc, args);
}
void F_VariableLocalArray2Set(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  Set<Scope::kLocal, 2>(self, argc, args);
}
