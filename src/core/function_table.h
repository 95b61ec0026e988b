// The table of built-in script functions, registered by name at start-up. The
// mapping from any name to a function id (scripts, extensions and built-ins)
// is the machine's (vm/function_lookup.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "core/for_each_constant.h"
#include "core/name_block.h"

struct RValue;
class CInstance;

using TRoutine = void (*)(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// A built-in's handler, declared or defined: TRoutine's signature, where a
// handler need not read every parameter.
#define QZ_HANDLER(name)                                                                 \
  void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,           \
            [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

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

// The compiler's internal built-ins ("@@...@@"): reached only by the call
// instructions of the code shapes that the compiler makes in object mode,
// never as function objects or from a plain-mode game.
inline bool Function_IsInternalName(const char* name) { return name && name[0] == '@' && name[1] == '@'; }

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
// Empties the table (its room is kept for the next registrations).
void Function_FreeTable();

// The entries. A group of built-ins added whole (Function_AddAll) takes its
// ids at once, but its entries are written as they are first needed: by a
// look by name, Function_GetEntry, Function_Entry or Function_Table. Until
// then an entry reads as zero (no name, no handler). Read inline: every
// built-in call checks its id against the count, and code whose ids came
// from a look by name reads their entries here.
extern FunctionEntry* g_functions;
extern int g_functionCount;
inline int Function_Count() { return g_functionCount; }
int Function_Capacity();
// The entry of an id below the count, written if it was not yet.
FunctionEntry* Function_FillEntry(int index);
inline FunctionEntry* Function_Entry(int index) {
  FunctionEntry* entry = &g_functions[index];
  return entry->name ? entry : Function_FillEntry(index);
}
// The whole table, every entry written.
void Function_FillAll();
extern bool g_functionsAllFilled;
inline const FunctionEntry* Function_Table() {
  if (!g_functionsAllFilled) [[unlikely]] Function_FillAll();
  return g_functions;
}

// One group's registrations, walked in order.
struct FunctionRegistration {
  const char* name;
  TRoutine handler;
  int argumentCount;
};

// A group of built-ins as the table keeps it until its entries are needed:
// its names (a NameBlock) and the routine that writes an entry.
struct FunctionGroup {
  const char* text;
  const uint16_t* offsets;
  const char* firsts;
  int count;
  // (The group's first entry, and the index of the one to write or -1.)
  void (*fill)(FunctionEntry* entries, int index);
};
void Function_AddGroup(const FunctionGroup& group);

template <const auto& kTable>
struct FunctionGroupOf {
  static constexpr std::size_t kCount = std::size(kTable);
  using Names = NameBlock<kCount, [](std::size_t i) { return kTable[i].name; }>;
  // Writes the entry of the index, or with -1 every entry not yet written.
  // Each entry's routine and count are constants in the code (see
  // ForEachConstant): a table of them would be one of addresses.
  static void Fill(FunctionEntry* entries, int index) {
    ForEachConstant<kCount>([&](auto i) {
      if (index == static_cast<int>(i()) || (index < 0 && !entries[i].name)) {
        entries[i] = FunctionEntry{&Names::kText[Names::kOffsets[i]], kTable[i].handler, kTable[i].argumentCount, -1};
      }
    });
  }
};

// A constexpr group's registrations, in order, in one call.
template <const auto& kTable>
void Function_AddAll() {
  using Group = FunctionGroupOf<kTable>;
  using Names = typename Group::Names;
  Function_AddGroup(FunctionGroup{Names::kText.data(), Names::kOffsets.data(), Names::kFirsts.data(),
                                  static_cast<int>(Group::kCount), &Group::Fill});
}
