#include "core/function_table.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/memory_manager.h"

FunctionEntry* g_functions = nullptr;
int g_functionCount = 0;
bool g_functionsAllFilled = true;

namespace {

// The first byte of each entry's name, beside the table (as many as it has
// room for): a walk by name reads these and compares only the names that
// begin alike.
char* g_firstBytes = nullptr;

int g_functionCapacity = 0;
// Entries the table's mapping holds (at least the capacity). The mapping is
// taken with room for many more entries than a start registers: its pages
// are backed only as entries are written, and an entry not yet written
// reads as zero.
int g_functionBlockEntries = 0;
size_t g_mappedBytes = 0;
// Entries past the count that may still hold what an emptied table wrote.
int g_staleEntries = 0;
constexpr int kFunctionBlockMin = 16384;
constexpr size_t kPage = 4096;

// The table in runs of entries, in id order: a group added whole (its names
// and the routine that writes its entries) or entries added one by one
// (written as they are added; no routine).
struct Segment {
  int base;
  int count;
  const char* text;
  const uint16_t* offsets;
  void (*fill)(FunctionEntry* base, int index);
};
std::vector<Segment> g_segments;

const Segment& SegmentOf(int index) {
  // The last run that begins at or before the index.
  auto it = std::upper_bound(g_segments.begin(), g_segments.end(), index,
                             [](int i, const Segment& s) { return i < s.base; });
  return *(it - 1);
}

// An entry's name, written or not.
const char* NameAt(int index) {
  if (const char* name = g_functions[index].name) return name;
  const Segment& s = SegmentOf(index);
  return s.text + s.offsets[index - s.base];
}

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
    if (*cell == 0 || std::strcmp(NameAt(*cell - 1), name) == 0) return cell;
  }
}

void IndexUpTo(int count) {
  for (; g_indexed < count; ++g_indexed) {
    uint16_t* cell = IndexCell(NameAt(g_indexed));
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

// The first entry of a name by a walk of the table, or -1.
int Walk(const char* name) {
  // (Most names differ in their first byte.)
  const char first = name[0];
  for (const Segment& s : g_segments) {
    const char* firsts = g_firstBytes + s.base;
    for (int j = 0; j < s.count; ++j) {
      const void* at = std::memchr(firsts + j, first, static_cast<size_t>(s.count - j));
      if (!at) break;
      j = static_cast<int>(static_cast<const char*>(at) - firsts);
      const char* entryName = s.fill ? s.text + s.offsets[j] : g_functions[s.base + j].name;
      if (std::strcmp(entryName, name) == 0) return s.base + j;
    }
  }
  return -1;
}

size_t PagesOf(size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

// Room for the given number of entries, in steps of the growth.
void MakeRoom(int entries) {
  while (g_functionCapacity < entries) g_functionCapacity += kFunctionTableGrowth;
  if (g_functionCapacity <= g_functionBlockEntries) return;
  const int blockEntries = std::max(g_functionCapacity, std::max(2 * g_functionBlockEntries, kFunctionBlockMin));
  const size_t bytes = PagesOf(sizeof(FunctionEntry) * static_cast<size_t>(blockEntries));
  void* block = g_functions ? mremap(g_functions, g_mappedBytes, bytes, MREMAP_MAYMOVE)
                            : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                                   -1, 0);
  if (block == MAP_FAILED) Memory_OutOfMemory(bytes);
  void* firsts = std::realloc(g_firstBytes, static_cast<size_t>(blockEntries));
  if (!firsts) Memory_OutOfMemory(static_cast<size_t>(blockEntries));
  g_functions = static_cast<FunctionEntry*>(block);
  g_mappedBytes = bytes;
  g_firstBytes = static_cast<char*>(firsts);
  g_functionBlockEntries = static_cast<int>(bytes / sizeof(FunctionEntry));
}

[[gnu::noinline]] void AddAfterGrowing(const char* name, char first, TRoutine handler, int argumentCount) {
  MakeRoom(g_functionCount + 1);
  Function_AddWithFirst(name, first, handler, argumentCount);
}

}  // namespace

const FunctionEntry* g_currentFunction = nullptr;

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
  if (g_segments.empty() || g_segments.back().fill) {
    g_segments.push_back(Segment{at, 1, nullptr, nullptr, nullptr});
  } else {
    g_segments.back().count += 1;
  }
}

void Function_AddGroup(const FunctionGroup& group) {
  if (group.count <= 0) return;
  MakeRoom(g_functionCount + group.count);
  // The group's entries must read as unwritten.
  if (g_staleEntries > g_functionCount) {
    std::memset(static_cast<void*>(g_functions + g_functionCount), 0,
                sizeof(FunctionEntry) * static_cast<size_t>(g_staleEntries - g_functionCount));
    g_staleEntries = g_functionCount;
  }
  std::memcpy(g_firstBytes + g_functionCount, group.firsts, static_cast<size_t>(group.count));
  g_segments.push_back(Segment{g_functionCount, group.count, group.text, group.offsets, group.fill});
  g_functionCount += group.count;
  g_functionsAllFilled = false;
}

FunctionEntry* Function_FillEntry(int index) {
  FunctionEntry* entry = &g_functions[index];
  if (!entry->name) {
    const Segment& s = SegmentOf(index);
    if (s.fill) s.fill(g_functions + s.base, index - s.base);
  }
  return entry;
}

void Function_FillAll() {
  for (const Segment& s : g_segments) {
    if (s.fill) s.fill(g_functions + s.base, -1);
  }
  g_functionsAllFilled = true;
}

void Function_Replace(const char* name, TRoutine handler) {
  if (!name || !*name) return;
  const int index = Walk(name);
  if (index >= 0) Function_FillEntry(index)->handler = handler;
}

bool Function_FindBuiltin(const char* name, int* index) {
  *index = -1;
  if (!name || !*name) return false;
  int found = -1;
  if (Indexed()) {
    const uint16_t cell = *IndexCell(name);
    if (cell == 0) return false;
    found = static_cast<int>(cell - 1);
  } else {
    found = Walk(name);
    if (found < 0) return false;
  }
  // What finds an id by name reads its entry next, often straight from the
  // table: it is written now.
  Function_FillEntry(found);
  *index = found;
  return true;
}

void Function_GetEntry(int index, FunctionEntry** entry, TRoutine* handler, int* argumentCount) {
  if (index < 0 || index >= g_functionCount) return;
  FunctionEntry* e = Function_FillEntry(index);
  if (entry) *entry = e;
  if (handler) *handler = e->handler;
  if (argumentCount) *argumentCount = e->argumentCount;
}

void Function_FreeTable() {
  // The mapping stays for the next registrations (a game change registers
  // the built-ins again) and goes with the process. The entries are left as
  // they are (this is the end of most runs): a group added later clears its
  // own.
  g_staleEntries = std::max(g_staleEntries, g_functionCount);
  g_functionCount = 0;
  g_functionCapacity = 0;
  g_segments.clear();
  g_functionsAllFilled = true;
  DropIndex();
}

int Function_Capacity() { return g_functionCapacity; }
