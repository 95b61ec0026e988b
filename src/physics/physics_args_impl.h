// The template of physics_args.h.
#pragma once

#include <string>

#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"

namespace physics_args_detail {

inline bool Live(const CInstance* inst) { return inst && !inst->markedForDestruction && !inst->deactivated; }

}  // namespace physics_args_detail

// The visitor returns a bool: in the two list walks false ends the walk at once, while for a
// single id the result is ignored.
template <typename Visit>
void Physics_ForTarget(int32_t target, CInstance* self, const char* missingPrefix, Visit visit) {
  // The caller is swapped for its id and then takes the id branch, so a self with id 100005 is
  // looked up like target 100005.
  if (target == -1) {
    if (!self) return;
    target = self->id;
  }
  if (target == -3) {
    CRoom* room = g_runState.currentRoom;
    for (CInstance* inst = room ? room->activeList.first : nullptr; inst;) {
      // The next link is read before the visit, so the walk can go on even if the visitor unlinks
      // this instance.
      CInstance* next = inst->next;
      if (physics_args_detail::Live(inst) && !visit(inst)) return;
      inst = next;
    }
    return;
  }
  if (target >= 100000) {
    CInstance* inst = Instance_FindById(target);
    if (!inst) {
      Physics_Report((std::string(missingPrefix) + "  is not valid.").c_str());
      return;
    }
    visit(inst);
    return;
  }
  CObject* object = Object_FindByIndex(target);
  if (!object) return;
  for (auto* node = object->instancesWithDescendants.first; node;) {
    auto* next = node->next;
    if (!node->value) break;
    if (physics_args_detail::Live(node->value) && !visit(node->value)) return;
    node = next;
  }
}
