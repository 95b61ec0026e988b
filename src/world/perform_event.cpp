/*
 * Finds the event for an object and runs it with the event context set to match. The Event_Perform
 * functions apply the room change rule and then call PerformEvent, which itself does not check
 * that rule. The nesting depth and the context are shared state, and PerformEvent puts both back
 * after the event.
 */
#include "world/perform_event.h"

#include "vm/builtin_variables.h"
#include "world/error_report.h"
#include "world/event.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

int g_eventDepth = 0;

}  // namespace

int Event_NestingDepth() { return g_eventDepth; }

CEvent* Event_Find(int32_t objectIndex, int type, int subtype, int32_t* owner) {
  *owner = objectIndex;
  const CObject* object = Object_FindByIndex(objectIndex);
  return object ? object->FindEvent(type, subtype, owner) : nullptr;
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int type, int subtype) {
  int32_t owner = objectIndex;
  CEvent* event = Event_Find(objectIndex, type, subtype, &owner);
  if (!event) return;
  // Counted before the test, so 32 events may nest and the 33rd is reported and dropped. Both ways
  // out have to lower the count again.
  if (++g_eventDepth > kEventNestingLimit) {
    Error_ShowAction(
        "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting", true);
    --g_eventDepth;
    return;
  }
  HeldVariableState& context = g_heldVariables;
  // Kept in locals so that each nesting level restores the context of the event that raised it.
  const int32_t savedObject = context.eventObject, savedType = context.eventType, savedNumber = context.eventNumber;
  // The owner can be an ancestor of objectIndex, when the event is inherited.
  context.eventObject = owner;
  context.eventType = type;
  context.eventNumber = subtype;
  event->Execute(self, other);
  --g_eventDepth;
  context.eventObject = savedObject;
  context.eventType = savedType;
  context.eventNumber = savedNumber;
}

bool Event_PassesRoomChangeRule(const CInstance* self, int type) {
  const RunState& run = g_runState;
  // With no room change pending, any event passes, even with a null self.
  if (run.pendingRoomCode == kRoomCodeNone) return true;
  const bool persistent = (self && self->persistent) || (run.currentRoom && run.currentRoom->persistent);
  if (!persistent) return false;
  return type == 0 || type == 1 || type == 2 || type == 7;
}

void Event_PerformWithObject(CInstance* self, CInstance* other, int32_t objectIndex, int type, int subtype) {
  if (!Event_PassesRoomChangeRule(self, type)) return;
  PerformEvent(self, other, objectIndex, type, subtype);
}

void Event_PerformForInstance(CInstance* self, CInstance* other, int type, int subtype) {
  if (!self || !Event_PassesRoomChangeRule(self, type)) return;
  PerformEvent(self, other, self->objectIndex, type, subtype);
}

void Event_PerformForAll(int type, int subtype) {
  const RunState& run = g_runState;
  // With a change already pending nothing runs, not even for persistent instances.
  if (run.pendingRoomCode != kRoomCodeNone || !run.currentRoom) return;
  // The next instance is taken first: the event may unlink the one it runs for.
  for (CInstance* inst = run.currentRoom->activeList.first; inst;) {
    CInstance* next = inst->next;
    // Tested again for each instance, because an earlier event in this loop may have started a
    // room change.
    if (!inst->markedForDestruction && !inst->deactivated && Event_PassesRoomChangeRule(inst, type)) {
      PerformEvent(inst, inst, inst->objectIndex, type, subtype);
    }
    inst = next;
  }
}
