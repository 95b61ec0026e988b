/*
 * Carries out the script functions that find, count, create, change and switch instances on or
 * off, and those that move between rooms or end the game. Many take one number that may mean all,
 * self, other, an instance id or an object index; numbers from kInstanceIdBase up are ids. Bulk
 * activation and deactivation first gather their candidates into one shared list, then change them
 * one by one. The table at the end ties script names to handlers and is registered by the single
 * public function.
 */
#include "gameplay/instance_functions.h"

#include <cstdint>

#include "core/args.h"
#include "core/function_table.h"
#include "core/pointer_list.h"
#include "core/value.h"
#include "vm/variables.h"
#include "world/collision_commands.h"
#include "world/event.h"
#include "io/message_pump.h"
#include "world/game_commands.h"
#include "world/instance.h"
#include "world/instance_bbox.h"
#include "world/instance_commands.h"
#include "world/instance_life.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/perform_event.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/run_state.h"
#include "world/save_game_functions.h"
#include "world/instance_self.h"

namespace {

// The answer of the searches when nothing fits. F_InstanceCreate answers -1 instead.
constexpr double kNoone = -4.0;

// Can be null, so callers test it before reaching for the room's lists.
CRoom* Room() { return g_runState.currentRoom; }

// The instance that a -1 or -2 selector names.
CInstance* Selected(int32_t obj, CInstance* self, CInstance* other) {
  // Anything but kScopeSelf yields other, so callers must first make sure that obj is one of the
  // two selectors.
  return obj == kScopeSelf ? self : other;
}

bool OfObject(const CInstance* inst, int32_t objectIndex) {
  // Descendants count as well: an instance of a child object matches its parent's index. The
  // object pointer is tested because the ancestor check goes through it.
  return inst->objectIndex == objectIndex || (inst->object && inst->object->IsAncestor(objectIndex));
}

// Every instance of both room lists whose deactivated flag is as asked and
// that is not marked. Gathered into one list first: the calls made for each
// may move instances between the lists.
PointerList<CInstance> g_gathered;

PointerList<CInstance>& Gather(bool deactivated) {
  // The list is shared and refilled by each call, so a caller must be done with one result before
  // Gather runs again.
  g_gathered.count = 0;
  if (CRoom* room = Room()) {
    for (InstanceList* list : {&room->activeList, &room->deactivatedList}) {
      for (CInstance* inst = list->first; inst; inst = inst->next) {
        // The flag decides, not the list the instance stands in, so one that has not yet moved to
        // its new list is still sorted correctly.
        if (!inst->markedForDestruction && (inst->deactivated != 0) == deactivated) g_gathered.Add(inst);
      }
    }
  }
  return g_gathered;
}

// Whether the instance lies wholly outside the region (touching is inside).
bool Outside(CInstance* inst, float x1, float y1, float x2, float y2) {
  // With a sprite or a mask the bounding box is tested; with neither, only the position point.
  if (inst->spriteIndex >= 0 || inst->maskIndex >= 0) {
    // The box is brought up to date first, since the comparisons below read its stored edges.
    Instance_UpdateBoundingBox(inst);
    // The comparisons are strict: a box whose right edge is 100 is not outside a region starting
    // at 100.
    return x1 > inst->bboxRight || inst->bboxLeft > x2 || y1 > inst->bboxBottom || inst->bboxTop > y2;
  }
  return x1 > inst->x || inst->x > x2 || y1 > inst->y || inst->y > y2;
}

void SetId(RValue* result, const CInstance* inst) { RValue_SetReal(result, inst ? inst->id : kNoone); }

// --- queries ---------------------------------------------------------------

void F_InstanceFind(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int32_t obj = Arg_GetInt32(a, 0);
  const int32_t n = Arg_GetInt32(a, 1);
  // Set before any test, so that each early return below leaves "none" as the answer.
  RValue_SetReal(result, kNoone);
  if (n < 0) return;
  int32_t seen = 0;
  if (obj == kScopeAll) {
    if (!Room()) return;
    for (CInstance* inst = Room()->activeList.first; inst; inst = inst->next) {
      // The count moves only past live instances, because && skips the increment for others. With
      // live, dead, live in the list, n = 1 finds the third.
      if (Instance_IsLive(inst) && seen++ == n) return SetId(result, inst);
    }
    return;
  }
  if (obj >= kInstanceIdBase) {
    const CInstance* inst = Instance_FindById(obj);
    // An id names a single instance, so only position 0 can match.
    if (n == 0 && Instance_IsLive(inst)) SetId(result, inst);
    return;
  }
  const CObject* object = Object_FindByIndex(obj);
  if (!object) return;
  // This list holds instances of descendant objects too, so they take part in the numbering.
  for (auto* node = object->instancesWithDescendants.first; node; node = node->next) {
    if (Instance_IsLive(node->value) && seen++ == n) return SetId(result, node->value);
  }
}

bool AnyLiveOf(int32_t obj) {
  const CObject* object = Object_FindByIndex(obj);
  if (!object) return false;
  for (auto* node = object->instancesWithDescendants.first; node; node = node->next) {
    if (Instance_IsLive(node->value)) return true;
  }
  // Activated during this stage: not back in the object's lists yet.
  for (int i = 0; i < g_pendingActivations.count; ++i) {
    const CInstance* inst = g_pendingActivations.items[i];
    // The pending list mixes objects, so each entry has to be matched against obj, which the
    // object's own list made needless.
    if (Instance_IsLive(inst) && OfObject(inst, obj)) return true;
  }
  return false;
}

void F_InstanceExists(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t obj = Arg_GetInt32(a, 0);
  bool exists = false;
  if (obj == kScopeAll) {
    for (CInstance* inst = Room() ? Room()->activeList.first : nullptr; inst && !exists; inst = inst->next) {
      exists = Instance_IsLive(inst);
    }
  } else if (obj == kScopeSelf || obj == kScopeOther) {
    // Instance_IsLive also covers the case where the selected instance is absent.
    exists = Instance_IsLive(Selected(obj, self, other));
  } else if (obj >= kInstanceIdBase) {
    // Ids must be tested before object indices, since an id also passes the obj >= 0 test below.
    // Other negative numbers reach no branch and answer 0.
    exists = Instance_IsLive(Instance_FindById(obj));
  } else if (obj >= 0) {
    exists = AnyLiveOf(obj);
  }
  RValue_SetReal(result, exists ? 1.0 : 0.0);
}

void F_InstanceNumber(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t obj = Arg_GetInt32(a, 0);
  if (obj == kScopeSelf || obj == kScopeOther) {
    // Self and other are settled here because Command_InstanceNumber receives only the number, not
    // the two instances.
    RValue_SetReal(result, Instance_IsLive(Selected(obj, self, other)) ? 1.0 : 0.0);
    return;
  }
  RValue_SetReal(result, Command_InstanceNumber(obj));
}

void F_InstanceNearest(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  SetId(result, Command_InstanceNearest(x, y, Arg_GetInt32(a, 2)));
}

void F_InstanceFurthest(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  SetId(result, Command_InstanceFurthest(x, y, Arg_GetInt32(a, 2)));
}

// --- creation and change ---------------------------------------------------

void F_InstanceCreate(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const float x = Arg_GetFloat(a, 0);
  const float y = Arg_GetFloat(a, 1);
  const int32_t obj = Arg_GetInt32(a, 2);
  const CInstance* inst = Instance_Create(obj, x, y);
  RValue_SetReal(result, inst ? inst->id : -1.0);
}

void F_InstanceCopy(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const bool perform = Arg_GetBool(a, 0);
  // Leaving here, or when creation fails below, does not write the result.
  if (!self || !Room()) return;
  CInstance* copy = Room()->CreateInstance(self->x, self->y, self->objectIndex);
  if (!copy) return;
  // CopyFrom runs between saving the new id and putting it back, so the copy keeps an id of its
  // own whatever is copied from the caller.
  const int32_t id = copy->id;
  copy->CopyFrom(self, false);
  copy->id = id;
  // The copy may have taken a different depth from its source, so it is queued for a depth update,
  // once at most.
  PointerList_AddUnique(g_pendingDepthChanges, copy);
  if (perform) {
    // The copy is both self and other in its create event. It is marked as created only after the
    // event has run, and not here when the event is skipped.
    Event_PerformForInstance(copy, copy, EVENT_CREATE, 0);
    copy->created = 1;
  }
  RValue_SetReal(result, id);
}

void F_InstanceChange(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int32_t obj = Arg_GetInt32(a, 0);
  const bool perform = Arg_GetBool(a, 1);
  Instance_Change(self, obj, perform);
}

void F_InstanceDestroy(RValue*, CInstance* self, CInstance*, int, RValue*) { Instance_Destroy(self); }

void F_InstanceSprite(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Instance_SetSprite(self, Arg_GetInt32(a, 0));
}

// --- activation ------------------------------------------------------------

void ReactivateCaller(CInstance* self) {
  // Undoes a sweep for the caller alone. It does nothing if the caller was not deactivated or has
  // been marked for destruction meanwhile.
  if (self && !self->markedForDestruction && self->deactivated) Instance_Activate(self);
}

void F_InstanceDeactivateAll(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const bool notme = Arg_GetBool(a, 0);
  PointerList<CInstance>& active = Gather(false);
  for (int i = 0; i < active.count; ++i) {
    // Tested again at each instance's turn, because deactivating earlier ones may have changed its
    // state since gathering.
    if (Instance_IsLive(active[i])) Instance_Deactivate(active[i]);
  }
  // The caller is swept with the rest and then brought back, rather than being skipped in the
  // loop.
  if (notme) ReactivateCaller(self);
}

void ForObject(int32_t obj, bool deactivated, void (*change)(CInstance*)) {
  // Numbers that name no object stop here, including negative ones that are not selectors.
  if (!Object_Exists(obj)) return;
  PointerList<CInstance>& found = Gather(deactivated);
  for (int i = 0; i < found.count; ++i) {
    // Applies the change to instances of descendant objects as well, so a parent's index reaches
    // its whole family.
    if (OfObject(found[i], obj)) change(found[i]);
  }
}

void F_InstanceDeactivateObject(RValue*, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t obj = Arg_GetInt32(a, 0);
  if (obj == kScopeSelf || obj == kScopeOther) {
    Instance_Deactivate(Selected(obj, self, other));
  } else if (obj == kScopeAll) {
    PointerList<CInstance>& active = Gather(false);
    for (int i = 0; i < active.count; ++i) Instance_Deactivate(active[i]);
  } else if (obj >= kInstanceIdBase) {
    CInstance* inst = Instance_FindById(obj);
    if (Instance_IsLive(inst)) Instance_Deactivate(inst);
  } else {
    // The flag passed is the state to look for, not the one to set: active instances are gathered,
    // then deactivated.
    ForObject(obj, false, Instance_Deactivate);
  }
}

void F_InstanceActivateObject(RValue*, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t obj = Arg_GetInt32(a, 0);
  if (obj == kScopeSelf || obj == kScopeOther) {
    CInstance* inst = Selected(obj, self, other);
    if (inst && !inst->markedForDestruction) Instance_Activate(inst);
  } else if (obj == kScopeAll) {
    PointerList<CInstance>& inactive = Gather(true);
    for (int i = 0; i < inactive.count; ++i) Instance_Activate(inactive[i]);
  } else if (obj >= kInstanceIdBase) {
    CInstance* inst = Instance_FindById(obj);
    // By id, only an instance that is really deactivated and not marked is activated; the bulk
    // paths get the same guarantee from Gather.
    if (inst && inst->deactivated && !inst->markedForDestruction) Instance_Activate(inst);
  } else {
    ForObject(obj, true, Instance_Activate);
  }
}

void F_InstanceActivateAll(RValue*, CInstance*, CInstance*, int, RValue*) {
  PointerList<CInstance>& inactive = Gather(true);
  // Activation takes instances from the gathered list rather than walking the room's list, whose
  // links may change as they move.
  for (int i = 0; i < inactive.count; ++i) Instance_Activate(inactive[i]);
}

// A rectangle by its corners, with the choice of acting on instances inside it or on those
// outside.
struct Region {
  float x1, y1, x2, y2;
  bool inside;
};

Region ReadRegion(const RValue* args) {
  const float left = Arg_GetFloat(args, 0);
  const float top = Arg_GetFloat(args, 1);
  const float width = Arg_GetFloat(args, 2);
  const float height = Arg_GetFloat(args, 3);
  const bool inside = Arg_GetBool(args, 4);
  // Scripts give a size, and Outside wants corners: left 10, top 20, width 100, height 50 become
  // 10, 20, 110, 70.
  return {left, top, left + width, top + height, inside};
}

void F_InstanceDeactivateRegion(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  const Region r = ReadRegion(a);
  const bool notme = Arg_GetBool(a, 5);
  PointerList<CInstance>& active = Gather(false);
  for (int i = 0; i < active.count; ++i) {
    CInstance* inst = active[i];
    // Outside gives the opposite of "inside", so unequal means a match. With r.inside true, an
    // instance in the region gives false != true and is deactivated; with r.inside false, those
    // beyond it are. Touching the edge counts as inside.
    if (Instance_IsLive(inst) && Outside(inst, r.x1, r.y1, r.x2, r.y2) != r.inside) Instance_Deactivate(inst);
  }
  if (notme) ReactivateCaller(self);
}

void F_InstanceActivateRegion(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  const Region r = ReadRegion(a);
  PointerList<CInstance>& inactive = Gather(true);
  for (int i = 0; i < inactive.count; ++i) {
    CInstance* inst = inactive[i];
    // The same match as for deactivation. No liveness test is made, since these instances are
    // deactivated and Gather has left out the marked ones.
    if (Outside(inst, r.x1, r.y1, r.x2, r.y2) != r.inside) Instance_Activate(inst);
  }
}

// --- rooms and the game ----------------------------------------------------

void F_RoomGoto(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Room_Goto(Arg_GetInt32(a, 0));
}

void F_RoomGotoPrevious(RValue*, CInstance*, CInstance*, int, RValue*) { Room_GotoPrevious(); }
void F_RoomGotoNext(RValue*, CInstance*, CInstance*, int, RValue*) { Room_GotoNext(); }
void F_RoomRestart(RValue*, CInstance*, CInstance*, int, RValue*) { Room_Restart(); }

void F_RoomPrevious(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t room = Arg_GetInt32(a, 0);
  // The first room has no predecessor and an unknown room no place in the order; both answer -1
  // without asking Room_Previous.
  RValue_SetReal(result, Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}

void F_RoomNext(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t room = Arg_GetInt32(a, 0);
  // Mirrors F_RoomPrevious at the other end: the last room answers -1.
  RValue_SetReal(result, Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}

void F_GameEnd(RValue*, CInstance*, CInstance*, int, RValue*) { Game_End(); }
void F_GameRestart(RValue*, CInstance*, CInstance*, int, RValue*) { Game_Restart(); }

// Room transitions do not exist in this system.
void F_TransitionAnswer(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, -1.0); }

void F_Sleep(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t ms = Arg_GetInt32(a, 0);
  // The product is a 32-bit whole number, as the wait has always been formed.
  const auto micros = static_cast<int32_t>(static_cast<uint32_t>(ms) * 1000u);
  // Multiplying as unsigned keeps overflow defined, where a signed product would not be. Waits
  // from 0 to 2147483 ms come through exactly; 250 ms gives 250000.
  Timing_Sleep(micros);
}

// Each row gives the script name, the handler and its argument count, which must agree with the
// HandlerArgs size in the handler. Handlers in this file that use the calling instance are entered
// through IfInstance or OnInstance, and a new one that uses self needs such a wrapper too.
constexpr FunctionRegistration kInstanceFunctions[] = {
    {"instance_find", F_InstanceFind, 2},
    {"instance_exists", IfInstance<F_InstanceExists>, 1},
    {"instance_number", IfInstance<F_InstanceNumber>, 1},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_create", F_InstanceCreate, 3},
    {"instance_copy", OnInstance<F_InstanceCopy>, 1},
    {"instance_change", OnInstance<F_InstanceChange>, 2},
    {"instance_destroy", OnInstance<F_InstanceDestroy>, 0},
    {"instance_sprite", OnInstance<F_InstanceSprite>, 1},
    {"instance_deactivate_all", IfInstance<F_InstanceDeactivateAll>, 1},
    {"instance_deactivate_object", IfInstance<F_InstanceDeactivateObject>, 1},
    {"instance_deactivate_region", IfInstance<F_InstanceDeactivateRegion>, 6},
    {"instance_activate_all", F_InstanceActivateAll, 0},
    {"instance_activate_object", IfInstance<F_InstanceActivateObject>, 1},
    {"instance_activate_region", F_InstanceActivateRegion, 5},
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, 0},
    {"game_restart", F_GameRestart, 0},
    {"game_load", F_GameLoad, 1},
    {"game_save", F_GameSave, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
    {"transition_define", F_TransitionAnswer, 2},
    {"transition_exists", F_TransitionAnswer, 1},
    {"sleep", F_Sleep, 1},
};

}  // namespace

// The only way in from outside, since all else here has internal linkage. A handler left out of
// the table cannot be reached by scripts through this call.
void Instance_RegisterFunctions() { Function_AddAll<kInstanceFunctions>(); }
