/*
 * Puts the overlay's text and rectangles into the vertex batch, between a BeginDraw that swaps the
 * game's transforms and render states for a pixel projection and an EndDraw that puts them back.
 * The formatting functions build their text in a stack buffer and pass it to Debug_DrawText, which
 * makes one textured quad per visible glyph. The font texture is shared by all text and is created
 * on demand. Drawing is batched, so the flushes in BeginDraw and EndDraw decide which states a
 * quad is drawn with.
 */
#include "debug/debug_draw.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "draw/builtin_font_glyphs.h"
#include "gfx/display.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/texture_manager.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "platform/gl_device.h"

namespace {

// Text and rectangles share this vertex format; rectangles have no texture and leave their
// coordinates at 0.
constexpr uint32_t kFormatTexColour = 24;
constexpr float kTextDepth = 0.7f;
constexpr float kRectDepth = 0.0f;

TextureM* g_fontTexture = nullptr;

// What BeginDraw changed, for EndDraw.
struct SavedOverlayState {
  // Set between BeginDraw and EndDraw, so an EndDraw alone does not restore zeroes. There is one
  // copy: a second BeginDraw before EndDraw would overwrite the game's states with the overlay's.
  bool saved = false;
  uint32_t depthTest = 0;
  uint32_t cullMode = 0;
  uint32_t lighting = 0;
  uint32_t fog = 0;
  float view[16] = {};
  float projection[16] = {};
  float world[16] = {};
  int viewport[4] = {};
};
SavedOverlayState g_saved;

// Swaps red and blue and leaves alpha and green in place: 0xFF0000FF (red in text form) becomes
// 0xFFFF0000.
uint32_t ToDevice(uint32_t colour) {
  return (colour & 0xFF00FF00u) | (colour & 0xFFu) << 16 | (colour >> 16 & 0xFFu);
}

// Takes an unsigned char so that bytes from 128 up do not turn into negative indexes. Callers must
// expect null for characters the font lacks.
const BuiltinGlyphRow* Glyph(unsigned char c) {
  if (c < kBuiltinFontFirst || c > kBuiltinFontLast) return nullptr;
  return &kBuiltinFontTable[c - kBuiltinFontFirst];
}

// The text must be terminated even when a maximum is given, because strlen reads to its end first.
size_t Length(const char* text, int maximum) {
  const size_t n = std::strlen(text);
  return maximum < 0 ? n : std::min(n, static_cast<size_t>(maximum));
}

}  // namespace

TextureM* DebugFont_Texture() {
  // While no texture can be created the pointer stays null, and the next call tries again.
  if (!g_fontTexture && TexturesM_CanCreate()) g_fontTexture = TexturesM_CreateEmbedded(kBuiltinFontImage);
  return g_fontTexture;
}

void DebugFont_Free() {
  if (!g_fontTexture) return;
  // Batched text may still refer to the texture, so it is drawn before the texture goes.
  GraphicsFlush();
  TexturesM_Free(g_fontTexture);
  g_fontTexture = nullptr;
}

void DebugOverlay_BeginDraw() {
  const int w = g_display.backBufferWidth, h = g_display.backBufferHeight;
  SavedOverlayState& s = g_saved;
  // What the game has queued must be drawn under its own states before they change.
  GraphicsFlush();
  s.depthTest = RenderState_Get(RS_DEPTH_TEST);
  s.cullMode = RenderState_Get(RS_CULL_MODE);
  s.lighting = RenderState_Get(RS_LIGHTING);
  s.fog = RenderState_Get(RS_FOG);
  Graphics_GetMatrix(MATRIX_VIEW, s.view);
  Graphics_GetMatrix(MATRIX_PROJECTION, s.projection);
  Graphics_GetMatrix(MATRIX_WORLD, s.world);
  Graphics_GetViewport(&s.viewport[0], &s.viewport[1], &s.viewport[2], &s.viewport[3]);
  s.saved = true;

  // The whole back buffer, whatever view the room drew through last.
  if (w > 0 && h > 0) Graphics_SetViewport(0, 0, w, h);
  float view[16], projection[16], world[16];
  if (w > 0 && h > 0) {
    // Moves the origin from the centre to the top-left corner: at 1280 x 720 the shift is about
    // -640 and -360. The negative height in the projection makes y grow downwards.
    Matrix_BuildTranslation(view, -static_cast<float>(w / 2) - 1.0f / static_cast<float>(w),
                            1.0f / static_cast<float>(h) - static_cast<float>(h / 2), 16000.0f);
    Matrix_BuildOrtho(projection, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
  } else {
    // Without a back-buffer size the divisions above are impossible, so the transforms become
    // identities.
    Matrix_Identity(view);
    Matrix_Identity(projection);
  }
  Matrix_Identity(world);
  Graphics_SetMatrix(MATRIX_VIEW, view);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
  Graphics_SetMatrix(MATRIX_WORLD, world);
  RenderState_Set(RS_CULL_MODE, 0);
  RenderState_Set(RS_DEPTH_TEST, 0);
  RenderState_Set(RS_LIGHTING, 0);
  RenderState_Set(RS_FOG, 0);
  // Blending is not among the saved states; EndDraw sets it to 1 as well.
  RenderState_Set(RS_ALPHA_BLEND, 1);
  DebugFont_Texture();
}

void DebugOverlay_EndDraw() {
  SavedOverlayState& s = g_saved;
  // The overlay's own quads go out before its states are taken away.
  GraphicsFlush();
  if (!s.saved) return;
  s.saved = false;
  RenderState_Set(RS_CULL_MODE, s.cullMode);
  RenderState_Set(RS_DEPTH_TEST, s.depthTest);
  RenderState_Set(RS_LIGHTING, s.lighting);
  RenderState_Set(RS_FOG, s.fog);
  RenderState_Set(RS_ALPHA_BLEND, 1);
  Graphics_SetViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  // The projection was kept as the device has it, already shifted by half a
  // pixel: it goes back without a second shift.
  const bool shift = Graphics_GetHalfPixelShift();
  Graphics_SetHalfPixelShift(false);
  Graphics_SetMatrix(MATRIX_PROJECTION, s.projection);
  Graphics_SetHalfPixelShift(shift);
  Graphics_SetMatrix(MATRIX_VIEW, s.view);
  Graphics_SetMatrix(MATRIX_WORLD, s.world);
}

// Reserves six vertices per character up front, fills them from the front and returns the rest.
// With no texture, a text too long for one allocation or a refused allocation, nothing is drawn,
// but the loop still runs, so the returned width holds. The start is cut to whole pixels.
int Debug_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text, int maximum) {
  if (!text) return 0;
  const size_t count = Length(text, maximum);
  const float start = static_cast<float>(static_cast<int>(x));
  const float line = static_cast<float>(static_cast<int>(y));
  const uint32_t c = ToDevice(colour);
  TextureM* texture = DebugFont_Texture();
  SVertexTexColour* v = nullptr;
  if (texture && count > 0 && count <= static_cast<size_t>(kMaxVertsPerAlloc / 6)) {
    v = static_cast<SVertexTexColour*>(
        Graphics_AllocVerts(DEVPT_TRIANGLELIST, texture, kFormatTexColour, static_cast<int>(count) * 6));
  }
  int used = 0;
  float pen = start;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == '\t') {
      const int p = static_cast<int>(pen);
      // Tab stops count from the screen's left edge, not from x: pen 70 goes to (70 / 64 + 1) * 64
      // = 128, while a pen exactly on 64 stays there.
      if (p % kDebugTabWidth != 0 || static_cast<float>(p) != pen) pen = static_cast<float>((p / kDebugTabWidth + 1) * kDebugTabWidth);
      continue;
    }
    const BuiltinGlyphRow* g = Glyph(ch);
    if (!g) continue;
    // A space only moves the pen; its reserved vertices are left over for the return at the end.
    if (ch == ' ') {
      pen += g->width * xScale;
      continue;
    }
    const float x2 = pen + g->width * xScale, y2 = line + g->height * yScale;
    if (v) {
      const float u1 = g->x / static_cast<float>(kBuiltinFontSheetWidth);
      const float u2 = (g->x + g->width) / static_cast<float>(kBuiltinFontSheetWidth);
      const float v1 = g->y / static_cast<float>(kBuiltinFontSheetHeight);
      const float v2 = (g->y + g->height) / static_cast<float>(kBuiltinFontSheetHeight);
      SVertexTexColour* q = v + used * 6;
      // Two triangles: top-left, top-right, bottom-right, then bottom-right, bottom-left,
      // top-left.
      q[0] = {pen, line, kTextDepth, c, u1, v1};
      q[1] = {x2, line, kTextDepth, c, u2, v1};
      q[2] = {x2, y2, kTextDepth, c, u2, v2};
      q[3] = {x2, y2, kTextDepth, c, u2, v2};
      q[4] = {pen, y2, kTextDepth, c, u1, v2};
      q[5] = {pen, line, kTextDepth, c, u1, v1};
      ++used;
    }
    pen = x2;
  }
  // The unused vertices lie at the tail: "a b" fills two of three quads, so 6 vertices go back.
  if (v && used < static_cast<int>(count)) Graphics_UnallocVerts((static_cast<int>(count) - used) * 6);
  return static_cast<int>(pen - start);
}

int Debug_DrawTextF(float x, float y, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  char text[kDebugTextBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return Debug_DrawText(x, y, 1.0f, 1.0f, colour, text, -1);
}

int Debug_DrawTextShadowed(float x, float y, uint32_t shadowColour, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  char text[kDebugTextBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The shadow copies come first: with the depth test off, what is drawn later lies on top.
  Debug_DrawText(x - 1, y - 1, 1.0f, 1.0f, shadowColour, text, -1);
  Debug_DrawText(x + 1, y - 1, 1.0f, 1.0f, shadowColour, text, -1);
  Debug_DrawText(x - 1, y + 1, 1.0f, 1.0f, shadowColour, text, -1);
  Debug_DrawText(x + 1, y + 1, 1.0f, 1.0f, shadowColour, text, -1);
  return Debug_DrawText(x, y, 1.0f, 1.0f, colour, text, -1) + 2;
}

int Debug_DrawTextCentred(float y, int width, uint32_t colour, const char* format, ...) {
  if (!format) return 0;
  char text[kDebugTextBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // A text 41 wide on a line of 100 starts at (101 - 41) / 2 = 30. A text wider than the line
  // starts left of the edge.
  const int x = (width + 1 - Debug_TextWidth(text, -1)) / 2;
  return Debug_DrawText(static_cast<float>(x), y, 1.0f, 1.0f, colour, text, -1);
}

// Measures at scale 1 with the same glyph lookup as Debug_DrawText, but a tab adds nothing here.
int Debug_TextWidth(const char* text, int maximum) {
  if (!text) return 0;
  const size_t count = Length(text, maximum);
  int width = 0;
  for (size_t i = 0; i < count; ++i) {
    if (const BuiltinGlyphRow* g = Glyph(static_cast<unsigned char>(text[i]))) width += g->width;
  }
  return width;
}

void Debug_DrawRect(float x, float y, float width, float height, uint32_t colour) {
  // The colour goes in without ToDevice because callers already give it in device form. A refused
  // allocation draws nothing.
  auto* v = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_TRIANGLESTRIP, nullptr, kFormatTexColour, 4));
  if (!v) return;
  v[0] = {x, y + height, kRectDepth, colour, 0.0f, 0.0f};
  v[1] = {x, y, kRectDepth, colour, 0.0f, 0.0f};
  v[2] = {x + width, y + height, kRectDepth, colour, 0.0f, 0.0f};
  v[3] = {x + width, y, kRectDepth, colour, 0.0f, 0.0f};
}
