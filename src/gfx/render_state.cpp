/*
 * Holds each device state twice, as wanted and as last applied, with a dirty bit for each entry
 * that has to go out. The drawing and d3d_* operations turn their arguments into state numbers and
 * go through RenderState_Set or SamplerState_Set; RenderState_Flush then walks the dirty bits,
 * translates the values and updates the applied copy. Fog, interpolation and repeat settings are
 * also kept here in the caller's terms, so that Graphics_RestoreDeviceState can rebuild everything
 * after a device reset.
 */
#include "gfx/render_state.h"

#include <cstring>

#include "gfx/matrix.h"
#include "gfx/texture_manager.h"
#include "gfx/vertex_batch.h"
#include "gfx/clear.h"
#include "gfx/lights.h"
#include "gfx/shader.h"
#include "platform/gl_device.h"

RenderStateCache g_renderStates;
bool Graphics_HiddenSurface = true;
bool Graphics_Perspective = true;
bool Graphics_StartupInterpolation = false;

namespace {

// Kept as the caller gave them, 1 for on. The sampler values run the other way: on is stored there
// as 0, which is sent as linear filtering or wrapping.
uint8_t g_interpolation[kSamplerStages];
uint8_t g_repeat[kSamplerStages];

// The colour is already in the device's ARGB order; start and end are distances before any scaling
// for an orthographic projection.
struct FogState {
  bool on = false;
  uint32_t colour = 0;
  float start = 0.0f;
  float end = 1.0f;
} g_fog;

// Render states are 32-bit words, so a float travels as its bit pattern: 1.0f becomes 0x3F800000,
// not 1.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Must follow every change of either mask, since dirty is a stored value and not worked out on
// reading.
void Recombine() {
  RenderStateCache& c = g_renderStates;
  c.dirty = c.renderDirty | c.samplerDirty;
}

// The Direct3D state each program state is sent as (0: nothing is sent).
const DeviceRenderState kDeviceStates[kRenderStateCount] = {
    DeviceRenderState(0),   DEVRS_ZENABLE,          DEVRS_FILLMODE,        DEVRS_SHADEMODE,
    DEVRS_ZWRITEENABLE,     DEVRS_ALPHATESTENABLE,  DEVRS_SRCBLEND,        DEVRS_DESTBLEND,
    DEVRS_CULLMODE,         DEVRS_ZFUNC,            DEVRS_ALPHAREF,        DEVRS_ALPHAFUNC,
    DEVRS_ALPHABLENDENABLE, DEVRS_FOGENABLE,        DeviceRenderState(0),  DEVRS_FOGCOLOR,
    DEVRS_FOGTABLEMODE,     DEVRS_FOGSTART,         DEVRS_FOGEND,          DeviceRenderState(0),
    DEVRS_RANGEFOGENABLE,   DEVRS_LIGHTING,         DeviceRenderState(0),  DEVRS_FOGVERTEXMODE,
    DEVRS_COLORWRITEENABLE, DEVRS_STENCILENABLE,    DEVRS_STENCILFAIL,     DEVRS_STENCILZFAIL,
    DEVRS_STENCILPASS,      DEVRS_STENCILFUNC,      DEVRS_STENCILREF,      DEVRS_STENCILMASK,
    DEVRS_STENCILWRITEMASK,
};

}  // namespace

// The Map functions run only when a value is sent. The cache keeps the raw number, so
// RenderState_Get returns a value such as cull mode 7 unchanged although the device receives
// DEVCULL_NONE.
uint32_t RenderState_MapBlend(uint32_t v) { return v >= 1 && v <= 17 ? v : DEVBLEND_ZERO; }
uint32_t RenderState_MapCull(uint32_t v) { return v == 1 ? DEVCULL_CW : v == 2 ? DEVCULL_CCW : DEVCULL_NONE; }
uint32_t RenderState_MapFillMode(uint32_t v) {
  return v == 1 ? DEVFILL_POINT : v == 2 ? DEVFILL_WIREFRAME : DEVFILL_SOLID;
}
uint32_t RenderState_MapShadeMode(uint32_t v) { return v == 1 ? DEVSHADE_FLAT : DEVSHADE_GOURAUD; }
uint32_t RenderState_MapFogMode(uint32_t v) { return v <= 2 ? v : DEVFOG_LINEAR; }
// 0, 8 and anything larger all mean that the comparison passes.
uint32_t RenderState_MapCompare(uint32_t v) { return v >= 1 && v <= 7 ? v : DEVCMP_ALWAYS; }
uint32_t RenderState_MapStencilOp(uint32_t v) { return v >= 2 && v <= 8 ? v : DEVSTENCILOP_KEEP; }

void RenderState_Init() {
  static const uint32_t kStart[kRenderStateCount] = {
      0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, FloatBits(0.0f), FloatBits(1.0f), 0, 0, 0, 0, 3, 15,
      0, 1, 1, 1, 8, 0, 0xFFFFFFFF, 0xFFFFFFFF};
  RenderStateCache& c = g_renderStates;
  // Applied and wanted start out equal, so nothing would look changed; it is the forced dirty bits
  // below that make the first flush send these values.
  std::memcpy(c.applied, kStart, sizeof kStart);
  std::memcpy(c.wanted, c.applied, sizeof c.wanted);
  std::memset(c.samplerApplied, 0, sizeof c.samplerApplied);
  std::memset(c.samplerWanted, 0, sizeof c.samplerWanted);
  c.renderDirty = ~0ull;
  Recombine();
  g_fog = FogState{};
  Graphics_HiddenSurface = true;
  Graphics_Perspective = true;
  // Ones agree with the zeroed filter entries above, which stand for linear filtering.
  std::memset(g_interpolation, 1, sizeof g_interpolation);
  std::memset(g_repeat, 0, sizeof g_repeat);
}

void RenderState_Set(int state, uint32_t value) {
  if (state < 0 || state >= kRenderStateCount) return;
  RenderStateCache& c = g_renderStates;
  if (c.wanted[state] == value) return;
  c.wanted[state] = value;
  // Going back to the applied value before a flush cancels the change: applied 0, set to 1, then
  // to 0 leaves the bit clear and nothing is sent.
  if (c.applied[state] == value) {
    c.renderDirty &= ~(1ull << state);
  } else {
    // The shift needs 64 bits, because the highest state number is 32.
    c.renderDirty |= 1ull << state;
  }
  Recombine();
}

void SamplerState_Set(int stage, int kind, uint32_t value) {
  if (stage < 0 || stage >= kSamplerStages || kind < 0 || kind > 3) return;
  RenderStateCache& c = g_renderStates;
  // Four entries for each stage: stage 2 with SAMPLER_ADDRESS_V gives 2 * 4 + 3 = 11, and the last
  // stage ends at 31.
  const int i = stage * 4 + kind;
  if (c.samplerWanted[i] == value) return;
  c.samplerWanted[i] = value;
  if (c.samplerApplied[i] == value) {
    c.samplerDirty &= ~(1ull << i);
  } else {
    c.samplerDirty |= 1ull << i;
  }
  Recombine();
}

uint32_t RenderState_Get(int state) {
  // Answers with the wanted value, which the device may not have received yet; an unknown state
  // reads as 0.
  return state >= 0 && state < kRenderStateCount ? g_renderStates.wanted[state] : 0;
}

uint32_t SamplerState_Get(int stage, int kind) {
  if (stage < 0 || stage >= kSamplerStages || kind < 0 || kind > 3) return 0;
  return g_renderStates.samplerWanted[stage * 4 + kind];
}

bool Graphics_ClearTexelsLeaveTarget() {
  // The bound program, the one chosen for the next drawing and the applied one must all be absent,
  // since a program could output something other than the texel.
  if (Device_GetProgram() != 0 || Shader_GetPending() || Shader_GetApplied()) return false;
  const uint32_t* s = g_renderStates.wanted;
  if (s[RS_ALPHA_TEST]) {
    // The test the device runs on the alpha, 0 here, against the reference.
    const uint32_t ref = s[RS_ALPHA_REF] & 0xFF;
    // With the start values, compare 5 and reference 0, the answer comes from the case that 5 maps
    // to; a mapping to DEVCMP_ALWAYS falls to the default and passes.
    bool passes = true;
    switch (RenderState_MapCompare(s[RS_ALPHA_COMPARE])) {
      case DEVCMP_NEVER: passes = false; break;
      case DEVCMP_LESS: passes = 0 < ref; break;
      case DEVCMP_EQUAL: passes = ref == 0; break;
      case DEVCMP_LESSEQUAL: passes = true; break;
      case DEVCMP_GREATER: passes = false; break;
      case DEVCMP_NOTEQUAL: passes = ref != 0; break;
      case DEVCMP_GREATEREQUAL: passes = ref == 0; break;
      default: break;
    }
    // A refused texel writes no colour and no depth, so blending need not be looked at.
    if (!passes) return true;
  }
  // Without blending the texel would replace the target. Depth is written only when the depth test
  // and depth writing are both on, and a stencil test may change the stencil.
  if (!s[RS_ALPHA_BLEND] || (s[RS_DEPTH_TEST] && s[RS_DEPTH_WRITE]) || s[RS_STENCIL_TEST]) return false;
  // The source's colour must weigh nothing and the target's everything; the
  // source's alpha, 0, weighs nothing whatever its factor.
  const uint32_t src = RenderState_MapBlend(s[RS_SRC_BLEND]);
  const uint32_t dest = RenderState_MapBlend(s[RS_DEST_BLEND]);
  // This source factor also fixes the target's factor at one minus source alpha and overrides the
  // chosen one, so alpha 0 keeps the target whole.
  if (src == DEVBLEND_BOTHSRCALPHA) return true;
  // Each of these is 0 at alpha 0; the saturating factor is the smaller of source alpha and one
  // minus target alpha. Factors based on the source's colour do not qualify, since a clear texel
  // may still carry colour.
  const bool srcNothing = src == DEVBLEND_ZERO || src == DEVBLEND_SRCALPHA || src == DEVBLEND_SRCALPHASAT;
  const bool destWhole = dest == DEVBLEND_ONE || dest == DEVBLEND_INVSRCALPHA;
  return srcNothing && destWhole;
}

bool Graphics_SamplesNearest(int stage) {
  // Sampler filter value 0 is linear, so both must be non-zero. A stage out of range reads as 0
  // and gives false.
  return SamplerState_Get(stage, SAMPLER_MAG_FILTER) != 0 && SamplerState_Get(stage, SAMPLER_MIN_FILTER) != 0;
}

// There is one saved slot, so a second save overwrites the first and pairs of save and restore
// cannot be nested.
void RenderState_Save() {
  RenderStateCache& c = g_renderStates;
  std::memcpy(c.savedRender, c.wanted, sizeof c.savedRender);
  std::memcpy(c.savedSampler, c.samplerWanted, sizeof c.savedSampler);
}

void RenderState_Restore() {
  RenderStateCache& c = g_renderStates;
  // Going through the setters marks only the states that differ from the applied ones; the device
  // sees the result at the next flush.
  for (int n = 0; n < kRenderStateCount; ++n) RenderState_Set(n, c.savedRender[n]);
  for (int i = 0; i < kSamplerEntries; ++i) SamplerState_Set(i / 4, i % 4, c.savedSampler[i]);
}

void RenderState_Flush() {
  RenderStateCache& c = g_renderStates;
  if (c.renderDirty) {
    for (int n = 0; n < kRenderStateCount; ++n) {
      if (c.renderDirty & (1ull << n)) {
        RenderState_ApplyToDevice(n, c.wanted[n]);
        // Stored beside the sending so that later setters compare against what the device now has.
        c.applied[n] = c.wanted[n];
      }
    }
    // Also drops the bits above the last state, which RenderState_Init and RenderState_FlushAll
    // set along with the rest.
    c.renderDirty = 0;
  }
  if (c.samplerDirty) {
    for (int i = 0; i < kSamplerEntries; ++i) {
      if (c.samplerDirty & (1ull << i)) {
        SamplerState_ApplyToDevice(i / 4, i % 4, c.samplerWanted[i]);
        c.samplerApplied[i] = c.samplerWanted[i];
      }
    }
    c.samplerDirty = 0;
  }
  c.dirty = 0;
}

// A device after a reset has lost every state: all of them go out again,
// samplers of every stage included.
void RenderState_FlushAll() {
  RenderStateCache& c = g_renderStates;
  c.renderDirty = ~0ull;
  c.samplerDirty = ~0ull;
  Recombine();
  RenderState_Flush();
}

void RenderState_ApplyToDevice(int state, uint32_t value) {
  if (state < 1 || state >= kRenderStateCount) return;
  const DeviceRenderState target = kDeviceStates[state];
  // States 14, 19 and 22 have no device counterpart. They are cached and flushed like the others
  // but end here.
  if (target == 0) return;
  switch (state) {
    case RS_FILL_MODE: value = RenderState_MapFillMode(value); break;
    case RS_SHADING: value = RenderState_MapShadeMode(value); break;
    case RS_SRC_BLEND:
    case RS_DEST_BLEND: value = RenderState_MapBlend(value); break;
    case RS_CULL_MODE: value = RenderState_MapCull(value); break;
    case RS_DEPTH_COMPARE:
    case RS_ALPHA_COMPARE:
    case RS_STENCIL_COMPARE: value = RenderState_MapCompare(value); break;
    case RS_FOG_TABLE_MODE:
    case RS_FOG_VERTEX_MODE: value = RenderState_MapFogMode(value); break;
    // One bit for each of the four channels; higher bits are dropped.
    case RS_COLOUR_WRITE: value &= 15; break;
    case RS_STENCIL_FAIL:
    case RS_STENCIL_DEPTH_FAIL:
    case RS_STENCIL_PASS: value = RenderState_MapStencilOp(value); break;
    default: break;
  }
  Device_SetRenderState(target, value);
}

void SamplerState_ApplyToDevice(int stage, int kind, uint32_t value) {
  if (stage < 0 || stage >= kSamplerStages) return;
  switch (kind) {
    case SAMPLER_MAG_FILTER:
      Device_SetSamplerState(stage, DEVSAMP_MAGFILTER, value == 0 ? DEVTEXF_LINEAR : DEVTEXF_POINT);
      break;
    case SAMPLER_MIN_FILTER:
      Device_SetSamplerState(stage, DEVSAMP_MINFILTER, value == 0 ? DEVTEXF_LINEAR : DEVTEXF_POINT);
      break;
    case SAMPLER_ADDRESS_U:
      Device_SetSamplerState(stage, DEVSAMP_ADDRESSU, value == 0 ? DEVTADDRESS_WRAP : DEVTADDRESS_CLAMP);
      break;
    case SAMPLER_ADDRESS_V:
      Device_SetSamplerState(stage, DEVSAMP_ADDRESSV, value == 0 ? DEVTADDRESS_WRAP : DEVTADDRESS_CLAMP);
      break;
    default: break;
  }
}

// The pairs are raw blend numbers that RenderState_MapBlend passes on unchanged. Unknown modes
// fall back to 5 and 6, the pair RenderState_Init starts with.
void Graphics_SetBlendMode(int mode) {
  switch (mode) {
    case 1: RenderState_Set(RS_SRC_BLEND, 5); RenderState_Set(RS_DEST_BLEND, 2); break;
    case 2: RenderState_Set(RS_SRC_BLEND, 5); RenderState_Set(RS_DEST_BLEND, 4); break;
    case 3: RenderState_Set(RS_SRC_BLEND, 1); RenderState_Set(RS_DEST_BLEND, 4); break;
    default: RenderState_Set(RS_SRC_BLEND, 5); RenderState_Set(RS_DEST_BLEND, 6); break;
  }
}

void Graphics_SetBlendModeExt(uint32_t src, uint32_t dest) {
  RenderState_Set(RS_SRC_BLEND, src);
  RenderState_Set(RS_DEST_BLEND, dest);
}

void Graphics_SetColourWriteEnable(bool r, bool g, bool b, bool a) {
  // Red, green, blue without alpha gives 1 + 2 + 4 = 7.
  RenderState_Set(RS_COLOUR_WRITE, (r ? 1u : 0u) | (g ? 2u : 0u) | (b ? 4u : 0u) | (a ? 8u : 0u));
}

void Graphics_SetAlphaTest(bool on) {
  if (Device_Exists()) RenderState_Set(RS_ALPHA_TEST, on ? 1 : 0);
}

bool Graphics_GetAlphaTest() { return RenderState_Get(RS_ALPHA_TEST) != 0; }
void Graphics_SetAlphaTestRef(uint32_t value) { RenderState_Set(RS_ALPHA_REF, value); }
uint32_t Graphics_GetAlphaTestRef() { return RenderState_Get(RS_ALPHA_REF); }
void D3D_SetCulling(bool on) { RenderState_Set(RS_CULL_MODE, on ? 2 : 0); }

void D3D_SetHidden(bool on) {
  // The wish is remembered outside 3D mode too, where the depth test stays off;
  // Graphics_RestoreDeviceState combines the two again.
  Graphics_HiddenSurface = on;
  RenderState_Set(RS_DEPTH_TEST, Graphics_3DMode && on ? 1 : 0);
}

void D3D_SetLighting(bool on) { RenderState_Set(RS_LIGHTING, on ? 1 : 0); }
void D3D_SetShading(bool smooth) { RenderState_Set(RS_SHADING, smooth ? 2 : 1); }
void D3D_SetZWriteEnable(bool on) { RenderState_Set(RS_DEPTH_WRITE, on ? 1 : 0); }
void D3D_SetPerspective(bool on) { Graphics_Perspective = on; }

void D3D_SetFog(bool on, uint32_t colour, int start, int end) {
  g_fog.on = on;
  // Swaps red and blue and forces alpha to 255: 0x0000FF becomes 0xFFFF0000.
  g_fog.colour = 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  // Only the low 16 bits count, read as signed: 40000 becomes -25536.
  g_fog.start = static_cast<float>(static_cast<int16_t>(start & 0xFFFF));
  g_fog.end = static_cast<float>(static_cast<int16_t>(end & 0xFFFF));
  const int caps = Graphics_GetFogCaps();
  // A device without fog support records fog as off, so a later restore does not switch it on
  // either.
  if (on && caps == 0) g_fog.on = false;
  if (g_fog.on) {
    RenderState_Set(RS_FOG, 1);
    // Caps 1 takes fog from the table mode; any other non-zero value uses vertex fog measured by
    // range.
    if (caps == 1) {
      RenderState_Set(RS_FOG_TABLE_MODE, 3);
    } else {
      RenderState_Set(RS_FOG_VERTEX_MODE, 3);
      RenderState_Set(RS_RANGE_FOG, 1);
    }
    RenderState_Set(RS_FOG_COLOUR, g_fog.colour);
    D3D_UpdateFogRange();
  } else {
    RenderState_Set(RS_FOG, 0);
  }
}

void D3D_UpdateFogRange() {
  // An orthographic projection needs the distances as fractions of its depth range: near 0, far
  // 1000 and start 250 give 0.25. The result depends on the current projection, so it has to be
  // worked out again when that changes.
  if (Graphics_ProjectionIsOrtho) {
    const double range = static_cast<double>(Graphics_ProjectionFar) - Graphics_ProjectionNear;
    RenderState_Set(RS_FOG_START, FloatBits(static_cast<float>((g_fog.start - Graphics_ProjectionNear) / range)));
    RenderState_Set(RS_FOG_END, FloatBits(static_cast<float>((g_fog.end - Graphics_ProjectionNear) / range)));
  } else {
    RenderState_Set(RS_FOG_START, FloatBits(g_fog.start));
    RenderState_Set(RS_FOG_END, FloatBits(g_fog.end));
  }
}

void Graphics_SetInterpolation(bool on) {
  for (int stage = 0; stage < kSamplerStages; ++stage) Graphics_SetInterpolationStage(stage, on);
}

void Graphics_SetInterpolationStage(int stage, bool on) {
  if (stage < 0 || stage >= kSamplerStages) return;
  g_interpolation[stage] = on ? 1 : 0;
  SamplerState_Set(stage, SAMPLER_MAG_FILTER, on ? 0 : 1);
  SamplerState_Set(stage, SAMPLER_MIN_FILTER, on ? 0 : 1);
}

void Graphics_SetRepeat(bool on) {
  for (int stage = 0; stage < kSamplerStages; ++stage) Graphics_SetRepeatStage(stage, on);
}

void Graphics_SetRepeatStage(int stage, bool on) {
  if (stage < 0 || stage >= kSamplerStages) return;
  g_repeat[stage] = on ? 1 : 0;
  SamplerState_Set(stage, SAMPLER_ADDRESS_U, on ? 0 : 1);
  SamplerState_Set(stage, SAMPLER_ADDRESS_V, on ? 0 : 1);
}

// Stage 0 speaks for all stages, even if others were set separately.
bool Graphics_GetInterpolation() { return g_interpolation[0] != 0; }
bool Graphics_GetRepeat() { return g_repeat[0] != 0; }

void Graphics_SetTextureBlending(bool on) {
  // Stage blending is set through the texture manager and not through this cache, so pending
  // drawing is flushed before the change.
  GraphicsFlush();
  TexturesM_SetStageBlending(on);
}

void Graphics_RestoreDeviceState() {
  if (!Device_Exists()) return;
  Graphics_BaseTextureStage = 0;
  RenderState_Set(RS_ALPHA_BLEND, 1);
  RenderState_Set(RS_DEPTH_TEST, Graphics_3DMode && Graphics_HiddenSurface ? 1 : 0);
  // The stored colour is swapped back because D3D_SetFog swaps it again. The distances came from
  // 16-bit integers, so the casts lose nothing.
  D3D_SetFog(g_fog.on, (g_fog.colour & 0xFF) << 16 | (g_fog.colour & 0xFF00) | ((g_fog.colour >> 16) & 0xFF),
             static_cast<int>(g_fog.start), static_cast<int>(g_fog.end));
  TexturesM_SetTexture(0, nullptr);
  // Interpolation returns to the startup setting, while repeat below takes the setting of stage 0
  // for every stage.
  Graphics_SetInterpolation(Graphics_StartupInterpolation);
  GraphicsFlush();
  TexturesM_SetStageBlending(true);
  Graphics_SetRepeat(g_repeat[0] != 0);
  Lights_RestoreDevice();
  // Comes last so that it sends the states set above, and sends them even where the cache believes
  // the device already has them.
  RenderState_FlushAll();
}
