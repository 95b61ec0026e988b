// The per-event walk shared by the event handlers of the stages: for each
// object that has the event, each of its own instances. The next node is
// taken before the event runs; instances are never freed during a stage, and
// the ones an event creates join the end of the list, newer than the walk.
#pragma once

#include <cstdint>

#include "world/object_event_lists.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/perform_event.h"

// Whether a walk that began after stamp `before` visits the instance.
inline bool Event_WalkVisits(const CInstance* inst, uint64_t before) {
  return !inst->markedForDestruction && !inst->deactivated && inst->eventPassStamp <= before;
}

// Advances the event-pass stamp; the value before, which marks the walk.
inline uint64_t Event_BeginWalk() { return g_eventPassStamp++; }

template <typename Visit>
void Event_WalkObjectInstances(const CObject* object, uint64_t before, Visit&& visit) {
  for (auto* node = object->instances.first; node;) {
    auto* next = node->next;
    CInstance* inst = node->value;
    if (Event_WalkVisits(inst, before)) visit(inst);
    node = next;
  }
}

// The objects of the list are read through the table each time: an event
// may rebuild the lists.
template <typename Visit>
void Event_WalkList(int type, int subtype, uint64_t before, Visit&& visit) {
  const EventObjectList* list = Object_GetEventList(type, subtype);
  if (!list) return;
  for (int32_t k = 0; k < list->count; ++k) {
    if (const CObject* object = Object_FindByIndex(list->objects[k])) {
      Event_WalkObjectInstances(object, before, visit);
    }
  }
}

// One walk of its own: nothing (not even a stamp) when no object has the
// event.
template <typename Visit>
void Event_Walk(int type, int subtype, Visit&& visit) {
  const EventObjectList* list = Object_GetEventList(type, subtype);
  if (!list || list->count == 0) return;
  Event_WalkList(type, subtype, Event_BeginWalk(), visit);
}

// The event for every instance that the walk visits, as self and other.
inline void Event_PerformWalk(int type, int subtype) {
  Event_Walk(type, subtype, [type, subtype](CInstance* inst) { Event_PerformForInstance(inst, inst, type, subtype); });
}
