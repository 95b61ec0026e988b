// Handlers of the object names of the "Resource.." group: the settings of an
// object read and set, its parent changed, and objects added and deleted at
// run time, over the object table of world/object.h. A setter does nothing
// for a missing object. Every change of parents or events rebuilds the
// per-event object lists that the event dispatch walks.
#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "core/console.h"
#include "world/object_event_lists.h"
#include "gameplay/resource_functions.h"
#include "world/error_report.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/run_state.h"

namespace {

void ObjectResourceSetReal(RValue* result, double v) { RValue_SetReal(result, v); }

// The object of argument 0; null when missing.
CObject* ObjectOf(const RValue* args) { return Object_FindByIndex(Arg_GetInt32(args, 0)); }

void F_ObjectExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  ObjectResourceSetReal(result, Object_Exists(Arg_GetInt32(a, 0)) ? 1 : 0);
}

void F_ObjectGetName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetString(result, Object_GetName(Arg_GetInt32(a, 0)));
}

// A whole-number setting; -1 for a missing object.
template <int32_t CObject::*Field>
void NumberQuery(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const CObject* object = ObjectOf(a);
  ObjectResourceSetReal(result, object ? object->*Field : -1);
}

// A flag; 0 for a missing object.
template <uint32_t Flag>
void FlagQuery(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const CObject* object = ObjectOf(a);
  ObjectResourceSetReal(result, object && (object->flags & Flag) != 0 ? 1 : 0);
}

void F_ObjectGetPhysics(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const CObject* object = ObjectOf(a);
  ObjectResourceSetReal(result, object && object->usesPhysics ? 1 : 0);
}

void F_ObjectIsAncestor(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const CObject* object = ObjectOf(a);
  const int32_t parent = Arg_GetInt32(a, 1);
  ObjectResourceSetReal(result, object && object->IsAncestor(parent) ? 1 : 0);
}

template <int32_t CObject::*Field>
void NumberSetter(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CObject* object = ObjectOf(a);
  const int32_t value = Arg_GetInt32(a, 1);
  if (object) object->*Field = value;
}

template <uint32_t Flag>
void FlagSetter(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CObject* object = ObjectOf(a);
  const bool on = Arg_GetBool(a, 1);
  if (!object) return;
  object->flags = on ? object->flags | Flag : object->flags & ~Flag;
}

void F_ObjectSetParent(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0), parent = Arg_GetInt32(a, 1);
  CObject* object = Object_FindByIndex(index);
  if (index == parent || !object) return;
  if (parent < 0) {
    object->SetParent(-1);
    Object_BuildEventLists();
    return;
  }
  const CObject* parentRecord = Object_FindByIndex(parent);
  if (!parentRecord) {
    Error_ShowAction("Setting a non-existing parent.", false);
    return;
  }
  if (parentRecord->IsAncestor(index)) {
    Error_ShowAction("Creating a cycle in the parent relation.", false);
    return;
  }
  object->SetParent(parent);
  Object_BuildEventLists();
}

void F_ObjectAdd(RValue* result, CInstance*, CInstance*, int, RValue*) { ObjectResourceSetReal(result, Object_Add()); }

// Whether any instance, in the room being played or in a persistent room's
// kept copy, active or not, is of the object or of one of its descendants.
bool ObjectInUse(const CObject& object) {
  const auto uses = [&object](const CInstance* inst) {
    for (const CObject* o : {inst->object, inst->pendingOldObject}) {
      if (o && (o == &object || o->IsAncestor(object.index))) return true;
    }
    return false;
  };
  const auto roomUses = [&uses](const CRoom* room) {
    if (!room) return false;
    for (const InstanceList* list : {&room->activeList, &room->deactivatedList}) {
      for (const CInstance* inst = list->first; inst; inst = inst->next) {
        if (uses(inst)) return true;
      }
    }
    return false;
  };
  if (roomUses(g_runState.currentRoom)) return true;
  for (int32_t i = 0; i < RunRooms_Length(); ++i) {
    if (roomUses(RunRooms_Get(i))) return true;
  }
  return false;
}

// An object that instances still use (their records, and the events that
// may be running for them) is kept: deleting it is refused with a message.
void F_ObjectDelete(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t index = Arg_GetInt32(a, 0);
  const CObject* object = Object_FindByIndex(index);
  if (!object) {
    Error_ShowAction("Trying to delete non-existing object.", false);
    ObjectResourceSetReal(result, 0);
    return;
  }
  if (ObjectInUse(*object)) {
    Error_ShowAction("Trying to delete an object that still has instances.", false);
    ObjectResourceSetReal(result, 0);
    return;
  }
  const bool deleted = Object_Delete(index);
  // The lists and collision pairs hold the deleted object's index and record.
  Object_BuildEventLists();
  ObjectResourceSetReal(result, deleted ? 1 : 0);
}

void F_ObjectEventClear(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const CObject* object = ObjectOf(a);
  const int32_t type = Arg_GetInt32(a, 1), subtype = Arg_GetInt32(a, 2);
  if (!object) return;
  // The event itself stays with the object; only the lists are made anew.
  if (object->GetEvent(type, subtype)) Object_BuildEventLists();
}

void F_ObjectEventAdd(RValue*, CInstance*, CInstance*, int, RValue*) {
  DebugConsole->Output("object_event_add :: deprecated function\n");
}

constexpr FunctionRegistration kObjectFunctions[] = {
    {"object_exists", F_ObjectExists, 1},
    {"object_name", F_ObjectGetName, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", NumberQuery<&CObject::sprite>, 1},
    {"object_get_solid", FlagQuery<kObjectFlagSolid>, 1},
    {"object_get_visible", FlagQuery<kObjectFlagVisible>, 1},
    {"object_get_depth", NumberQuery<&CObject::depth>, 1},
    {"object_get_persistent", FlagQuery<kObjectFlagPersistent>, 1},
    {"object_get_mask", NumberQuery<&CObject::mask>, 1},
    {"object_get_parent", NumberQuery<&CObject::parentIndex>, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", NumberSetter<&CObject::sprite>, 2},
    {"object_set_solid", FlagSetter<kObjectFlagSolid>, 2},
    {"object_set_visible", FlagSetter<kObjectFlagVisible>, 2},
    {"object_set_depth", NumberSetter<&CObject::depth>, 2},
    {"object_set_persistent", FlagSetter<kObjectFlagPersistent>, 2},
    {"object_set_mask", NumberSetter<&CObject::mask>, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
};

}  // namespace

void InitObjectResourceFunctions() { Function_AddAll<kObjectFunctions>(); }
