// A time line's moments: at step t of the time line, run this. The times are
// kept ascending, one entry per time: an event read from the game data, or a
// script added while the game runs.
#pragma once

#include <cstdint>

class CEvent;
class CInstance;

// A TMLN chunk as its reader sees it: the container and the chunk's place in
// it; every entry must lie inside the chunk.
struct TmlnChunk {
  const uint8_t* base = nullptr;
  uint32_t start = 0;
  uint32_t end = 0;

  bool Fits(uint32_t offset, uint64_t bytes) const {
    return offset >= start && offset <= end && bytes <= end - offset;
  }
  uint32_t U32(uint32_t offset) const;
};

class CTimeLine {
 public:
  // An entry with the low bit set names a script (index × 2 + 1); any other
  // non-zero entry is an owned event.
  using Entry = uintptr_t;
  static Entry ScriptEntry(int32_t script) { return static_cast<Entry>(script) * 2 + 1; }
  static bool IsScript(Entry e) { return (e & 1) != 0; }
  static int32_t ScriptOf(Entry e) { return static_cast<int32_t>(e >> 1); }
  static CEvent* EventOf(Entry e) { return IsScript(e) ? nullptr : reinterpret_cast<CEvent*>(e); }

  CTimeLine();
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  // Reads the moments of the entry at entryOffset (its name is the table's
  // business). Damaged data gives a message and false, and no moments.
  bool LoadFromChunk(const TmlnChunk& chunk, uint32_t entryOffset);
  bool Prepare();

  int32_t GetCount() const { return timeCount; }
  // 0 outside the moments.
  Entry GetEvent(int32_t index) const;
  int32_t GetTime(int32_t index) const;
  // The first moment at exactly that time, -1 when none.
  int32_t FindTime(int32_t time) const;
  // The first moment at or after the position; the count when none.
  int32_t FindFirstAtOrAfter(double position) const;
  // The last moment at or before the position; -1 when none.
  int32_t FindLastAtOrBefore(double position) const;

  // Adds a script moment in time order; nothing when the time is taken.
  void InsertMomentScript(int32_t time, int32_t script);
  // The moment at exactly that time runs the script instead; nothing
  // without such a moment.
  void SetMomentScript(int32_t time, int32_t script);
  void DeleteMoment(int32_t time);
  void Clear();

  CTimeLine* self;
  int32_t entryCount = 0;
  Entry* entries = nullptr;
  int32_t timeCount = 0;
  int32_t* times = nullptr;

 private:
  void Resize(int32_t count);
  void InsertAt(int32_t index, int32_t time, Entry entry);
};

// Runs one moment of the time line for self with other, in the event context
// of a time line; not while a room change is pending.
void TimeLine_RunMoment(CInstance* self, CInstance* other, int32_t timeLineIndex, int32_t moment);

// Releases an entry: an event is deleted, a script entry only dropped.
void TimeLine_ReleaseEntry(CTimeLine::Entry entry);
