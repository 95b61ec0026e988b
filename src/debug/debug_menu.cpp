/*
 * Turns releases of the left mouse button into changes of the debug overlay's flags, and draws the
 * bar those flags describe. Each frame the input step rescales the mouse into two shared
 * variables, then feeds a release to the open sequence while the menu is shut, or to the close,
 * toggle and unlock tests while it is up. One progress counter serves both sequences. Input and
 * drawing meet only in the overlay's flags, and drawing leaves it to the caller to check that the
 * menu is up.
 */
#include "debug/debug_menu.h"

#include <cstdlib>

#include "debug/debug_draw.h"
#include "core/debug_overlay_state.h"
#include "gfx/display.h"
#include "gfx/window.h"
#include "io/input_state.h"
#include "io/game_data.h"
#include "world/game_options.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"

// Open: the four corners clockwise from the top left, then the centre, then
// back to the top left twice, each within one cell.
const DebugTap kDebugMenuOpenSequence[kDebugMenuOpenTaps] = {
    {0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {5, 5, 1}, {0, 0, 1}, {0, 0, 1},
};
// Unlock: down the middle column and back up, each within one cell.
const DebugTap kDebugMenuUnlockSequence[kDebugMenuUnlockTaps] = {
    {5, 0, 1}, {5, 3, 1}, {5, 6, 1}, {5, 9, 1}, {5, 6, 1}, {5, 3, 1}, {5, 0, 1}, {0, 9, 1},
};

namespace {

int g_progress = 0;
// The mouse in room units, as the menu's rectangles are laid out.
int g_mouseX = 0;
int g_mouseY = 0;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Measured leftwards from the window's right edge, both ends excluded: at a width of 640 the CLOSE
// area takes x from 561 to 623.
constexpr int kCloseLeftFromRight = 80;
constexpr int kCloseRightFromRight = 16;
constexpr int kCloseTop = 81;
constexpr int kCloseBottom = 95;

// The room's size, or view 0's port when the room draws through it.
void RoomSize(int* width, int* height) {
  *width = Window_GetGameWidth();
  *height = Window_GetGameHeight();
  const CRoom* room = g_runState.currentRoom;
  // Without a current room the window's size set above stands.
  if (!room) return;
  if (room->viewsEnabled && room->views[0].visible) {
    *width = room->views[0].wport;
    *height = room->views[0].hport;
  } else {
    *width = room->width;
    *height = room->height;
  }
}

}  // namespace

void DebugMenu_ResetProgress() { g_progress = 0; }

bool DebugMenu_MatchGesture(int* progress, const DebugTap* sequence, int length, int mx, int my, int width,
                            int height) {
  if (!progress || !sequence || length <= 0 || width <= 0 || height <= 0) return false;
  // At a width of 640, x 600 gives 9.375 and so column 9, while x 640 gives 10 and is turned away
  // below.
  const int column = static_cast<int>(static_cast<float>(mx) / static_cast<float>(width) * 10.0f);
  const int row = static_cast<int>(static_cast<float>(my) / static_cast<float>(height) * 10.0f);
  // The signs of mx and my are tested themselves because the cast cuts towards zero: x -30 of 640
  // would give -0.47 and pass as column 0.
  if (mx < 0 || my < 0 || column < 0 || column > 9 || row < 0 || row > 9) return false;
  if (*progress < 0 || *progress >= length) *progress = 0;
  const DebugTap& next = sequence[*progress];
  if (std::abs(column - next.column) <= next.tolerance && std::abs(row - next.row) <= next.tolerance) {
    if (++*progress == length) {
      *progress = 0;
      return true;
    }
    return false;
  }
  *progress = 0;
  // The wrong tap is not tried as a first tap, so the sequence has to begin with the next one.
  return false;
}

bool DebugMenu_HitRect(int x, int y, int width, int height) {
  return g_mouseX > x && g_mouseX < x + width && g_mouseY > y && g_mouseY < y + height;
}

void DebugMenu_HandleInput() {
  int roomWidth, roomHeight;
  RoomSize(&roomWidth, &roomHeight);
  // The products are taken in 64 bits before dividing: x 960 of a 1920 wide back buffer in a 640
  // wide room gives 320.
  const int64_t bw = g_display.backBufferWidth, bh = g_display.backBufferHeight;
  const int64_t wx = IO_GetDeviceMouseX(0), wy = IO_GetDeviceMouseY(0);
  g_mouseX = bw > 0 ? static_cast<int>(wx * roomWidth / bw) : static_cast<int>(wx);
  g_mouseY = bh > 0 ? static_cast<int>(wy * roomHeight / bh) : static_cast<int>(wy);
  if (!IO_MouseReleased(1, 0)) return;

  const int w = Window_GetGameWidth(), h = Window_GetGameHeight();
  const int flags = DebugOverlay_Flags();
  if (!(flags & kDebugOverlayMenu)) {
    if (DebugMenu_MatchGesture(&g_progress, kDebugMenuOpenSequence, kDebugMenuOpenTaps, g_mouseX, g_mouseY, w, h)) {
      DebugOverlay_SetFlag(kDebugOverlayMenu, true);
    }
    // The tap that opens the menu ends here and cannot also press something in it.
    return;
  }
  if (g_mouseX > w - kCloseLeftFromRight && g_mouseX < w - kCloseRightFromRight && g_mouseY >= kCloseTop &&
      g_mouseY <= kCloseBottom) {
    DebugOverlay_SetFlag(kDebugOverlayMenu | kDebugOverlayUnlocked, false);
  }
  // The flags are read again since CLOSE may just have cleared them; its tap then goes to the
  // unlock sequence, and at 640 x 480 it lands in column 8 or 9, which starts the progress again.
  if (DebugOverlay_Flags() & kDebugOverlayUnlocked) {
    if (g_mouseX >= 11 && g_mouseX <= 73 && g_mouseY >= 11 && g_mouseY <= 25) {
      DebugOverlay_SetFlag(kDebugOverlayFrameTiming, !(DebugOverlay_Flags() & kDebugOverlayFrameTiming));
    } else if (DebugMenu_HitRect(10, 30, 64, 16)) {
      DebugOverlay_SetFlag(kDebugOverlayAudio, !(DebugOverlay_Flags() & kDebugOverlayAudio));
    }
  } else {
    if (DebugMenu_MatchGesture(&g_progress, kDebugMenuUnlockSequence, kDebugMenuUnlockTaps, g_mouseX, g_mouseY, w,
                               h)) {
      DebugOverlay_SetFlag(kDebugOverlayUnlocked, true);
    }
  }
}

void DebugMenu_Draw() {
  const int w = Window_GetGameWidth();
  Debug_DrawRect(0.0f, 0.0f, static_cast<float>(w), 100.0f, 0xC0000000u);
  Debug_DrawTextCentred(40.0f, w, kWhite, "Ombu Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908",
                        g_dataMarker != 0 ? '*' : ' ');
  if (g_gameHeader.present) {
    Debug_DrawTextCentred(54.0f, w, kWhite, "Game : %s v%d.%d", GameHeader_GetGameName().c_str(),
                          g_gameOptions.versionMajor, g_gameOptions.versionMinor);
  }
  Debug_DrawTextF(static_cast<float>(w - kCloseLeftFromRight), 80.0f, kWhite, "CLOSE");
  const int flags = DebugOverlay_Flags();
  if (flags & kDebugOverlayUnlocked) {
    Debug_DrawTextF(10.0f, 10.0f, kWhite, (flags & kDebugOverlayFrameTiming) ? "FPS : ON" : "FPS : OFF");
    Debug_DrawTextF(10.0f, 30.0f, kWhite, (flags & kDebugOverlayAudio) ? "AUDIO : ON" : "AUDIO : OFF");
  }
}
