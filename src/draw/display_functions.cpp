// Handlers of the display and window functions of the "Graphic.." group: the
// display mode, the main window, the mouse in display, window and room terms,
// the vertex-buffer method and the alternate sync, and whether frames draw
// the room. Size and full-screen changes are requests the frame tick applies;
// a display that refuses a mode answers 0 and the device is still reset.
#include <vector>

#include "core/args.h"
#include "core/value.h"
#include "draw/graphic_functions.h"
#include "gfx/display.h"
#include "gfx/gui.h"
#include "gfx/vertex_batch.h"
#include "gfx/window.h"
#include "world/run_state.h"

namespace {

void SetFlag(RValue* result, bool on) { RValue_SetReal(result, on ? 1.0 : 0.0); }

// A mode change answered by its core, then the device reset whatever the
// outcome.
void ModeChange(RValue* result, bool changed) {
  // The display call was an argument of this function, so it has already run: the mode changes
  // first and the device is reset after it.
  Graphics_ResetDevice();
  SetFlag(result, changed);
}

}  // namespace

QZ_HANDLER(F_DisplayGetWidth) { RValue_SetReal(result, Display_GetWidth()); }
QZ_HANDLER(F_DisplayGetHeight) { RValue_SetReal(result, Display_GetHeight()); }
QZ_HANDLER(F_DisplayGetColourDepth) { RValue_SetReal(result, Display_GetColourDepth()); }
QZ_HANDLER(F_DisplayGetFrequency) { RValue_SetReal(result, Display_GetFrequency()); }
// The display of this platform has one orientation.
QZ_HANDLER(F_DisplayGetOrientation) { RValue_SetReal(result, 0.0); }

// The answer is 1 or 0 as the display accepted the size or not. The device reset happens either
// way, so calling this with the present size still costs one.
QZ_HANDLER(F_DisplaySetSize) {
  const HandlerArgs<2> a(argc, args);
  // Declarators run from left to right, while the order of arguments inside a single call is not
  // fixed by the language. The locals keep the conversions in script order.
  const int32_t w = Arg_GetInt32(a, 0), h = Arg_GetInt32(a, 1);
  ModeChange(result, Display_SetSize(w, h));
}

QZ_HANDLER(F_DisplaySetColourDepth) {
  const HandlerArgs<1> a(argc, args);
  ModeChange(result, Display_SetColourDepth(Arg_GetInt32(a, 0)));
}

QZ_HANDLER(F_DisplaySetFrequency) {
  const HandlerArgs<1> a(argc, args);
  ModeChange(result, Display_SetFrequency(Arg_GetInt32(a, 0)));
}

QZ_HANDLER(F_DisplaySetAll) {
  const HandlerArgs<4> a(argc, args);
  // The frequency comes before the colour depth, both in the script's arguments and in the call.
  const int32_t w = Arg_GetInt32(a, 0), h = Arg_GetInt32(a, 1), hz = Arg_GetInt32(a, 2), depth = Arg_GetInt32(a, 3);
  ModeChange(result, Display_SetAll(w, h, hz, depth));
}

// Takes the same four arguments in the same order as F_DisplaySetAll, but only asks: it goes
// around ModeChange, so there is no device reset.
QZ_HANDLER(F_DisplayTestAll) {
  const HandlerArgs<4> a(argc, args);
  const int32_t w = Arg_GetInt32(a, 0), h = Arg_GetInt32(a, 1), hz = Arg_GetInt32(a, 2), depth = Arg_GetInt32(a, 3);
  SetFlag(result, Display_TestAll(w, h, hz, depth));
}

// Resets with the new level first and sets the sync afterwards. Unlike the mode setters it writes
// no result.
QZ_HANDLER(F_DisplayReset) {
  const HandlerArgs<2> a(argc, args);
  const int32_t level = Arg_GetInt32(a, 0);
  const bool vsync = Arg_GetBool(a, 1);
  // Only the low byte counts: 260 becomes 4 and -1 becomes 255.
  Display_Reset(level & 255);
  Display_SetVSync(vsync);
  Window_SetDisplayCountdown(1);
}

QZ_HANDLER(F_DisplayMouseGetX) { RValue_SetReal(result, Display_MouseGetX()); }
QZ_HANDLER(F_DisplayMouseGetY) { RValue_SetReal(result, Display_MouseGetY()); }

// Works in display coordinates; F_WindowMouseSet is the counterpart in window coordinates.
QZ_HANDLER(F_DisplayMouseSet) {
  const HandlerArgs<2> a(argc, args);
  const int32_t x = Arg_GetInt32(a, 0), y = Arg_GetInt32(a, 1);
  Display_MouseSet(x, y);
}

// Only stores the flag in the shared run state; nothing is drawn or flushed at this point.
QZ_HANDLER(F_DrawEnableDrawEvent) {
  const HandlerArgs<1> a(argc, args);
  g_runState.drawEnabled = Arg_GetBool(a, 0);
}

QZ_HANDLER(F_DisplayGetVertexBufferMethod) {
  RValue_SetReal(result, Graphics_GetVertexBufferMethod());
}

QZ_HANDLER(F_DisplayGetAlternateSync) { SetFlag(result, g_display.alternateSync); }

QZ_HANDLER(F_DisplaySetVertexBufferMethod) {
  const HandlerArgs<1> a(argc, args);
  const int32_t method = Arg_GetInt32(a, 0);
  // Flushed before the switch, so that vertices already batched go out under the method they were
  // gathered with. This happens even if the number is then refused.
  GraphicsFlush();
  // Methods 0, 1 and 2 are accepted; -1 or 3 leaves the present one in force. The result is 0 in
  // both cases, so a script has to read the method back to learn what happened.
  if (method >= 0 && method <= 2) Graphics_SetVertexBufferMethod(method);
  RValue_SetReal(result, 0.0);
}

// Stores the flag that F_DisplayGetAlternateSync reads, then sets the same countdown as
// F_DisplayReset. The result is 0 and not the former setting.
QZ_HANDLER(F_DisplaySetAlternateSync) {
  const HandlerArgs<1> a(argc, args);
  g_display.alternateSync = Arg_GetBool(a, 0);
  Window_SetDisplayCountdown(1);
  RValue_SetReal(result, 0.0);
}

// The window's border, icons, stacking, sizing and visibility are the
// window system's: these setters change nothing and the getters answer as
// for a visible, fixed window.
QZ_HANDLER(F_WindowSetIgnored) {}
// A constant, whatever the real window is doing: scripts that wait for a visible window go on at
// once.
QZ_HANDLER(F_WindowGetVisible) { RValue_SetReal(result, 1.0); }
QZ_HANDLER(F_WindowGetNone) { RValue_SetReal(result, 0.0); }

QZ_HANDLER(F_WindowSetFullscreen) {
  const HandlerArgs<1> a(argc, args);
  Window_SetFullscreen(Arg_GetBool(a, 0));
}

QZ_HANDLER(F_WindowGetFullscreen) { SetFlag(result, Window_GetFullscreen()); }

QZ_HANDLER(F_WindowSetCaption) {
  const HandlerArgs<1> a(argc, args);
  Window_SetCaption(Arg_GetString(a, 0), false);
}

QZ_HANDLER(F_WindowGetCaption) { RValue_SetString(result, Window_GetCaption()); }

QZ_HANDLER(F_WindowSetCursor) {
  const HandlerArgs<1> a(argc, args);
  Window_SetCursor(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_WindowGetCursor) { RValue_SetReal(result, Window_GetCursor()); }

QZ_HANDLER(F_WindowSetColour) {
  const HandlerArgs<1> a(argc, args);
  // The signed argument keeps its bits and becomes unsigned, so -1 turns into 0xFFFFFFFF.
  Window_SetColour(static_cast<uint32_t>(Arg_GetInt32(a, 0)));
}

QZ_HANDLER(F_WindowGetColour) { RValue_SetReal(result, static_cast<double>(Window_GetColour())); }

// The four limits are set one at a time and are not compared with each other here, so scripts may
// give them in either order.
QZ_HANDLER(F_WindowSetMinWidth) {
  const HandlerArgs<1> a(argc, args);
  Window_SetMinWidth(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_WindowSetMaxWidth) {
  const HandlerArgs<1> a(argc, args);
  Window_SetMaxWidth(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_WindowSetMinHeight) {
  const HandlerArgs<1> a(argc, args);
  Window_SetMinHeight(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_WindowSetMaxHeight) {
  const HandlerArgs<1> a(argc, args);
  Window_SetMaxHeight(Arg_GetInt32(a, 0));
}

QZ_HANDLER(F_WindowSetPosition) {
  const HandlerArgs<2> a(argc, args);
  const int32_t x = Arg_GetInt32(a, 0), y = Arg_GetInt32(a, 1);
  Window_SetPosition(x, y);
}

QZ_HANDLER(F_WindowSetSize) {
  const HandlerArgs<2> a(argc, args);
  const int32_t w = Arg_GetInt32(a, 0), h = Arg_GetInt32(a, 1);
  Window_SetSize(w, h);
}

// The last two numbers are a width and a height, not a second corner: 10, 20, 300, 200 reaches to
// x 310 and y 220.
QZ_HANDLER(F_WindowSetRectangle) {
  const HandlerArgs<4> a(argc, args);
  const int32_t x = Arg_GetInt32(a, 0), y = Arg_GetInt32(a, 1), w = Arg_GetInt32(a, 2), h = Arg_GetInt32(a, 3);
  Window_SetRectangle(x, y, w, h);
}

QZ_HANDLER(F_WindowCenter) { Window_Center(); }

QZ_HANDLER(F_WindowGetX) { RValue_SetReal(result, Window_GetX()); }
QZ_HANDLER(F_WindowGetY) { RValue_SetReal(result, Window_GetY()); }
QZ_HANDLER(F_WindowGetWidth) { RValue_SetReal(result, Window_GetWidth()); }
QZ_HANDLER(F_WindowGetHeight) { RValue_SetReal(result, Window_GetHeight()); }

// Here the four numbers are two corners, in contrast to F_WindowSetRectangle, and they stay
// doubles, so fractions are kept. The array is as long as the list that comes back, which may be
// empty.
QZ_HANDLER(F_WindowGetVisibleRects) {
  const HandlerArgs<4> a(argc, args);
  const double x1 = Arg_GetReal(a, 0), y1 = Arg_GetReal(a, 1), x2 = Arg_GetReal(a, 2), y2 = Arg_GetReal(a, 3);
  const std::vector<double> rects = Window_GetVisibleRects(x1, y1, x2, y2);
  Array_CreateReals(result, static_cast<int>(rects.size()), rects.data());
}

QZ_HANDLER(F_WindowMouseGetX) { RValue_SetReal(result, Window_MouseGetX()); }
QZ_HANDLER(F_WindowMouseGetY) { RValue_SetReal(result, Window_MouseGetY()); }

QZ_HANDLER(F_WindowMouseSet) {
  const HandlerArgs<2> a(argc, args);
  const int32_t x = Arg_GetInt32(a, 0), y = Arg_GetInt32(a, 1);
  Window_MouseSet(x, y);
}

// The argument is a view number, passed on without a range check here. Its result is in that
// view's terms, while F_WindowMouseGetX answers for the window.
QZ_HANDLER(F_WindowViewMouseGetX) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Window_ViewMouseGetX(Arg_GetInt32(a, 0)));
}

QZ_HANDLER(F_WindowViewMouseGetY) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Window_ViewMouseGetY(Arg_GetInt32(a, 0)));
}

// These two take no view number from the script: they ask the mouse code for the room position
// directly instead of going through the window.
QZ_HANDLER(F_WindowViewsMouseGetX) { RValue_SetReal(result, Mouse_GetRoomX(0)); }
QZ_HANDLER(F_WindowViewsMouseGetY) { RValue_SetReal(result, Mouse_GetRoomY(0)); }
