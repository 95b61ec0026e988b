/*
 * Writes the time lines as a table of offsets followed by entries, computing every offset before
 * the data it points to exists. The helpers' byte counts therefore have to match what the writing
 * loop emits, including the length of WriteActionRecord's output.
 */
#include "mkgame/timeline_writer.h"

#include "mkgame/object_writer.h"

namespace mkgame {

namespace {

// The 8 bytes are the action count and the record's offset.
uint32_t EventBytes(const TimeLineMoment& m) { return m.code ? 8 + kActionRecordBytes : 0; }

uint32_t EntryBytes(const TimeLineFields& t) {
  uint32_t n = 8 + 8 * static_cast<uint32_t>(t.moments.size());
  for (const TimeLineMoment& m : t.moments) n += EventBytes(m);
  return n;
}

}  // namespace

void WriteTimeLines(GameWriter& game, const std::vector<TimeLineFields>& timeLines) {
  ChunkWriter& c = game.Chunk("TMLN");
  const int chunk = c.Here().chunk;
  c.U32(static_cast<uint32_t>(timeLines.size()));
  uint32_t entryAt = 4 + 4 * static_cast<uint32_t>(timeLines.size());
  for (const TimeLineFields& t : timeLines) {
    if (!t.present) {
      c.U32(0);
      continue;
    }
    c.Ref(Label{chunk, entryAt});
    entryAt += EntryBytes(t);
  }
  for (const TimeLineFields& t : timeLines) {
    if (!t.present) continue;
    c.StringRef(t.name);
    c.U32(static_cast<uint32_t>(t.moments.size()));
    // Events follow the whole table of moments: if two moments start at 100, the first event lies
    // at 116. Moments without code take no event space.
    uint32_t eventAt = c.size() + 8 * static_cast<uint32_t>(t.moments.size());
    for (const TimeLineMoment& m : t.moments) {
      c.I32(m.time);
      if (!m.code) {
        c.U32(0);
        continue;
      }
      c.Ref(Label{chunk, eventAt});
      eventAt += EventBytes(m);
    }
    for (const TimeLineMoment& m : t.moments) {
      if (!m.code) continue;
      // One action: the count, the offset of the record right after it.
      c.U32(1);
      c.Ref(Label{chunk, c.size() + 4});
      WriteActionRecord(c, *m.code);
    }
  }
}

}  // namespace mkgame
