/*
 * Lets scripts run events by hand on the calling instance, set and read its alarms, and switch the
 * frame-timing overlay. Handlers that take arguments read them through HandlerArgs, then hand them
 * to the event runner or to the instance. Inheriting an event takes no arguments: it depends on
 * g_heldVariables, which must still describe the event now running.
 */
#include "gameplay/event_functions.h"

#include "core/args.h"
#include "vm/builtin_variables.h"
#include "core/value.h"
#include "core/debug_overlay_state.h"
#include "world/event.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/perform_event.h"

namespace {

// User events are "other" events from number 10 on.
constexpr int kUserEventBase = 10;

}  // namespace

void F_EventInherited(RValue*, CInstance* self, CInstance* other, int, RValue*) {
  const HeldVariableState& context = g_heldVariables;
  // The climb starts at the object whose event is running, not at the instance's own object. If
  // A's parent is B and B's parent is C, a call inside B's event runs C's, even on an instance of
  // A.
  const CObject* defining = Object_FindByIndex(context.eventObject);
  if (!defining) return;
  const int32_t parent = defining->parentIndex;
  if (!Object_Exists(parent)) return;
  Event_PerformWithObject(self, other, parent, context.eventType, context.eventNumber);
}

void F_EventPerform(RValue*, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int type = Arg_GetInt32(a, 0);
  const int number = Arg_GetInt32(a, 1);
  if (!self) return;
  Event_PerformForInstance(self, other, type, number);
}

void F_EventUser(RValue*, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int n = Arg_GetInt32(a, 0);
  if (!self) return;
  // Script numbers count from 0, so user event 3 runs as "other" event 13.
  Event_PerformForInstance(self, other, EVENT_OTHER, n + kUserEventBase);
}

void F_EventPerformObject(RValue*, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const int32_t object = Arg_GetInt32(a, 0);
  const int type = Arg_GetInt32(a, 1);
  const int number = Arg_GetInt32(a, 2);
  Event_PerformWithObject(self, other, object, type, number);
}

void F_ShowDebugOverlay(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  DebugOverlay_SetFlag(kDebugOverlayFrameTiming, Arg_GetBool(a, 0));
}

void F_AlarmSet(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0);
  const int32_t value = Arg_GetInt32(a, 1);
  if (self) self->SetAlarm(index, value);
}

void F_AlarmGet(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0);
  // Without a calling instance the answer is -1.
  RValue_SetReal(result, self ? self->GetAlarm(index) : -1.0);
}
