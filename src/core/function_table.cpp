#include "core/function_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/memory_manager.h"

FunctionEntry* g_functions = nullptr;
int g_functionCount = 0;

namespace {

int g_functionCapacity = 0;
// Entries the block holds (at least the capacity).
int g_functionBlockEntries = 0;
constexpr int kFunctionBlockMin = 4096;

}  // namespace

const FunctionEntry* g_currentFunction = nullptr;

void Function_Add(const char* name, TRoutine handler, int argumentCount) {
  if (g_functionCount >= g_functionCapacity) {
    g_functionCapacity += kFunctionTableGrowth;
    if (g_functionCapacity > g_functionBlockEntries) {
      // The block is taken large enough for every built-in at once (a start
      // registers some thousands), so that growing by steps moves no entries;
      // its pages past the last entry are never touched. Every entry is
      // written whole when it is added: the block is not cleared.
      const int entries = std::max(g_functionCapacity, std::max(2 * g_functionBlockEntries, kFunctionBlockMin));
      void* grown = std::realloc(g_functions, sizeof(FunctionEntry) * entries);
      if (!grown) Memory_OutOfMemory(sizeof(FunctionEntry) * entries);
      g_functions = static_cast<FunctionEntry*>(grown);
      g_functionBlockEntries = entries;
    }
    // The entries of the step are about to be written, one registration
    // after another: their pages are backed in one call.
    MemoryManager_Prefault(&g_functions[g_functionCount], sizeof(FunctionEntry) * (g_functionCapacity - g_functionCount));
  }
  FunctionEntry& e = g_functions[g_functionCount++];
  e.name = name ? name : "";
  e.handler = handler;
  e.argumentCount = argumentCount;
  e.id = -1;
}

void Function_Replace(const char* name, TRoutine handler) {
  if (!name) return;
  for (int i = 0; i < g_functionCount; ++i) {
    if (std::strcmp(g_functions[i].name, name) == 0) {
      g_functions[i].handler = handler;
      return;
    }
  }
}

bool Function_FindBuiltin(const char* name, int* index) {
  *index = -1;
  if (!name || !*name) return false;
  for (int i = 0; i < g_functionCount; ++i) {
    if (std::strcmp(g_functions[i].name, name) == 0) {
      *index = i;
      return true;
    }
  }
  return false;
}

void Function_GetEntry(int index, FunctionEntry** entry, TRoutine* handler, int* argumentCount) {
  if (index < 0 || index >= g_functionCount) return;
  if (entry) *entry = &g_functions[index];
  if (handler) *handler = g_functions[index].handler;
  if (argumentCount) *argumentCount = g_functions[index].argumentCount;
}

void Function_FreeTable() {
  // The block stays for the next registrations (a game change registers
  // the built-ins again) and goes with the process: unmapping it at the end
  // of a run cost more than the rest of the shutdown.
  g_functionCount = 0;
  g_functionCapacity = 0;
}

int Function_Capacity() { return g_functionCapacity; }
