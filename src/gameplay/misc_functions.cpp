// The "Misc.." block of script functions, in its registration order. Names
// whose subjects are not built yet join the table in their place as they land.
#include "core/function_table.h"
#include "gameplay/date_functions.h"
#include "gameplay/debug_functions.h"
#include "gameplay/event_functions.h"
#include "gameplay/gameplay_startup.h"
#include "gameplay/variable_functions.h"
#include "gfx/window_functions.h"
#include "io/external_functions.h"
#include "world/instance_self.h"

namespace {

// Event and alarm handlers go through OnInstance because they work on the calling instance; the
// other rows name their handlers directly. The last number is the argument count, and it grows by
// one with each array index: variable_global_set has 2, variable_global_array_set 3 and
// variable_global_array2_set 4. The external_call0 to external_call8 rows count one more than the
// number in their name, so external_call3 has 4. external_define and external_call carry -1, which
// cannot be a real count, since their argument lists have no fixed length.
constexpr FunctionRegistration kMiscFunctions[] = {
    {"event_inherited", OnInstance<F_EventInherited>, 0},
    {"event_perform", OnInstance<F_EventPerform>, 2},
    {"event_user", OnInstance<F_EventUser>, 1},
    {"event_perform_object", OnInstance<F_EventPerformObject>, 3},
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"alarm_set", OnInstance<F_AlarmSet>, 2},
    {"alarm_get", OnInstance<F_AlarmGet>, 1},
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet, 1},
    {"variable_global_array_get", F_VariableGlobalArrayGet, 2},
    {"variable_global_array2_get", F_VariableGlobalArray2Get, 3},
    {"variable_global_set", F_VariableGlobalSet, 2},
    {"variable_global_array_set", F_VariableGlobalArraySet, 3},
    {"variable_global_array2_set", F_VariableGlobalArray2Set, 4},
    {"variable_local_exists", F_VariableLocalExists, 1},
    {"variable_local_get", F_VariableLocalGet, 1},
    {"variable_local_array_get", F_VariableLocalArrayGet, 2},
    {"variable_local_array2_get", F_VariableLocalArray2Get, 3},
    {"variable_local_set", F_VariableLocalSet, 2},
    {"variable_local_array_set", F_VariableLocalArraySet, 3},
    {"variable_local_array2_set", F_VariableLocalArray2Set, 4},
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
    {"set_program_priority", F_SetProgramPriority, 1},
    {"set_application_title", F_SetApplicationTitle, 1},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
    {"external_define", F_ExternalDefine, -1},
    {"external_define0", F_ExternalDefine0, 3},
    {"external_define1", F_ExternalDefine1, 4},
    {"external_define2", F_ExternalDefine2, 5},
    {"external_define3", F_ExternalDefine3, 6},
    {"external_define4", F_ExternalDefine4, 7},
    {"external_define5", F_ExternalDefine5, 3},
    {"external_define6", F_ExternalDefine6, 3},
    {"external_define7", F_ExternalDefine7, 3},
    {"external_define8", F_ExternalDefine8, 3},
    {"external_call", F_ExternalCall, -1},
    {"external_call0", F_ExternalCall0, 1},
    {"external_call1", F_ExternalCall1, 2},
    {"external_call2", F_ExternalCall2, 3},
    {"external_call3", F_ExternalCall3, 4},
    {"external_call4", F_ExternalCall4, 5},
    {"external_call5", F_ExternalCall5, 6},
    {"external_call6", F_ExternalCall6, 7},
    {"external_call7", F_ExternalCall7, 8},
    {"external_call8", F_ExternalCall8, 9},
    {"external_free", F_ExternalFree, 1},
};

}  // namespace

// Registers the block in two parts, this table first and the date functions after it. Moving a row
// or swapping the two calls changes the order in which the names are registered.
void InitMiscFunctions() {
  // The table must be a compile-time constant here, as it is the template argument itself and not
  // a value passed at run time.
  Function_AddAll<kMiscFunctions>();
  // The date names come from their own file and close the block, so they follow external_free, the
  // last row of the table.
  InitDateFunctions();
}
