/*
 * Clears the current target either through the device or by drawing a quad over it, as
 * Graphics_ManualClears chooses. Both ways start in Graphics_ClearTarget, which flushes queued
 * vertices and converts the colour first. The quad path borrows the shader, render states and
 * matrices and puts them back afterwards. The clear runs only at scene depth 1, and
 * Graphics_InitFrameTiming sets that depth to 0.
 */
#include "gfx/clear.h"

#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/texture_manager.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "platform/gl_device.h"

bool Graphics_ManualClears = false;

namespace {

void SetAllMatrices(const float view[16], const float projection[16], const float world[16]) {
  Graphics_SetMatrix(MATRIX_WORLD, world);
  Graphics_SetMatrix(MATRIX_VIEW, view);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
  Graphics_MarkMatrixChanged();
}

// With all three matrices at identity, the corners from -1 to 1 span the whole viewport, and depth
// goes straight into the vertices as z.
void ManualClear(uint32_t argb, float depth, uint32_t flags) {
  float view[16], projection[16], world[16], identity[16];
  Graphics_GetMatrix(MATRIX_VIEW, view);
  Graphics_GetMatrix(MATRIX_PROJECTION, projection);
  Graphics_GetMatrix(MATRIX_WORLD, world);
  // The clear draws with the device's own pair, whatever shader is chosen.
  ShaderRecord* shader = Shader_GetPending();
  Shader_SetCurrent(nullptr);
  Shader_Apply();
  RenderState_Save();
  RenderState_Set(RS_DEPTH_TEST, 1);
  RenderState_Set(RS_DEPTH_COMPARE, 8);
  RenderState_Set(RS_ALPHA_BLEND, 0);
  RenderState_Set(RS_ALPHA_TEST, 0);
  RenderState_Set(RS_LIGHTING, 0);
  RenderState_Set(RS_CULL_MODE, 0);
  // The flags become write masks: with flags 2 the quad changes depth and leaves the colours
  // alone.
  RenderState_Set(RS_COLOUR_WRITE, (flags & 1) ? 15 : 0);
  RenderState_Set(RS_DEPTH_WRITE, (flags & 2) ? 1 : 0);
  Graphics_SetHalfPixelShift(false);
  Matrix_Identity(identity);
  SetAllMatrices(identity, identity, identity);
  // One target only: the device binds a single render target.
  SVertexColour* v = static_cast<SVertexColour*>(Graphics_AllocVerts(DEVPT_TRIANGLESTRIP, nullptr, 16, 4));
  // Without vertices the quad is skipped, but the restoring below still runs.
  if (v) {
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) v[i] = SVertexColour{corners[i][0], corners[i][1], depth, argb};
  }
  // The quad is only queued until this flush, so it must come before the states and matrices are
  // restored.
  GraphicsFlush();
  RenderState_Restore();
  // The saved projection already carries its shift: set it back unshifted.
  SetAllMatrices(view, projection, world);
  Graphics_SetHalfPixelShift(true);
  Shader_SetCurrent(shader);
  Shader_Apply();
}

}  // namespace

void Graphics_ClearTarget(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
  if (!Device_Exists() || (flags & 7) == 0 || Display_SceneDepth() != 1) return;
  GraphicsFlush();
  // Swaps red and blue and keeps the top byte: 0x80112233 becomes 0x80332211.
  const uint32_t argb = (colour & 0xFF000000) | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  Display_ResolveDevice();
  if (Graphics_ManualClears) {
    ManualClear(argb, depth, flags);
    return;
  }
  uint32_t deviceFlags = 0;
  if (flags & 1) deviceFlags |= DEVCLEAR_TARGET;
  if (flags & 2) deviceFlags |= DEVCLEAR_ZBUFFER;
  if (flags & 4) deviceFlags |= DEVCLEAR_STENCIL;
  Device_Clear(deviceFlags, argb, depth, stencil);
}

int Graphics_GetFogCaps() {
  const DeviceCaps& caps = Device_GetCaps();
  if (caps.fogTable) return 1;
  if (caps.fogVertex) return 2;
  return 0;
}

void Graphics_InitFrameTiming() { Display_SetSceneDepth(0); }

void Graphics_ReleaseDevice() {
  // Render targets are popped while the device still exists.
  TexturesM_PopAllRenderTargets();
  Device_Release();
  Display_ForgetWindowedSize();
}
