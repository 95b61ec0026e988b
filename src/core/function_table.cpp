#include "core/function_table.h"

#include <cstdlib>
#include <cstring>

#include "core/memory_manager.h"

namespace {

FunctionEntry* g_functions = nullptr;
int g_functionCount = 0;
int g_functionCapacity = 0;

}  // namespace

const FunctionEntry* g_currentFunction = nullptr;

void Function_Add(const char* name, TRoutine handler, int argumentCount) {
  if (g_functionCount >= g_functionCapacity) {
    // Every entry is written whole when it is added, so the block's new tail
    // is not cleared first (a start registers some thousands).
    const int capacity = g_functionCapacity + kFunctionTableGrowth;
    void* grown = std::realloc(g_functions, sizeof(FunctionEntry) * capacity);
    if (!grown) Memory_OutOfMemory(sizeof(FunctionEntry) * capacity);
    g_functions = static_cast<FunctionEntry*>(grown);
    g_functionCapacity = capacity;
  }
  FunctionEntry& e = g_functions[g_functionCount++];
  // The copy fills the rest of the name with zeros.
  std::strncpy(e.name, name ? name : "", kFunctionNameMax - 1);
  e.name[kFunctionNameMax - 1] = '\0';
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
  std::free(g_functions);
  g_functions = nullptr;
  g_functionCount = 0;
  g_functionCapacity = 0;
}

int Function_Count() { return g_functionCount; }
int Function_Capacity() { return g_functionCapacity; }
const FunctionEntry* Function_Table() { return g_functions; }
