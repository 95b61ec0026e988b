/*
 * Holds a time line's moments in two parallel arrays, times and tagged entries, and runs them.
 * Loading turns each time and data offset pair of the chunk into an owned event, while the editing
 * calls add or swap in scripts. The position searches and the insertion rely on ascending times.
 * Entries that are dropped go through one release function, which shares two globals with the
 * runner so that a running event is deleted only after it returns.
 */
#include "world/timeline_moments.h"

#include <cstring>

#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "core/memory_manager.h"
#include "vm/script.h"
#include "core/value.h"
#include "core/console.h"
#include "world/timeline.h"
#include "world/error_report.h"
#include "world/event.h"
#include "io/game_data.h"
#include "world/run_state.h"

namespace {

// The event of the moment that is running: a moment that removes itself (or
// clears its time line) must not free the code under its own feet, so its
// release waits until it returns.
CEvent* g_runningMoment = nullptr;
bool g_runningMomentReleased = false;

void DeleteEvent(CEvent* event) {
  // With the bytecode buffers the code record holds.
  Code_Delete(event->code);
  delete event;
}

}  // namespace

// Offsets count from the container's base, not from the chunk's start. Nothing is checked here, so
// callers test the range with Fits first.
uint32_t TmlnChunk::U32(uint32_t offset) const { return GameData_U32(base + offset); }

void TimeLine_ReleaseEntry(CTimeLine::Entry entry) {
  CEvent* event = CTimeLine::EventOf(entry);
  // Both a script entry and an empty entry (0) come out of EventOf as null, and neither owns
  // anything.
  if (!event) return;
  if (event == g_runningMoment) {
    // TimeLine_RunMoment sees this flag after Execute returns and deletes the event then.
    g_runningMomentReleased = true;
    return;
  }
  DeleteEvent(event);
}

CTimeLine::CTimeLine() : self(this) {}

CTimeLine::~CTimeLine() { Clear(); }

// Both arrays take the new length; new entries are empty. Entries cut off are
// the caller's to release.
void CTimeLine::Resize(int32_t count) {
  if (count <= 0) {
    MemoryManager_Free(entries);
    MemoryManager_Free(times);
    entries = nullptr;
    times = nullptr;
    entryCount = timeCount = 0;
    return;
  }
  MemoryManager_Resize(entries, sizeof(Entry) * count, __FILE__, __LINE__);
  MemoryManager_Resize(times, sizeof(int32_t) * count, __FILE__, __LINE__);
  // Zeroed entries matter to a load that fails halfway: Clear then walks the whole array and must
  // find 0 where no event was made yet.
  for (int32_t i = entryCount; i < count; ++i) {
    entries[i] = 0;
    times[i] = 0;
  }
  entryCount = timeCount = count;
}

void CTimeLine::Clear() {
  for (int32_t i = 0; i < entryCount; ++i) TimeLine_ReleaseEntry(entries[i]);
  Resize(0);
}

// An entry is a name offset, a moment count, then 8 bytes per moment: its time and the offset of
// its data. For an entry at 100, moment 2 starts at 100 + 8 + 16 = 124, with its data offset at
// 128.
bool CTimeLine::LoadFromChunk(const TmlnChunk& chunk, uint32_t e) {
  Clear();
  if (!chunk.Fits(e, 8)) {
    DebugConsole->Output("The game data is damaged: a time line entry runs past the TMLN chunk\n");
    return false;
  }
  const uint32_t count = chunk.U32(e + 4);
  if (!chunk.Fits(e + 8, count * 8ull)) {
    DebugConsole->Output("The game data is damaged: the %u moments of a time line run past the TMLN chunk\n", count);
    return false;
  }
  // Fits has bounded count * 8 by a 32-bit length, so count is below 2^29 and the cast cannot turn
  // negative.
  Resize(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t pair = e + 8 + 8 * i;
    times[i] = static_cast<int32_t>(chunk.U32(pair));
    const uint32_t data = chunk.U32(pair + 4);
    auto* event = new CEvent;
    // Stored before its data is read, so that Clear also releases an event whose loading fails.
    entries[i] = reinterpret_cast<Entry>(event);
    // The moment keeps its time and an event into which nothing was loaded; an action count of 0
    // below has the same result.
    if (data == 0) continue;
    // The event data is an action list: a count, then the action offsets.
    if (!chunk.Fits(data, 8)) {
      DebugConsole->Output("The game data is damaged: moment %u of a time line lies outside the TMLN chunk\n", i);
      Clear();
      return false;
    }
    if (chunk.U32(data) == 0) continue;
    if (!event->Load(chunk.base + data, chunk.end - data)) {
      DebugConsole->Output("The game data is damaged: the action of moment %u of a time line cannot be read\n", i);
      Clear();
      return false;
    }
  }
  return true;
}

// Overwrites the event type and number without restoring them; TimeLine_Prepare saves the context
// around this call and sets the event object. Script entries have no event and are skipped.
bool CTimeLine::Prepare() {
  HeldVariableState& context = g_heldVariables;
  context.eventType = kEventTypeTimeLine;
  for (int32_t i = 0; i < entryCount; ++i) {
    context.eventNumber = times[i];
    CEvent* event = EventOf(entries[i]);
    if (event && !event->Prepare()) return false;
  }
  return true;
}

CTimeLine::Entry CTimeLine::GetEvent(int32_t index) const {
  return index >= 0 && index < entryCount ? entries[index] : 0;
}

// The 0 given for a bad index is also a valid time, so it does not tell a caller that the index
// was wrong.
int32_t CTimeLine::GetTime(int32_t index) const { return index >= 0 && index < timeCount ? times[index] : 0; }

int32_t CTimeLine::FindTime(int32_t time) const {
  for (int32_t i = 0; i < timeCount; ++i) {
    if (times[i] == time) return i;
  }
  return -1;
}

// With times 10, 20, 30, position 15 or 20 gives 1 and position 31 gives 3, the count.
int32_t CTimeLine::FindFirstAtOrAfter(double position) const {
  if (timeCount == 0 || position > static_cast<double>(times[timeCount - 1])) return timeCount;
  for (int32_t i = 0; i < timeCount; ++i) {
    if (static_cast<double>(times[i]) >= position) return i;
  }
  return timeCount;
}

// With times 10, 20, 30, position 25 gives 1 and position 9 gives -1.
int32_t CTimeLine::FindLastAtOrBefore(double position) const {
  if (timeCount == 0 || static_cast<double>(times[0]) > position) return -1;
  for (int32_t i = timeCount - 1; i >= 0; --i) {
    if (static_cast<double>(times[i]) <= position) return i;
  }
  return -1;
}

void CTimeLine::InsertAt(int32_t index, int32_t time, Entry entry) {
  Resize(timeCount + 1);
  // Resize has already raised timeCount, so the old length is timeCount - 1. Inserting at 1 among
  // 3 moments makes timeCount 4 and moves 2 of them up.
  const size_t moved = static_cast<size_t>(timeCount - 1 - index);
  std::memmove(times + index + 1, times + index, moved * sizeof(int32_t));
  std::memmove(entries + index + 1, entries + index, moved * sizeof(Entry));
  times[index] = time;
  entries[index] = entry;
}

void CTimeLine::InsertMomentScript(int32_t time, int32_t script) {
  const int32_t before = FindLastAtOrBefore(time);
  if (before >= 0 && times[before] == time) return;
  // With times 10 and 20, time 15 finds before = 0 and goes in at 1; a time ahead of every moment
  // finds -1 and goes in at 0.
  InsertAt(before + 1, time, ScriptEntry(script));
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
  const int32_t index = FindTime(time);
  if (index < 0) return;
  TimeLine_ReleaseEntry(entries[index]);
  entries[index] = ScriptEntry(script);
}

void CTimeLine::DeleteMoment(int32_t time) {
  if (timeCount == 0) return;
  int32_t index = FindFirstAtOrAfter(time);
  // A time past the last moment gives the count, which is no valid index. With times 10 and 20,
  // time 25 is clamped to index 1, and the comparison below rejects it.
  if (index >= timeCount) index = timeCount - 1;
  if (times[index] != time) return;
  TimeLine_ReleaseEntry(entries[index]);
  const size_t moved = static_cast<size_t>(timeCount - 1 - index);
  std::memmove(times + index, times + index + 1, moved * sizeof(int32_t));
  std::memmove(entries + index, entries + index + 1, moved * sizeof(Entry));
  // The last slot now repeats its neighbour; it is cut off, not released.
  entries[timeCount - 1] = 0;
  Resize(timeCount - 1);
}

void TimeLine_RunMoment(CInstance* self, CInstance* other, int32_t timeLineIndex, int32_t moment) {
  if (g_runState.pendingRoomCode != kRoomCodeNone) return;
  const CTimeLine* line = TimeLine_Get(timeLineIndex);
  if (!line) return;
  const CTimeLine::Entry entry = line->GetEvent(moment);
  if (entry == 0) return;
  HeldVariableState& context = g_heldVariables;
  // Saved in locals because the code that runs may start another moment; each level puts back the
  // context it found.
  const int32_t savedObject = context.eventObject, savedType = context.eventType, savedNumber = context.eventNumber;
  context.eventObject = timeLineIndex;
  context.eventType = kEventTypeTimeLine;
  // The event number is the moment's time, not its index.
  context.eventNumber = line->GetTime(moment);
  if (CTimeLine::IsScript(entry)) {
    RValue result;
    RValue_MarkEmpty(&result);
    ScriptArguments none{0, nullptr};
    Script_Run(CTimeLine::ScriptOf(entry), self, other, 0, &result, &none);
    RValue_Clear(&result);
  } else if (CEvent* event = CTimeLine::EventOf(entry); event->code) {
    // Kept for a moment started from within another one, so that the outer event is marked as
    // running again afterwards.
    CEvent* const outer = g_runningMoment;
    const bool outerReleased = g_runningMomentReleased;
    g_runningMoment = event;
    g_runningMomentReleased = false;
    event->Execute(self, other);
    // The code may have destroyed the whole time line, so from here on only the event and the
    // saved locals are used, not line.
    if (g_runningMomentReleased) DeleteEvent(event);
    g_runningMoment = outer;
    g_runningMomentReleased = outerReleased;
  }
  context.eventObject = savedObject;
  context.eventType = savedType;
  context.eventNumber = savedNumber;
}
