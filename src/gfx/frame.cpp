/*
 * Opens and closes the scene around a frame's drawing and times the present. g_sceneDepth is 0
 * between frames and 1 inside one, which makes a repeated begin or end harmless. A mark set by
 * Display_MarkDeviceLost is acted on at the next begin, while no scene is open.
 */
#include "gfx/frame.h"

#include "core/section_marks.h"
#include "core/debug_overlay_state.h"
#include "gfx/display.h"
#include "gfx/surface.h"
#include "gfx/texture_manager.h"
#include "gfx/vertex_batch.h"
#include "gfx/window.h"
#include "platform/clock.h"
#include "platform/gl_device.h"

namespace {

constexpr int kProfileStartFrame = 25;
constexpr int kProfileEndFrame = 26;

int g_sceneDepth = 0;
int64_t g_presentTime = 0;
bool g_deviceLost = false;

}  // namespace

int Display_SceneDepth() { return g_sceneDepth; }
void Display_SetSceneDepth(int depth) { g_sceneDepth = depth; }
int64_t Display_PresentTime() { return g_presentTime; }
void Display_MarkDeviceLost() { g_deviceLost = true; }

bool Start_Frame() {
  const ProfileSection profile(kProfileStartFrame);
  if (!Device_Exists()) return false;
  Display_BeginScene();
  return true;
}

bool End_Frame(bool present) {
  const ProfileSection profile(kProfileEndFrame);
  if (!Device_Exists()) return false;
  Display_EndScene();
  // With present false the measured time is close to zero, and it replaces the last real one.
  const int64_t t0 = Platform_GetTimeMicros();
  if (present) Display_Present();
  g_presentTime = Platform_GetTimeMicros() - t0;
  return true;
}

void Display_BeginScene() {
  if (!Device_Exists() || g_sceneDepth != 0) return;
  if (g_deviceLost) {
    // Cleared before the reset, so one mark causes one reset.
    g_deviceLost = false;
    Graphics_ResetDevice();
  }
  TexturesM_PopAllRenderTargets();
  Surface_ClearStack();
  Window_RefreshClientSize();
  Graphics_DrawCallCount = 0;
  TexturesM_TextureChanges = 0;
  DebugOverlay_FrameBegin();
  ++g_sceneDepth;
}

void Display_EndScene() {
  if (!Device_Exists() || g_sceneDepth != 1) return;
  GraphicsFlush();
  DebugOverlay_FrameEnd();
  --g_sceneDepth;
  // Flushed again for whatever the debug overlay queued, while the frame's render target is still
  // set.
  GraphicsFlush();
  // Targets the frame left set are popped back to the one it began with, so
  // the next frame starts on the back buffer however deep the stack was.
  if (TexturesM_RenderTargetDepth() > 1) TexturesM_SetRenderTargetDepth(1);
  TexturesM_PopRenderTarget();
  GraphicsFlush();
  Graphics_VertexBufferFrameStep();
  // Leaves no target on the stack, even if the pop above met an unexpected depth.
  TexturesM_PopAllRenderTargets();
}

bool Display_Present() {
  Window_ShowFirstTime();
  return Device_Present();
}
