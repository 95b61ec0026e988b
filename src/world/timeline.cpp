/*
 * Keeps the time lines in three parallel arrays (objects, names, name ownership flags) that share
 * one index and one count. Loading frees the old table, checks the chunk's bounds and then fills
 * slot after slot; a failure on the way frees whatever was built. Preparing walks the filled slots
 * and borrows the shared event context while it does. A slot can be empty, so lookups check both
 * the range and the pointer. Adding and deleting change all three arrays together, which keeps a
 * name at the index of its time line.
 */
#include "world/timeline.h"

#include <cstdio>
#include <cstring>

#include "vm/builtin_variables.h"
#include "core/memory_manager.h"
#include "core/console.h"
#include "io/game_data.h"
#include "world/timeline_moments.h"

namespace {

// Names read from the game data point into it and are not owned; names made
// while the game runs are (their owned flag is set).
CTimeLine** g_timeLines = nullptr;
const char** g_timeLineNames = nullptr;
uint8_t* g_timeLineNameOwned = nullptr;
int g_timeLineCount = 0;

// Pointer and flag are both reset, so a second call on the same slot finds nothing owned to free.
void FreeName(int i) {
  if (g_timeLineNameOwned[i]) MemoryManager_Free(const_cast<char*>(g_timeLineNames[i]));
  g_timeLineNames[i] = nullptr;
  g_timeLineNameOwned[i] = 0;
}

void FreeTable() {
  for (int i = 0; i < g_timeLineCount; ++i) {
    delete g_timeLines[i];
    FreeName(i);
  }
  MemoryManager_Free(g_timeLines);
  MemoryManager_Free(g_timeLineNames);
  MemoryManager_Free(g_timeLineNameOwned);
  g_timeLines = nullptr;
  g_timeLineNames = nullptr;
  g_timeLineNameOwned = nullptr;
  g_timeLineCount = 0;
}

bool LoadTable(const uint8_t* data, uint32_t length, const uint8_t* base) {
  const GameDataState& g = g_gameData;
  if (!base || data < base || static_cast<uint64_t>(data - base) + length > g.size) {
    DebugConsole->Output("The game data is damaged: the TMLN chunk does not lie in the game data\n");
    return false;
  }
  TmlnChunk chunk;
  chunk.base = base;
  chunk.start = static_cast<uint32_t>(data - base);
  chunk.end = chunk.start + length;
  // The count must be readable before it can size the offset table. Multiplying by 4ull keeps a
  // huge count from wrapping: 0x40000001 * 4 would be 4 in 32 bits and pass the check.
  if (!chunk.Fits(chunk.start, 4) || !chunk.Fits(chunk.start + 4, chunk.U32(chunk.start) * 4ull)) {
    DebugConsole->Output("The game data is damaged: the time line table runs past the TMLN chunk\n");
    return false;
  }
  const uint32_t count = chunk.U32(chunk.start);
  if (count == 0) return true;
  g_timeLines = static_cast<CTimeLine**>(QZ_ALLOC_ZERO(sizeof(CTimeLine*) * count));
  g_timeLineNames = static_cast<const char**>(QZ_ALLOC_ZERO(sizeof(const char*) * count));
  g_timeLineNameOwned = static_cast<uint8_t*>(QZ_ALLOC_ZERO(count));
  // Set before the loop, so that after a failure halfway FreeTable visits every slot; those not
  // reached yet are null from the zeroed allocation.
  g_timeLineCount = static_cast<int>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = chunk.U32(chunk.start + 4 + 4 * i);
    if (entry == 0) continue;
    auto* line = new CTimeLine;
    // Stored before it is loaded, so the table already owns it if loading fails.
    g_timeLines[i] = line;
    if (!line->LoadFromChunk(chunk, entry)) return false;
    // LoadFromChunk has checked that the entry's first 8 bytes lie in the chunk, so the name
    // offset can be read now. Offset 0 leaves the time line without a name.
    if (const uint32_t nameOffset = chunk.U32(entry)) {
      const char* name = GameData_GetString(nameOffset);
      if (!name) {
        DebugConsole->Output("The game data is damaged: the name of time line %u does not lie in the game data\n", i);
        return false;
      }
      g_timeLineNames[i] = name;
    }
  }
  return true;
}

}  // namespace

void TimeLine_Init() { FreeTable(); }

bool TimeLine_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  FreeTable();
  if (LoadTable(data, length, base)) return true;
  // Nothing of a damaged chunk is kept.
  FreeTable();
  return false;
}

bool TimeLine_Prepare() {
  // Preparing sets the event context of each moment for error reports; the
  // game starts with the context it had.
  HeldVariableState& context = g_heldVariables;
  const int32_t savedObject = context.eventObject, savedType = context.eventType, savedNumber = context.eventNumber;
  bool ok = true;
  for (int i = 0; i < g_timeLineCount && ok; ++i) {
    if (!g_timeLines[i]) continue;
    // The time line's id serves as the event object; CTimeLine::Prepare sets the type and number
    // itself.
    context.eventObject = i;
    ok = g_timeLines[i]->Prepare();
  }
  context.eventObject = savedObject;
  context.eventType = savedType;
  context.eventNumber = savedNumber;
  return ok;
}

void TimeLine_Unload() { FreeTable(); }

void TimeLine_Finalize() { FreeTable(); }

int TimeLine_Count() { return g_timeLineCount; }

bool TimeLine_Exists(int index) { return TimeLine_Get(index) != nullptr; }

CTimeLine* TimeLine_Get(int index) {
  return index >= 0 && index < g_timeLineCount ? g_timeLines[index] : nullptr;
}

const char* TimeLine_GetName(int index) {
  if (!TimeLine_Get(index)) return "<undefined>";
  const char* name = g_timeLineNames[index];
  return name ? name : "<undefined>";
}

int TimeLine_Find(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < g_timeLineCount; ++i) {
    if (g_timeLines[i] && g_timeLineNames[i] && std::strcmp(g_timeLineNames[i], name) == 0) return i;
  }
  return -1;
}

// The new id is the old count, even when a deletion left the last slot empty: with 3 slots, the
// last one empty, the new time line gets id 3.
int TimeLine_Add() {
  const int id = g_timeLineCount;
  const size_t n = static_cast<size_t>(id) + 1;
  g_timeLines = static_cast<CTimeLine**>(QZ_REALLOC(g_timeLines, sizeof(CTimeLine*) * n));
  g_timeLineNames = static_cast<const char**>(QZ_REALLOC(g_timeLineNames, sizeof(const char*) * n));
  g_timeLineNameOwned = static_cast<uint8_t*>(QZ_REALLOC(g_timeLineNameOwned, n));
  char name[32];
  std::snprintf(name, sizeof name, "__newtimeline%d", id);
  g_timeLines[id] = new CTimeLine;
  g_timeLineNames[id] = QZ_STRDUP(name);
  g_timeLineNameOwned[id] = 1;
  g_timeLineCount = id + 1;
  return id;
}

bool TimeLine_Delete(int index) {
  if (!TimeLine_Exists(index)) return false;
  delete g_timeLines[index];
  // Must come before the shift, while the slot still holds the deleted time line's name.
  FreeName(index);
  // Later time lines move down one id; the last slot is left empty.
  const int last = g_timeLineCount - 1;
  for (int i = index; i < last; ++i) {
    g_timeLines[i] = g_timeLines[i + 1];
    g_timeLineNames[i] = g_timeLineNames[i + 1];
    g_timeLineNameOwned[i] = g_timeLineNameOwned[i + 1];
  }
  // The slot below has taken over these pointers, or they were just freed if index was the last
  // slot, so they are cleared without freeing. With 3 slots, deleting 1 moves 2 to 1 and clears 2.
  g_timeLines[last] = nullptr;
  g_timeLineNames[last] = nullptr;
  g_timeLineNameOwned[last] = 0;
  return true;
}
