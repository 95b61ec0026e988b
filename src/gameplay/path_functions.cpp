// Handlers of path_start, path_end and the motion-planning functions: each
// reads its arguments and calls the instance's path start or one core of
// world/motion_planning.h. Handlers without a result leave it as the caller
// prepared it.
#include "gameplay/path_functions.h"

#include "core/args.h"
#include "core/function_table.h"
#include "vm/variables.h"
#include "world/path.h"
#include "world/error_report.h"
#include "world/instance.h"
#include "world/motion_planning.h"
#include "world/instance_self.h"

namespace {

// Turns script calls into path following and motion planning for the calling instance. A handler
// reads its arguments by fixed position into typed locals and then makes one call into the
// instance or the planner. The step and route planners come in two flavours, one taking a target
// object and one taking a flag, and both flavours share a template whose bool picks how the last
// argument is read. The planner's yes or no goes back to the script as 1 or 0. The route templates
// first resolve their path and stop there when it is missing.
void PathSetBool(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

// The path argument of the route functions; null (reported) when missing.
CPath* RoutePath(const RValue* args) {
  // Both route templates call this before reading anything else, so a bad index gives one message
  // and no planner call.
  CPath* path = Path_Get(Arg_GetInt32(args, 0));
  if (!path) Error_ShowAction("Trying to assign to a non-existing path.", false);
  return path;
}

void F_PathStart(RValue*, CInstance* self, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  const int32_t path = Arg_GetInt32(a, 0);
  const float speed = Arg_GetFloat(a, 1);
  const int32_t endAction = Arg_GetInt32(a, 2);
  // The script passes an "absolute" flag but StartPath takes the opposite sense, hence the
  // negation below: a true argument reaches it as false. The end action is the third script
  // argument yet the last one of StartPath.
  const bool absolute = Arg_GetBool(a, 3);
  if (self) self->StartPath(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

void F_PathEnd(RValue*, CInstance* self, CInstance*, int, RValue*) {
  // Ending uses the same entry point as starting, with index -1 in place of a path and a speed of
  // 0.
  if (self) self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

template <bool kObject>
void LinearStep(RValue* result, CInstance* self, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  const float gx = Arg_GetFloat(a, 0);
  const float gy = Arg_GetFloat(a, 1);
  const float step = Arg_GetFloat(a, 2);
  // Argument 3 has two meanings. In the object form it is the target, and the flag is fixed to
  // true; otherwise the target is kScopeAll and the argument is the flag. So a last argument of 7
  // gives target 7 with true in one form, and kScopeAll with true in the other.
  const int32_t target = kObject ? Arg_GetInt32(a, 3) : kScopeAll;
  const bool all = kObject ? true : Arg_GetBool(a, 3);
  PathSetBool(result, Command_MPLinearStep(self, gx, gy, step, target, all));
}

template <bool kObject>
void PotentialStep(RValue* result, CInstance* self, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  const float gx = Arg_GetFloat(a, 0);
  const float gy = Arg_GetFloat(a, 1);
  const float step = Arg_GetFloat(a, 2);
  // The same double use of argument 3 as in LinearStep; only the planner called differs.
  const int32_t target = kObject ? Arg_GetInt32(a, 3) : kScopeAll;
  const bool all = kObject ? true : Arg_GetBool(a, 3);
  PathSetBool(result, Command_MPPotentialStep(self, gx, gy, step, target, all));
}

template <bool kObject>
void LinearPath(RValue* result, CInstance* self, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  CPath* path = RoutePath(a);
  if (!path) return;
  const float gx = Arg_GetFloat(a, 1);
  const float gy = Arg_GetFloat(a, 2);
  const float step = Arg_GetFloat(a, 3);
  // The path takes argument 0, so everything sits one place later than in LinearStep and the
  // target or flag is argument 4.
  const int32_t target = kObject ? Arg_GetInt32(a, 4) : kScopeAll;
  const bool all = kObject ? true : Arg_GetBool(a, 4);
  PathSetBool(result, Command_MPLinearPath(self, path, gx, gy, step, target, all));
}

template <bool kObject>
void PotentialPath(RValue* result, CInstance* self, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  CPath* path = RoutePath(a);
  if (!path) return;
  const float gx = Arg_GetFloat(a, 1);
  const float gy = Arg_GetFloat(a, 2);
  const float step = Arg_GetFloat(a, 3);
  // This extra number exists only in the potential route. It pushes the target or flag to argument
  // 5, which is why six arguments are held here against five in LinearPath.
  const float factor = Arg_GetFloat(a, 4);
  const int32_t target = kObject ? Arg_GetInt32(a, 5) : kScopeAll;
  const bool all = kObject ? true : Arg_GetBool(a, 5);
  PathSetBool(result, Command_MPPotentialPath(self, path, gx, gy, step, factor, target, all));
}

void F_MpLinearStep(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  LinearStep<false>(result, self, argc, args);
}
void F_MpLinearStepObject(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  LinearStep<true>(result, self, argc, args);
}
void F_MpPotentialStep(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  PotentialStep<false>(result, self, argc, args);
}
void F_MpPotentialStepObject(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  PotentialStep<true>(result, self, argc, args);
}

// The settings are handed over without an instance, so self is not needed and the table entry
// carries no OnInstance wrapper.
void F_MpPotentialSettings(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  const float maxRotation = Arg_GetFloat(a, 0);
  const float rotationStep = Arg_GetFloat(a, 1);
  const float ahead = Arg_GetFloat(a, 2);
  Command_MPPotentialSettings(maxRotation, rotationStep, ahead, Arg_GetBool(a, 3));
}

void F_MpLinearPath(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  LinearPath<false>(result, self, argc, args);
}
void F_MpLinearPathObject(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  LinearPath<true>(result, self, argc, args);
}
void F_MpPotentialPath(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  PotentialPath<false>(result, self, argc, args);
}
void F_MpPotentialPathObject(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
  PotentialPath<true>(result, self, argc, args);
}

// The number in each entry must agree with the HandlerArgs size of its handler, or with the
// template behind it: 5 for the linear routes, 6 for the potential ones.
constexpr FunctionRegistration kPathGameFunctions[] = {
    {"path_start", OnInstance<F_PathStart>, 4},
    {"path_end", OnInstance<F_PathEnd>, 0},
    {"mp_linear_step", OnInstance<F_MpLinearStep>, 4},
    {"mp_linear_step_object", OnInstance<F_MpLinearStepObject>, 4},
    {"mp_potential_step", OnInstance<F_MpPotentialStep>, 4},
    {"mp_potential_step_object", OnInstance<F_MpPotentialStepObject>, 4},
    {"mp_potential_settings", F_MpPotentialSettings, 4},
    {"mp_linear_path", OnInstance<F_MpLinearPath>, 5},
    {"mp_linear_path_object", OnInstance<F_MpLinearPathObject>, 5},
    {"mp_potential_path", OnInstance<F_MpPotentialPath>, 6},
    {"mp_potential_path_object", OnInstance<F_MpPotentialPathObject>, 6},
};

}  // namespace

void Path_RegisterGameFunctions() { Function_AddAll<kPathGameFunctions>(); }
