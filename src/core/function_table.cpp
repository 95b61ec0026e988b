#include "core/function_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/memory_manager.h"

FunctionEntry* g_functions = nullptr;
int g_functionCount = 0;

namespace {

// The first byte of each entry's name, beside the table (as many as it has
// room for): a walk by name reads these and compares only the names that
// begin alike.
char* g_firstBytes = nullptr;

int g_functionCapacity = 0;
// Entries the block holds (at least the capacity).
int g_functionBlockEntries = 0;
// Room for the built-ins a start registers (some 2,230, in steps of the
// growth) and no more: the heap's room past it is backed as the heap grows,
// and a block with room to spare left pages backed and never written.
constexpr int kFunctionBlockMin = 5 * kFunctionTableGrowth;

// Names to table indexes, made once a game looks up more names than a
// start does (a game's load looks up every function its code calls, and a
// walk of some thousands of names for each took most of a large game's
// load); until then a look walks the table. Open addressing: each cell holds
// an index + 1 (0: empty), the first entry of a name only, as the walk
// finds it. Kept up with the entries added after it was made. (A table of
// 65535 entries or more is walked.)
constexpr int kWalksBeforeIndex = 8;
int g_walks = 0;
uint16_t* g_index = nullptr;
uint32_t g_indexMask = 0;  // cells - 1; 0: no index
int g_indexed = 0;         // the entries it holds: the first ones

uint32_t NameHash(const char* name) {
  uint32_t h = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = (h ^ *p) * 16777619u;
  return h;
}

// The cell of a name: its entry's, or the empty one where it would go.
uint16_t* IndexCell(const char* name) {
  for (uint32_t i = NameHash(name) & g_indexMask;; i = (i + 1) & g_indexMask) {
    uint16_t* cell = &g_index[i];
    if (*cell == 0 || std::strcmp(g_functions[*cell - 1].name, name) == 0) return cell;
  }
}

void IndexUpTo(int count) {
  for (; g_indexed < count; ++g_indexed) {
    uint16_t* cell = IndexCell(g_functions[g_indexed].name);
    if (*cell == 0) *cell = static_cast<uint16_t>(g_indexed + 1);
  }
}

void DropIndex() {
  std::free(g_index);
  g_index = nullptr;
  g_indexMask = 0;
  g_indexed = 0;
  g_walks = 0;
}

// The index, made or kept up; false when there is none (too few looks yet,
// or no memory for it: the walk still answers).
bool Indexed() {
  if (g_functionCount >= 0xFFFF) return false;
  if (!g_indexMask) {
    if (++g_walks <= kWalksBeforeIndex) return false;
    uint32_t cells = 1024;
    while (cells < 2u * static_cast<uint32_t>(g_functionCount)) cells *= 2;
    g_index = static_cast<uint16_t*>(std::calloc(cells, sizeof(uint16_t)));
    if (!g_index) return false;
    g_indexMask = cells - 1;
  }
  // (Past half full, the next look makes it again at twice the size.)
  if (static_cast<uint32_t>(g_functionCount) > (g_indexMask + 1) / 2) {
    DropIndex();
    g_walks = kWalksBeforeIndex;
    return Indexed();
  }
  IndexUpTo(g_functionCount);
  return true;
}

}  // namespace

const FunctionEntry* g_currentFunction = nullptr;

namespace {

// The next step of the table's room (out of the way of the registrations
// that fit, which are some thousands at every start).
void GrowTable() {
  g_functionCapacity += kFunctionTableGrowth;
  if (g_functionCapacity > g_functionBlockEntries) {
    // The block is taken large enough for every built-in at once, so that
    // growing by steps moves no entries. Every entry is written whole when
    // it is added: the block is not cleared.
    const int entries = std::max(g_functionCapacity, std::max(2 * g_functionBlockEntries, kFunctionBlockMin));
    void* grown = std::realloc(g_functions, sizeof(FunctionEntry) * entries);
    if (!grown) Memory_OutOfMemory(sizeof(FunctionEntry) * entries);
    g_functions = static_cast<FunctionEntry*>(grown);
    void* firsts = std::realloc(g_firstBytes, static_cast<size_t>(entries));
    if (!firsts) Memory_OutOfMemory(static_cast<size_t>(entries));
    g_firstBytes = static_cast<char*>(firsts);
    g_functionBlockEntries = entries;
  }
  // The entries of the step are about to be written, one registration
  // after another: their pages are backed in one call, up to the end of
  // the page the step ends in (the next step writes the rest of it, and
  // the page the step starts in is the last one's).
  constexpr size_t kPageRest = 4095;
  MemoryManager_Prefault(&g_functions[g_functionCount],
                         sizeof(FunctionEntry) * (g_functionCapacity - g_functionCount) + kPageRest);
}

[[gnu::noinline]] void AddAfterGrowing(const char* name, char first, TRoutine handler, int argumentCount) {
  GrowTable();
  Function_AddWithFirst(name, first, handler, argumentCount);
}

}  // namespace

void Function_AddWithFirst(const char* name, char first, TRoutine handler, int argumentCount) {
  if (g_functionCount >= g_functionCapacity) [[unlikely]] {
    // (A call in tail position: the common path keeps its arguments where
    // they came and saves no registers.)
    return AddAfterGrowing(name, first, handler, argumentCount);
  }
  const int at = g_functionCount;
  g_firstBytes[at] = name ? first : '\0';
  g_functions[at] = FunctionEntry{name ? name : "", handler, argumentCount, -1};
  g_functionCount = at + 1;
}

void Function_Replace(const char* name, TRoutine handler) {
  if (!name) return;
  for (int i = 0; i < g_functionCount; ++i) {
    if (g_firstBytes[i] == name[0] && std::strcmp(g_functions[i].name, name) == 0) {
      g_functions[i].handler = handler;
      return;
    }
  }
}

bool Function_FindBuiltin(const char* name, int* index) {
  *index = -1;
  if (!name || !*name) return false;
  if (Indexed()) {
    const uint16_t cell = *IndexCell(name);
    if (cell == 0) return false;
    *index = static_cast<int>(cell - 1);
    return true;
  }
  // (Most names differ in their first byte.)
  const char first = name[0];
  for (int i = 0; i < g_functionCount; ++i) {
    if (g_firstBytes[i] == first && std::strcmp(g_functions[i].name, name) == 0) {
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
  DropIndex();
}

int Function_Capacity() { return g_functionCapacity; }
