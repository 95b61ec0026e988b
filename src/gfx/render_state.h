// The render-state cache: every render and sampler state that drawing wants is
// marked here and reaches the device only at the next flush, and only when it
// differs from what the device already has. On top sit the state operations
// behind the drawing and d3d_* functions.
#pragma once

#include <cstdint>

constexpr int kRenderStateCount = 33;  // 0 has no meaning
constexpr int kSamplerStages = 8;
constexpr int kSamplerEntries = kSamplerStages * 4;

// The program's state numbers.
enum : int {
  RS_DEPTH_TEST = 1, RS_FILL_MODE, RS_SHADING, RS_DEPTH_WRITE, RS_ALPHA_TEST, RS_SRC_BLEND, RS_DEST_BLEND,
  RS_CULL_MODE, RS_DEPTH_COMPARE, RS_ALPHA_REF, RS_ALPHA_COMPARE, RS_ALPHA_BLEND, RS_FOG, RS_UNUSED_14,
  RS_FOG_COLOUR, RS_FOG_TABLE_MODE, RS_FOG_START, RS_FOG_END, RS_UNUSED_19, RS_RANGE_FOG, RS_LIGHTING,
  RS_UNUSED_22, RS_FOG_VERTEX_MODE, RS_COLOUR_WRITE, RS_STENCIL_TEST, RS_STENCIL_FAIL, RS_STENCIL_DEPTH_FAIL,
  RS_STENCIL_PASS, RS_STENCIL_COMPARE, RS_STENCIL_REF, RS_STENCIL_READ_MASK, RS_STENCIL_WRITE_MASK,
};
enum : int { SAMPLER_MAG_FILTER = 0, SAMPLER_MIN_FILTER = 1, SAMPLER_ADDRESS_U = 2, SAMPLER_ADDRESS_V = 3 };

struct RenderStateCache {
  uint64_t renderDirty = 0;
  uint32_t applied[kRenderStateCount] = {};
  uint32_t wanted[kRenderStateCount] = {};
  uint64_t samplerDirty = 0;
  uint32_t samplerApplied[kSamplerEntries] = {};
  uint32_t samplerWanted[kSamplerEntries] = {};
  uint64_t dirty = 0;  // renderDirty | samplerDirty
  uint32_t savedRender[kRenderStateCount] = {};
  uint32_t savedSampler[kSamplerEntries] = {};
};

extern RenderStateCache g_renderStates;

void RenderState_Init();
void RenderState_Set(int state, uint32_t value);
void SamplerState_Set(int stage, int kind, uint32_t value);
uint32_t RenderState_Get(int state);
uint32_t SamplerState_Get(int stage, int kind);
void RenderState_Save();
void RenderState_Restore();
void RenderState_Flush();
void RenderState_FlushAll();
void RenderState_ApplyToDevice(int state, uint32_t value);
void SamplerState_ApplyToDevice(int stage, int kind, uint32_t value);

uint32_t RenderState_MapBlend(uint32_t v);
uint32_t RenderState_MapCull(uint32_t v);
uint32_t RenderState_MapFillMode(uint32_t v);
uint32_t RenderState_MapShadeMode(uint32_t v);
uint32_t RenderState_MapFogMode(uint32_t v);
uint32_t RenderState_MapCompare(uint32_t v);
uint32_t RenderState_MapStencilOp(uint32_t v);

// Whether a texel of alpha 0, drawn with the states that vertices written now
// are drawn with, leaves the target as it was: no program of the game's in
// force, and either an alpha test that refuses alpha 0 or blending that keeps
// the target where the source is clear, writing neither depth nor stencil.
bool Graphics_ClearTexelsLeaveTarget();
// Whether the stage's texture is sampled at the nearest texel, magnified and
// minified.
bool Graphics_SamplesNearest(int stage);

// State operations.
void Graphics_SetBlendMode(int mode);
void Graphics_SetBlendModeExt(uint32_t src, uint32_t dest);
void Graphics_SetColourWriteEnable(bool r, bool g, bool b, bool a);
void Graphics_SetAlphaTest(bool on);
bool Graphics_GetAlphaTest();
void Graphics_SetAlphaTestRef(uint32_t value);
uint32_t Graphics_GetAlphaTestRef();
void D3D_SetCulling(bool on);
void D3D_SetHidden(bool on);
void D3D_SetLighting(bool on);
void D3D_SetShading(bool smooth);
void D3D_SetZWriteEnable(bool on);
void D3D_SetPerspective(bool on);
void D3D_SetFog(bool on, uint32_t colour, int start, int end);
void D3D_UpdateFogRange();
void Graphics_SetInterpolation(bool on);
void Graphics_SetInterpolationStage(int stage, bool on);
void Graphics_SetRepeat(bool on);
void Graphics_SetRepeatStage(int stage, bool on);
bool Graphics_GetInterpolation();
bool Graphics_GetRepeat();
void Graphics_SetTextureBlending(bool on);
void Graphics_RestoreDeviceState();

extern bool Graphics_HiddenSurface;
extern bool Graphics_Perspective;
// The interpolation setting kept with the device (header flag 0x8).
extern bool Graphics_StartupInterpolation;
