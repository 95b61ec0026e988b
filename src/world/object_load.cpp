// The OBJT reader: the object table, each object's entry in the layout of the
// container's bytecode version, its shape points and its event lists.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "vm/code_record.h"
#include "core/memory_manager.h"
#include "core/console.h"
#include "world/event.h"
#include "io/game_data.h"
#include "world/object.h"

namespace {

bool ObjectLoadDamaged(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Returns false on every call, so a check can print its reason and fail in one return statement.
// Text beyond 255 characters is cut off.
bool ObjectLoadDamaged(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DebugConsole->Output("The game data is damaged: %s\n", text);
  return false;
}

// Copied bytewise because an offset from the data need not be aligned for a float. Nothing is
// bounds-checked here: the caller has passed the range to Fits first.
float F32(const ObjtChunk& chunk, uint32_t offset) {
  float v;
  std::memcpy(&v, chunk.base + offset, 4);
  return v;
}

int32_t I32(const ObjtChunk& chunk, uint32_t offset) { return static_cast<int32_t>(chunk.U32(offset)); }

// Size of the fixed part of an entry, up to the shape points.
uint32_t FixedEntrySize(int version) {
  // The layouts only grow at the end: 8 words, then 9 more from version 6 (32 + 36 = 68), then 3
  // more from version 9 (68 + 12 = 80).
  if (version >= 9) return 80;
  if (version >= 6) return 68;
  return 32;
}

// The list's array is grown to hold subtype; new entries are null.
CEvent*& EventSlot(ObjectEventList& list, uint32_t subtype) {
  // With count 3 and subtype 5 the array grows to 6 and entries 3 to 5 become null. The caller
  // bounds subtype first, since it decides the allocation size. The returned reference points into
  // the array, so it holds only until the list grows again.
  if (static_cast<int64_t>(subtype) >= list.count) {
    const int32_t count = static_cast<int32_t>(subtype) + 1;
    MemoryManager_Resize(list.events, sizeof(CEvent*) * count, __FILE__, __LINE__);
    for (int32_t i = list.count; i < count; ++i) list.events[i] = nullptr;
    list.count = count;
  }
  return list.events[subtype];
}

bool LoadEventList(CObject& object, const ObjtChunk& chunk, int type, uint32_t listOffset) {
  const int32_t id = object.index;
  // The count word is checked before it is read. The 4ull makes the product 64-bit: a count of
  // 0x40000001 would otherwise wrap to 4 bytes and pass.
  if (!chunk.Fits(listOffset, 4) || !chunk.Fits(listOffset + 4, chunk.U32(listOffset) * 4ull)) {
    return ObjectLoadDamaged("object %d: its event list of type %d runs past the OBJT chunk", id, type);
  }
  const uint32_t count = chunk.U32(listOffset);
  // Collisions name the other object; every other kind is a small code.
  const uint32_t limit = type == 4 ? chunk.objectCount : kEventSubtypeLimit;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t entry = chunk.U32(listOffset + 4 + 4 * k);
    if (!chunk.Fits(entry, 8)) return ObjectLoadDamaged("object %d: an event of type %d runs past the OBJT chunk", id, type);
    const uint32_t subtype = chunk.U32(entry);
    if (subtype >= limit) {
      return ObjectLoadDamaged("object %d: event subtype %u of type %d is out of range (below %u)", id, subtype, type, limit);
    }
    const uint32_t actions = chunk.U32(entry + 4);
    if (!chunk.Fits(entry + 8, actions * 4ull)) {
      return ObjectLoadDamaged("object %d: the actions of event (%d, %u) run past the OBJT chunk", id, type, subtype);
    }
    // The record is made even when the event has no actions, so a non-null slot may still have
    // null code.
    CEvent*& event = EventSlot(object.eventLists[type], subtype);
    if (!event) event = new CEvent;
    // Without an action the event has no code, and so does not count.
    if (actions == 0) continue;
    const uint32_t action = chunk.U32(entry + 8);
    if (!chunk.Fits(action, 9 * 4)) {
      return ObjectLoadDamaged("object %d: the action of event (%d, %u) lies outside the OBJT chunk", id, type, subtype);
    }
    // A subtype that comes twice loads into the same record.
    Code_Delete(event->code);
    // Cleared before Load, so that a failed read does not leave the event pointing at the code
    // just given up.
    event->code = nullptr;
    event->name = nullptr;
    if (!event->Load(chunk.base + entry + 4, chunk.end - entry - 4)) {
      return ObjectLoadDamaged("object %d: the action of event (%d, %u) cannot be read", id, type, subtype);
    }
  }
  return true;
}

// Parents form a forest: following parent indexes from any object ends.
bool CheckParentCycles() {
  // An object missing from the map has not been visited; kOnPath marks the current walk, kDone an
  // earlier walk that ended without a cycle.
  enum : uint8_t { kOnPath = 1, kDone = 2 };
  std::unordered_map<const CObject*, uint8_t> state;
  std::vector<const CObject*> path;
  HashIterator<CObject> it;
  for (const CObject* start = Hash_IterBegin(g_objectHash, it); start; start = Hash_IterStep(it)) {
    path.clear();
    const CObject* o = start;
    // The walk stops at a root or at any object already seen, so each object is stepped through
    // once. If 1 has parent 2 and 2 has parent 1, the walk from 1 marks both and comes back to 1,
    // still kOnPath: a cycle. Meeting a kDone object is harmless.
    while (o && !state.count(o)) {
      state[o] = kOnPath;
      path.push_back(o);
      o = Object_ParentRecord(o);
    }
    if (o && state[o] == kOnPath) {
      return ObjectLoadDamaged("object %d (%s) is its own ancestor: its parents form a cycle", o->index, Object_GetName(o->index));
    }
    for (const CObject* done : path) state[done] = kDone;
  }
  return true;
}

bool LoadObjects(const uint8_t* data, uint32_t length, const uint8_t* base) {
  const GameDataState& g = g_gameData;
  // The order matters: data < base is ruled out before the subtraction, and the sum is taken in 64
  // bits so that a large length cannot wrap past the size test.
  if (!data || !base || base != g.bytes || data < base || static_cast<uint64_t>(data - base) + length > g.size) {
    return ObjectLoadDamaged("the OBJT chunk does not lie in the game data");
  }
  ObjtChunk chunk;
  chunk.base = base;
  // Offsets in the chunk count from base, the start of the game data, not from the chunk itself.
  chunk.start = static_cast<uint32_t>(data - base);
  chunk.end = chunk.start + length;
  chunk.version = g.bytecodeVersion;
  if (!chunk.Fits(chunk.start, 4) || !chunk.Fits(chunk.start + 4, chunk.U32(chunk.start) * 4ull)) {
    return ObjectLoadDamaged("the object table of the OBJT chunk runs past the chunk");
  }
  const uint32_t count = chunk.U32(chunk.start);
  // Set before any entry loads, because LoadEventList bounds collision subtypes by it.
  chunk.objectCount = count;
  g_objectCount = static_cast<int>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = chunk.U32(chunk.start + 4 + 4 * i);
    // A zero offset is a gap: the index stays counted in g_objectCount but has no object.
    if (entry == 0) continue;
    auto* object = new CObject(static_cast<int32_t>(i));
    ObjectHash_Insert(object);
    if (!object->LoadFromChunk(chunk, entry)) return false;
    // The name word is read only now, after LoadFromChunk has checked that the entry fits.
    if (const uint32_t nameOffset = chunk.U32(entry)) {
      const char* name = GameData_GetString(nameOffset);
      if (!name) return ObjectLoadDamaged("object %u: its name does not lie in the game data", i);
      object->SetName(name);
    }
  }
  // Linked after the loop, since a parent may have a higher index than its child.
  Object_LinkParents();
  return CheckParentCycles();
}

}  // namespace

uint32_t ObjtChunk::U32(uint32_t offset) const { return GameData_U32(base + offset); }

bool CObject::LoadFromChunk(const ObjtChunk& chunk, uint32_t e) {
  Reset();
  if (!chunk.Fits(e, FixedEntrySize(chunk.version))) {
    return ObjectLoadDamaged("object %d: its entry runs past the OBJT chunk", index);
  }
  // With bits 28-30 clear, bit 31 of the sprite word is a marker, not part of
  // the index.
  const uint32_t spriteWord = chunk.U32(e + 4);
  // 0x80000005 sets the marker and gives sprite 5, while 0xFFFFFFFF has bits 28-30 set and stays
  // whole as -1.
  if ((spriteWord & 0x70000000u) == 0) {
    g_dataMarker |= spriteWord & 0x80000000u;
    sprite = static_cast<int32_t>(spriteWord & 0x7FFFFFFFu);
  } else {
    sprite = static_cast<int32_t>(spriteWord);
  }
  flags = 0;
  if (chunk.U32(e + 8)) flags |= kObjectFlagVisible;
  if (chunk.U32(e + 12)) flags |= kObjectFlagSolid;
  depth = I32(chunk, e + 16);
  if (chunk.U32(e + 20)) flags |= kObjectFlagPersistent;
  parentIndex = I32(chunk, e + 24);
  mask = I32(chunk, e + 28);

  uint32_t at = e + 32;
  if (chunk.version >= 6) {
    usesPhysics = chunk.U32(e + 32) != 0;
    sensor = chunk.U32(e + 36) != 0;
    shape = I32(chunk, e + 40);
    density = F32(chunk, e + 44);
    restitution = F32(chunk, e + 48);
    collisionGroup = I32(chunk, e + 52);
    linearDamping = F32(chunk, e + 56);
    angularDamping = F32(chunk, e + 60);
    // The point count sits at offset 64 in both layouts; version 9 puts its three extra words
    // after it, so only the start of the points differs.
    const int32_t points_ = I32(chunk, e + 64);
    if (chunk.version >= 9) {
      friction = F32(chunk, e + 68);
      awake = chunk.U32(e + 72) != 0;
      kinematic = chunk.U32(e + 76) != 0;
      at = e + 80;
    } else {
      friction = 0.2f;
      awake = 1;
      kinematic = 0;
      at = e + 68;
    }
    // A negative count is refused before the cast, which would turn it into a huge one. Passing
    // Fits also bounds the allocation below by the chunk's size.
    if (points_ < 0 || !chunk.Fits(at, static_cast<uint64_t>(points_) * 8)) {
      return ObjectLoadDamaged("object %d: its %d shape points run past the OBJT chunk", index, points_);
    }
    if (points_ > 0) {
      points = static_cast<PhysicsPoint*>(QZ_ALLOC(sizeof(PhysicsPoint) * points_));
      for (int32_t i = 0; i < points_; ++i) {
        points[i].x = F32(chunk, at + 8 * i);
        points[i].y = F32(chunk, at + 8 * i + 4);
      }
    }
    pointCount = points_;
    // Steps over the points to the event table: in version 9 with 3 points, e + 80 + 24 = e + 104.
    at += 8 * static_cast<uint32_t>(points_);
  }

  if (!chunk.Fits(at, 4) || !chunk.Fits(at + 4, chunk.U32(at) * 4ull)) {
    return ObjectLoadDamaged("object %d: its event lists run past the OBJT chunk", index);
  }
  const uint32_t typeCount = chunk.U32(at);
  // The type indexes eventLists, so a larger count must fail before the loop. A smaller one is
  // accepted, and the remaining types get no events here.
  if (typeCount > kObjectEventTypes) {
    return ObjectLoadDamaged("object %d: %u event types, at most %d", index, typeCount, kObjectEventTypes);
  }
  for (uint32_t type = 0; type < typeCount; ++type) {
    const uint32_t list = chunk.U32(at + 4 + 4 * type);
    // A zero offset means the object has no events of this type.
    if (list != 0 && !LoadEventList(*this, chunk, static_cast<int>(type), list)) return false;
  }
  return true;
}

bool Object_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  // A failure can come after some objects are already in the hash and g_objectCount is set, hence
  // the reset below. The reason has been printed by then.
  if (LoadObjects(data, length, base)) return true;
  // Nothing of a damaged chunk is kept.
  Object_Init();
  return false;
}
