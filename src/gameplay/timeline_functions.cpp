// Handlers of the time lines: asking about them, adding and deleting them,
// and changing their moments. A missing time line makes the getters answer
// -1 (names "<undefined>") and the changes do nothing.
#include "gameplay/timeline_functions.h"

#include "core/args.h"
#include "core/function_table.h"
#include "core/console.h"
#include "world/timeline.h"
#include "world/error_report.h"
#include "world/timeline_moments.h"

namespace {

// Script calls on time lines are answered by looking the line up by id, acting on the CTimeLine if
// one is found, and writing any answer as a number or string. Moments are addressed by their step,
// not by their position in the line. The handlers keep no state of their own, so each call repeats
// the lookup.
void F_TimelineExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, TimeLine_Exists(Arg_GetInt32(a, 0)) ? 1.0 : 0.0);
}

void F_TimelineName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetString(result, TimeLine_GetName(Arg_GetInt32(a, 0)));
}

void F_TimelineAdd(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, TimeLine_Add()); }

void F_TimelineDelete(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The outcome is kept because it is used twice: a failure is reported to the user and also
  // answered as 0.
  const bool deleted = TimeLine_Delete(Arg_GetInt32(a, 0));
  if (!deleted) Error_ShowAction("Trying to delete non-existing timeline.", false);
  RValue_SetReal(result, deleted ? 1.0 : 0.0);
}

void F_TimelineMomentClear(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  CTimeLine* line = TimeLine_Get(Arg_GetInt32(a, 0));
  const int32_t step = Arg_GetInt32(a, 1);
  if (line) line->DeleteMoment(step);
}

void F_TimelineClear(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  if (CTimeLine* line = TimeLine_Get(Arg_GetInt32(a, 0))) line->Clear();
}

void F_TimelineSize(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const CTimeLine* line = TimeLine_Get(Arg_GetInt32(a, 0));
  // An existing but empty line answers 0, which keeps it distinct from a missing one.
  RValue_SetReal(result, line ? line->GetCount() : -1);
}

void F_TimelineMaxMoment(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const CTimeLine* line = TimeLine_Get(Arg_GetInt32(a, 0));
  if (!line) {
    RValue_SetReal(result, -1.0);
    return;
  }
  // The last entry is taken as the latest, which relies on moments being stored in rising order of
  // time. With steps 0, 30 and 60 the count is 3 and GetTime(2) gives 60. An empty line answers 0
  // and never asks for index -1.
  RValue_SetReal(result, line->GetCount() > 0 ? line->GetTime(line->GetCount() - 1) : 0);
}

// Code given as text can no longer be compiled at run time.
void F_TimelineMomentAdd(RValue*, CInstance*, CInstance*, int, RValue*) {
  DebugConsole->Output("timeline_moment_add :: deprecated function\n");
}

void F_TimelineMomentAddScript(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  CTimeLine* line = TimeLine_Get(Arg_GetInt32(a, 0));
  const int32_t step = Arg_GetInt32(a, 1);
  const int32_t script = Arg_GetInt32(a, 2);
  if (!line) return;
  // FindTime gives a negative number when no moment exists at the step. An existing moment has its
  // script set in place, so adding twice at step 30 leaves one moment with the second script.
  if (line->FindTime(step) >= 0) {
    line->SetMomentScript(step, script);
  } else {
    line->InsertMomentScript(step, script);
  }
}

constexpr FunctionRegistration kTimeLineFunctions[] = {
    {"timeline_exists", F_TimelineExists, 1},
    {"timeline_get_name", F_TimelineName, 1},
    {"timeline_name", F_TimelineName, 1},
    {"timeline_add", F_TimelineAdd, 0},
    {"timeline_delete", F_TimelineDelete, 1},
    {"timeline_moment_clear", F_TimelineMomentClear, 2},
    {"timeline_clear", F_TimelineClear, 1},
    {"timeline_size", F_TimelineSize, 1},
    {"timeline_max_moment", F_TimelineMaxMoment, 1},
    {"timeline_moment_add", F_TimelineMomentAdd, 3},
    {"timeline_moment_add_script", F_TimelineMomentAddScript, 3},
};

}  // namespace

// Makes the names in the table known to the function table; the handlers themselves are private to
// this source file.
void InitTimeLineFunctions() { Function_AddAll<kTimeLineFunctions>(); }
