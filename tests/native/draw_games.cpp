// Games that draw through the drawing functions, called by index through the
// function table as a linked game calls them, and save the screen.
#include <initializer_list>
#include <string>
#include <vector>

#include "core/value.h"
#include "vm/vm.h"
#include "core/console.h"
#include "gfx/window.h"
#include "io/virtual_keys.h"
#include "platform/gl_device.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Game;

namespace {

using Arg = native_game::Argument;

double Call(CInstance* self, const char* name, std::initializer_list<Arg> args) {
  return native_game::CallMixed(self, name, args);
}

const std::vector<std::string> kFunctions = {
    "draw_clear",        "draw_set_colour",    "draw_set_alpha",        "draw_rectangle",
    "draw_line",         "draw_circle",        "draw_triangle",         "draw_set_blend_mode",
    "draw_set_alpha_test", "draw_set_alpha_test_ref_value", "draw_getpixel", "draw_getpixel_ext",
    "screen_save",       "make_colour_rgb",
};

int g_frames = 0;

// The shapes of the first check: a dark blue screen, a red square covering
// pixels 10..20, a green line, a white circle and a yellow triangle.
void DrawShapes(CInstance* self, CInstance*) {
  Call(self, "draw_clear", {Call(self, "make_colour_rgb", {0, 0, 64})});
  Call(self, "draw_set_colour", {0x0000FF});
  Call(self, "draw_rectangle", {10, 10, 20, 20, 0});
  Call(self, "draw_set_colour", {0x00FF00});
  Call(self, "draw_line", {30, 5, 60, 5});
  Call(self, "draw_set_colour", {0xFFFFFF});
  Call(self, "draw_circle", {45, 30, 8, 0});
  Call(self, "draw_set_colour", {0x00FFFF});
  Call(self, "draw_triangle", {5, 40, 25, 40, 5, 60, 0});
}

// The second frame is saved, then the game ends.
void SaveAndEnd(CInstance* self, CInstance*) {
  if (++g_frames < 2) return;
  Call(self, "screen_save", {"shot.png"});
  Game_End();
}

// Alpha, an additive blend and the alpha test side by side, and what
// draw_getpixel reads back.
void DrawStates(CInstance* self, CInstance*) {
  Call(self, "draw_clear", {0});
  Call(self, "draw_set_colour", {0x0000FF});
  Call(self, "draw_set_alpha", {0.5});
  Call(self, "draw_rectangle", {0, 0, 9, 9, 0});  // half red
  Call(self, "draw_set_alpha", {1});
  Call(self, "draw_rectangle", {16, 0, 25, 9, 0});
  Call(self, "draw_set_blend_mode", {1});
  Call(self, "draw_set_colour", {0x00FF00});
  Call(self, "draw_rectangle", {16, 0, 25, 9, 0});  // red + green: yellow
  Call(self, "draw_set_blend_mode", {0});
  Call(self, "draw_set_alpha", {0.5});
  Call(self, "draw_set_alpha_test", {1});
  Call(self, "draw_set_alpha_test_ref_value", {200});
  Call(self, "draw_rectangle", {32, 0, 41, 9, 0});  // alpha 127 fails the test
  Call(self, "draw_set_alpha_test_ref_value", {100});
  Call(self, "draw_rectangle", {48, 0, 57, 9, 0});  // passes it
  Call(self, "draw_set_alpha_test", {0});
  Call(self, "draw_set_alpha", {1});
  for (const int x : {5, 20, 36, 52}) {
    OutputConsole->Output("pixel %d: %.0f %.0f\n", x, Call(self, "draw_getpixel", {x, 5}),
                          Call(self, "draw_getpixel_ext", {x, 5}));
  }
}

Game DrawingGame(const char* name, NativeEventFunction draw) {
  Game g;
  g.name = name;
  g.windowWidth = 64;
  g.windowHeight = 64;
  g.functions = kFunctions;
  g.objects = {{.name = "painter", .events = {{EVENT_DRAW, DRAW_NORMAL, draw}, {EVENT_DRAW, DRAW_GUI, SaveAndEnd}}}};
  g.rooms = {{.name = "canvas", .speed = 60, .width = 64, .height = 64, .instances = {{.object = 0}}}};
  return g;
}

// Size and full-screen requests wait for the frame tick: the request in frame
// 2, then frames enough for the countdown (nine sizings and the reset), then
// a cleared screen saved at the size the device now has.
void ClearToSky(CInstance* self, CInstance*) {
  Call(self, "draw_clear", {Call(self, "make_colour_rgb", {0, 128, 255})});
}

void RequestThenSave(CInstance* self, void (*request)()) {
  ++g_frames;
  if (g_frames == 2) request();
  if (g_frames < 20) return;
  Call(self, "screen_save", {"shot.png"});
  OutputConsole->Output("window %d x %d\n", Window_GetWidth(), Window_GetHeight());
  Game_End();
}

// Drawn straight into the back buffer (no application surface, which keeps
// the game's size), so the saved screen is the window's.
void ResizeThenSave(CInstance* self, CInstance*) {
  g_runState.applicationSurface.enabled = false;
  RequestThenSave(self, [] { Window_SetSize(96, 48); });
}

void FullScreenThenSave(CInstance* self, CInstance*) {
  RequestThenSave(self, [] { Window_SetFullscreen(true); });
}

Game RequestGame(const char* name, NativeEventFunction gui) {
  Game g = DrawingGame(name, ClearToSky);
  g.objects[0].events = {{EVENT_DRAW, DRAW_NORMAL, ClearToSky}, {EVENT_DRAW, DRAW_GUI, gui}};
  return g;
}

}  // namespace

NATIVE_GAME(window_resize_saved) { return RequestGame("Window Resize", ResizeThenSave); }
NATIVE_GAME(window_fullscreen) { return RequestGame("Window Full Screen", FullScreenThenSave); }
NATIVE_GAME(draw_shapes) { return DrawingGame("Draw Shapes", DrawShapes); }
NATIVE_GAME(draw_states) { return DrawingGame("Draw States", DrawStates); }

namespace {

// A shown virtual key over GUI pixels 10..29, made by the room's creation
// code; the keys are drawn on the back buffer over the frame after its step,
// so the room draws there too (no application surface), where screen_save
// reads it.
void ShowVirtualKey(CInstance*, CInstance*) {
  g_runState.applicationSurface.enabled = false;
  VirtualKey* k = IO_NewVirtualKey();
  if (!k) return;
  *k = VirtualKey{.flags = kVirtualKeyInUse | kVirtualKeyShown, .index = k->index, .x = 10, .y = 10, .right = 30,
                  .bottom = 30, .width = 20, .height = 20, .key = 65};
}

// Frame 1 is complete with its keys when frame 2's step runs.
void SaveInSecondStep(CInstance* self, CInstance*) {
  if (++g_frames < 2) return;
  Call(self, "screen_save", {"shot.png"});
  Game_End();
}

}  // namespace

NATIVE_GAME(virtual_key_drawn) {
  Game g;
  g.name = "Virtual Key";
  g.windowWidth = 64;
  g.windowHeight = 64;
  g.functions = kFunctions;
  g.objects = {{.name = "saver", .events = {{EVENT_STEP, STEP_NORMAL, SaveInSecondStep}}}};
  g.rooms = {{.name = "canvas", .speed = 60, .width = 64, .height = 64, .creationCode = ShowVirtualKey,
              .instances = {{.object = 0}}, .colour = 0}};
  return g;
}

namespace {

// A room that shows its dark blue and has a red square drawn over pixels
// 10..20, nothing after it. In the fourth step, between frames, the game
// prints whether the frame before went straight into the window (before
// anything names the surface), then saves the screen and ends.
void DrawRedSquare(CInstance* self, CInstance*) {
  Call(self, "draw_set_colour", {0x0000FF});
  Call(self, "draw_rectangle", {10, 10, 20, 20, 0});
}

void TellWhereTheFrameWent(CInstance* self, CInstance*) {
  if (++g_frames < 4) return;
  OutputConsole->Output("in window %d\n", g_runState.applicationSurface.drawnInWindow ? 1 : 0);
  Call(self, "screen_save", {"shot.png"});
  Game_End();
}

}  // namespace

NATIVE_GAME(window_frame_kept) {
  Game g;
  g.name = "Window Frame";
  g.windowWidth = 64;
  g.windowHeight = 64;
  g.functions = kFunctions;
  g.objects = {{.name = "painter",
                .events = {{EVENT_DRAW, DRAW_NORMAL, DrawRedSquare}, {EVENT_STEP, STEP_NORMAL, TellWhereTheFrameWent}}}};
  g.rooms = {{.name = "canvas", .speed = 60, .width = 64, .height = 64, .instances = {{.object = 0}},
              .colour = 0x400000}};
  return g;
}

namespace {

// A green square over GUI pixels 30..40, drawn after the room: the room goes
// into the application surface, which is then shown under it.
void DrawGreenGuiSquare(CInstance* self, CInstance*) {
  Call(self, "draw_set_colour", {0x00FF00});
  Call(self, "draw_rectangle", {30, 30, 40, 40, 0});
}

// Between frames, once the frame before is complete, the game prints where
// the back buffer and the room of that frame were drawn, then the back
// buffer's rows (r red, g green, b the room's colour, ? anything else) and
// ends; the window is asked for 48 x 48 in the second step when shrink is set.
void TellWhereTheBackBufferWent(int lastFrame, bool shrink) {
  ++g_frames;
  if (shrink && g_frames == 2) Window_SetSize(48, 48);
  if (g_frames != lastFrame) return;
  OutputConsole->Output("back buffer in window %d\nroom in window %d\n", Device_DrawsIntoWindow() ? 1 : 0,
                        g_runState.applicationSurface.drawnInWindow ? 1 : 0);
  int width = 0, height = 0;
  Device_GetBackBufferSize(&width, &height);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  if (!Device_ReadBackBuffer(0, 0, width, height, pixels.data(), static_cast<size_t>(width) * 4)) {
    OutputConsole->Output("no read\n");
  }
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const uint32_t rgb = pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
      row += rgb == 0xFF0000 ? 'r' : rgb == 0x00FF00 ? 'g' : rgb == 0x000040 ? 'b' : '?';
    }
    OutputConsole->Output("%s\n", row.c_str());
  }
  Game_End();
}

Game BackBufferGame(const char* name, NativeEventFunction step) {
  Game g;
  g.name = name;
  g.windowWidth = 64;
  g.windowHeight = 64;
  g.functions = kFunctions;
  g.objects = {{.name = "painter",
                .events = {{EVENT_DRAW, DRAW_NORMAL, DrawRedSquare}, {EVENT_DRAW, DRAW_GUI, DrawGreenGuiSquare},
                           {EVENT_STEP, STEP_NORMAL, step}}}};
  g.rooms = {{.name = "canvas", .speed = 60, .width = 64, .height = 64, .instances = {{.object = 0}},
              .colour = 0x400000}};
  return g;
}

}  // namespace

// The room under a GUI layer, shown whole and unchanged.
NATIVE_GAME(window_gui_frame) {
  return BackBufferGame("Window Gui", [](CInstance*, CInstance*) { TellWhereTheBackBufferWent(4, false); });
}

// The same with the window shrunk to 48 x 48 under the 64 x 64 surface, which
// is then drawn scaled (the size request waits for the frame tick's countdown).
NATIVE_GAME(window_scaled_frame) {
  return BackBufferGame("Window Scaled", [](CInstance*, CInstance*) { TellWhereTheBackBufferWent(20, true); });
}

}  // namespace QZ_UNITY_ID
