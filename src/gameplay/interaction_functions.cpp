// The "Interaction.." group. Its dialogs, splash settings and input functions
// join this table as they are built; the high-score functions and the first
// keyboard check are here now.
#include "core/function_table.h"
#include "gameplay/gameplay_startup.h"
#include "gameplay/highscore_functions.h"
#include "io/keyboard.h"

namespace {

const FunctionRegistration kInteractionFunctions[] = {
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
};

}  // namespace

void InitInteractionFunctions() { Function_AddAll(kInteractionFunctions); }
