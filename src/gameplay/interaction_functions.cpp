// The "Interaction.." group: the dialog, file-dialog, splash and legacy
// message-box functions (dialog_functions.cpp), the high-score functions and
// the keyboard, mouse and joystick functions.
#include "core/function_table.h"
#include "gameplay/dialog_functions.h"
#include "gameplay/gameplay_startup.h"
#include "gameplay/highscore_functions.h"
#include "io/keyboard.h"

namespace {

// A row holds the script name, the handler it runs and an argument count: joystick_check_button is
// entered with 2, keyboard_wait with 0. The handlers stand here bare, with none of the OnInstance
// or IfInstance wrappers that the motion table uses. The array has to stay constexpr at namespace
// scope, because it is handed to Function_AddAll as a template argument and so must be a constant
// the compiler knows.
constexpr FunctionRegistration kInteractionFunctions[] = {
    {"highscore_show", F_HighscoreShow, 1},
    {"highscore_set_background", F_HighscoreSetBackground, 1},
    {"highscore_set_border", F_HighscoreSetBorder, 1},
    {"highscore_set_font", F_HighscoreSetFont, 3},
    {"highscore_set_strings", F_HighscoreSetStrings, 3},
    {"highscore_set_colors", F_HighscoreSetColors, 3},
    {"highscore_show_ext", F_HighscoreShowExt, 7},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_add_current", F_HighscoreAddCurrent, 0},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
    // Keyboard, mouse and joystick functions.
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"keyboard_wait", F_KeyboardWait, 0},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
    {"mouse_clear", F_MouseClear, 1},
    {"mouse_wait", F_MouseWait, 0},
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
    {"io_clear", F_IoClear, 0},
    {"io_handle", F_IoHandle, 0},
    {"browser_input_capture", F_BrowserInputCapture, 1},
    {"joystick_exists", F_JoystickExists, 1},
    {"joystick_name", F_JoystickName, 1},
    {"joystick_axes", F_JoystickAxes, 1},
    {"joystick_buttons", F_JoystickButtons, 1},
    {"joystick_has_pov", F_JoystickHasPov, 1},
    {"joystick_check_button", F_JoystickCheckButton, 2},
    {"joystick_xpos", F_JoystickXpos, 1},
    {"joystick_ypos", F_JoystickYpos, 1},
    {"joystick_zpos", F_JoystickZpos, 1},
    {"joystick_rpos", F_JoystickRpos, 1},
    {"joystick_upos", F_JoystickUpos, 1},
    {"joystick_vpos", F_JoystickVpos, 1},
    {"joystick_pov", F_JoystickPov, 1},
    {"joystick_direction", F_JoystickDirection, 1},
};

}  // namespace

// Adds the group in two steps, so the order of registration is the dialog names, then the
// high-score names, then keyboard, mouse and joystick. A new row takes its place in that order
// from where it stands in the table.
void InitInteractionFunctions() {
  // The dialog names are kept in a table of their own elsewhere, so they need this separate call;
  // it comes first to put them ahead of the rows above.
  Interaction_RegisterDialogFunctions();
  // Walks the table as a template argument, so no row count has to be kept in step when a row is
  // added or removed.
  Function_AddAll<kInteractionFunctions>();
}
