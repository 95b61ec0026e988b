// The built-in variables whose values are the graphics': display_aa (the
// anti-aliasing levels the display offers) and mouse_x, mouse_y (the system
// mouse in the room, through the view under it). The catalogue that names
// them is the machine's (vm/builtin_variables.h).
#include "gfx/display.h"
#include "gfx/gui.h"
#include "vm/builtin_variables.h"

bool GV_GetDisplayAA(CInstance*, int32_t, RValue* out) {
  return BuiltinVariable_Real(out, Display_AntiAliasMask());
}

bool GV_GetMouseX(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, Mouse_GetRoomX(0)); }
bool GV_GetMouseY(CInstance*, int32_t, RValue* out) { return BuiltinVariable_Real(out, Mouse_GetRoomY(0)); }
