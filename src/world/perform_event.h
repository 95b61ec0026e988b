// Raising an event for an instance: the lookup through the parents, the event
// context that the game's code reads (event_type, event_number,
// event_object), the nesting limit, and the rule that while a room change is
// pending only create, destroy, alarm and other events run, and only for
// persistent instances or in a persistent room.
#pragma once

#include <cstdint>

class CEvent;
class CInstance;

// At most this many events run nested.
constexpr int kEventNestingLimit = 32;

// The event of (type, subtype) that the object has, its own or an ancestor's;
// owner receives the index of the object whose event it is.
CEvent* Event_Find(int32_t objectIndex, int type, int subtype, int32_t* owner);
// Runs the object's event (type, subtype) for self with other.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int type, int subtype);
// Whether an event of that type may run for self now (a room change pending).
bool Event_PassesRoomChangeRule(const CInstance* self, int type);
void Event_PerformWithObject(CInstance* self, CInstance* other, int32_t objectIndex, int type, int subtype);
void Event_PerformForInstance(CInstance* self, CInstance* other, int type, int subtype);
// Runs the event for every active instance of the current room.
void Event_PerformForAll(int type, int subtype);
// The number of events running now, one inside the other.
int Event_NestingDepth();
