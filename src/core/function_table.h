// The table of built-in script functions, registered by name at start-up. The
// mapping from any name to a function id (scripts, extensions and built-ins)
// is the machine's (vm/function_lookup.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "core/for_each_constant.h"

struct RValue;
class CInstance;

using TRoutine = void (*)(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

constexpr int kFunctionTableGrowth = 500;
constexpr int kScriptFunctionIdBase = 100000;
constexpr int kScriptExecuteFunctionId = 499999;
constexpr int kExtensionFunctionIdBase = 500000;

struct FunctionEntry {
  // The name as registered: it must outlive the entry (the built-ins' names
  // are string constants).
  const char* name;
  TRoutine handler;
  int32_t argumentCount;  // -1: variable
  int32_t id;
};

// The built-in function being called (set before every built-in call); its
// name leads the argument readers' messages. Null outside a call.
extern const FunctionEntry* g_currentFunction;

// Adds an entry holding the name itself, not a copy (null stands for "").
// `first` is the name's first byte (a look by name compares it before the
// name: a registration of a constant name passes it as a constant, and the
// name's own bytes are not read as the table is filled).
void Function_AddWithFirst(const char* name, char first, TRoutine handler, int argumentCount);
inline void Function_Add(const char* name, TRoutine handler, int argumentCount) {
  Function_AddWithFirst(name, name ? name[0] : '\0', handler, argumentCount);
}
void Function_Replace(const char* name, TRoutine handler);
// The table index of a built-in function by name.
bool Function_FindBuiltin(const char* name, int* index);
void Function_GetEntry(int index, FunctionEntry** entry, TRoutine* handler, int* argumentCount);
// Empties the table (its block is kept for the next registrations).
void Function_FreeTable();

// Read inline: every built-in call checks its id against the count.
extern FunctionEntry* g_functions;
extern int g_functionCount;
inline int Function_Count() { return g_functionCount; }
int Function_Capacity();
inline const FunctionEntry* Function_Table() { return g_functions; }

// One group's registrations, walked in order.
struct FunctionRegistration {
  const char* name;
  TRoutine handler;
  int argumentCount;
};

// A constexpr group's registrations, in order, one call each (see
// ForEachConstant).
template <const auto& kTable>
void Function_AddAll() {
  ForEachConstant<std::size(kTable)>([](auto i) {
    Function_AddWithFirst(kTable[i].name, kTable[i].name[0], kTable[i].handler, kTable[i].argumentCount);
  });
}
