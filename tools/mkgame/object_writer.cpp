/*
 * Writes the OBJT chunk front to back, computing the offset of each entry, list and event before
 * its data exists. The size functions supply those offsets, so they must agree byte for byte with
 * what WriteEntry and WriteActionRecord put out. A field added to one side only would shift every
 * later reference.
 */
#include "mkgame/object_writer.h"

namespace mkgame {

namespace {

// Eight words come first (32 bytes); version 6 adds nine, counting the point count (68), and
// version 9 three more (80).
uint32_t FixedBytes(int version) {
  if (version >= 9) return 80;
  if (version >= 6) return 68;
  return 32;
}

// An event with code takes 8 + 4 + 56 = 68 bytes, one without takes 8.
uint32_t EventBytes(const ObjectEvent& e) { return 8 + (e.code ? 4 + kActionRecordBytes : 0); }

uint32_t ListBytes(const std::vector<ObjectEvent>& list) {
  uint32_t n = 4 + 4 * static_cast<uint32_t>(list.size());
  for (const ObjectEvent& e : list) n += EventBytes(e);
  return n;
}

// Both limits matter: events has 12 slots, while eventTypeCount may be smaller or larger.
bool HasList(const ObjectFields& o, uint32_t type) { return type < 12 && type < o.eventTypeCount; }

uint32_t EntryBytes(const ObjectFields& o, int version) {
  uint32_t n = FixedBytes(version) + 4 + 4 * o.eventTypeCount;
  if (version >= 6) n += 8 * static_cast<uint32_t>(o.points.size());
  for (uint32_t t = 0; t < 12; ++t) {
    if (HasList(o, t)) n += ListBytes(o.events[t]);
  }
  return n;
}

void WriteEntry(ChunkWriter& c, const ObjectFields& o, int version) {
  const int chunk = c.Here().chunk;
  if (o.name) c.StringRef(*o.name); else c.U32(0);
  c.U32(o.spriteWord);
  c.U32(o.visible);
  c.U32(o.solid);
  c.I32(o.depth);
  c.U32(o.persistent);
  c.I32(o.parent);
  c.I32(o.mask);
  if (version >= 6) {
    c.U32(o.usesPhysics);
    c.U32(o.sensor);
    c.I32(o.shape);
    c.F32(o.density);
    c.F32(o.restitution);
    c.I32(o.collisionGroup);
    c.F32(o.linearDamping);
    c.F32(o.angularDamping);
    c.I32(static_cast<int32_t>(o.points.size()));
    if (version >= 9) {
      c.F32(o.friction);
      c.U32(o.awake);
      c.U32(o.kinematic);
    }
    for (const auto& [x, y] : o.points) {
      c.F32(x);
      c.F32(y);
    }
  }
  c.U32(o.eventTypeCount);
  // The first list begins right behind the row of offsets about to be written.
  uint32_t listAt = c.size() + 4 * o.eventTypeCount;
  for (uint32_t t = 0; t < o.eventTypeCount; ++t) {
    // Types from 12 up also land here, so the row still has eventTypeCount words.
    if (!HasList(o, t)) {
      c.U32(0);
      continue;
    }
    c.Ref(Label{chunk, listAt});
    listAt += ListBytes(o.events[t]);
  }
  for (uint32_t t = 0; t < 12; ++t) {
    if (!HasList(o, t)) continue;
    const std::vector<ObjectEvent>& list = o.events[t];
    c.U32(static_cast<uint32_t>(list.size()));
    uint32_t eventAt = c.size() + 4 * static_cast<uint32_t>(list.size());
    for (const ObjectEvent& e : list) {
      c.Ref(Label{chunk, eventAt});
      eventAt += EventBytes(e);
    }
    for (const ObjectEvent& e : list) {
      c.U32(e.subtype);
      c.U32(e.code ? 1 : 0);
      if (!e.code) continue;
      // The record follows this reference word directly, hence its own 4 bytes are added.
      c.Ref(Label{chunk, c.size() + 4});
      WriteActionRecord(c, *e.code);
    }
  }
}

}  // namespace

// Library, action id, kind, relative allowed, question, applies to,
// execution kind, function name, code index, argument count, who, relative,
// not, spare.
void WriteActionRecord(ChunkWriter& c, int32_t code) {
  constexpr uint32_t kWords = kActionRecordBytes / 4;
  constexpr uint32_t kCodeWord = 8;
  const uint32_t words[kWords] = {1, 603, 7, 0, 0, 1, 2, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0};
  for (uint32_t w = 0; w < kWords; ++w) c.U32(w == kCodeWord ? static_cast<uint32_t>(code) : words[w]);
}

void WriteObjects(GameWriter& game, const std::vector<ObjectFields>& objects, int version) {
  if (version < 0) version = game.version;
  ChunkWriter& c = game.Chunk("OBJT");
  const int chunk = c.Here().chunk;
  c.U32(static_cast<uint32_t>(objects.size()));
  // With three objects the first entry is at 4 + 12 = 16.
  uint32_t entryAt = 4 + 4 * static_cast<uint32_t>(objects.size());
  for (const ObjectFields& o : objects) {
    // An absent object takes a zero slot and no entry bytes, so entryAt stays put.
    if (!o.present) {
      c.U32(0);
      continue;
    }
    c.Ref(Label{chunk, entryAt});
    entryAt += EntryBytes(o, version);
  }
  for (const ObjectFields& o : objects) {
    if (o.present) WriteEntry(c, o, version);
  }
}

}  // namespace mkgame
