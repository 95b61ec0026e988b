// Per-event object lists: for each event (type × 256 + subtype) the indexes of
// the objects that have it, their own or inherited, in increasing order; and
// the pairs of objects for which a collision event exists. The event dispatch
// walks them; they are rebuilt whenever parents or events change.
#pragma once

#include <cstdint>

class CObject;

constexpr int kEventListSubtypes = 256;
constexpr int kEventListCount = 12 * kEventListSubtypes;

struct EventObjectList {
  int32_t capacity = 0;
  int32_t* objects = nullptr;
  int32_t count = 0;
};

struct ObjectCollisionPair {
  int32_t object;        // has the collision event
  int32_t other;         // the object it collides with
  CObject* objectRecord;
  CObject* otherRecord;  // null when other names no object
};

struct ObjectCollisionPairList {
  ObjectCollisionPair* pairs = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

extern EventObjectList g_eventObjectLists[kEventListCount];
extern ObjectCollisionPairList ObjectCollisionPairs;

// The list of (type, subtype), or null outside the table.
const EventObjectList* Object_GetEventList(int type, int subtype);
void Object_BuildEventLists();
void Object_FreeEventLists();
