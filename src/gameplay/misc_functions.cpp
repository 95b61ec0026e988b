// The "Misc.." block of script functions, in its registration order. Names
// whose subjects are not built yet join the table in their place as they land.
#include "core/function_table.h"
#include "gameplay/debug_functions.h"
#include "gameplay/event_functions.h"
#include "gameplay/gameplay_startup.h"

namespace {

const FunctionRegistration kMiscFunctions[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"alarm_set", F_AlarmSet, 2},
    {"alarm_get", F_AlarmGet, 1},
};

}  // namespace

void InitMiscFunctions() { Function_AddAll(kMiscFunctions); }
