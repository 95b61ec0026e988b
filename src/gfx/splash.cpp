// The start-up picture: fitted into the window, keeping its aspect.
#include "gfx/gfx_startup.h"
#include "gfx/matrix.h"
#include "gfx/texture_manager.h"
#include "gfx/vertex_batch.h"

namespace {

TextureM* g_splash = nullptr;
// Address of the PNG behind g_splash, kept only for comparison and never read through.
const uint8_t* g_splashBytes = nullptr;

}  // namespace

void Graphics_DrawSplash(const uint8_t* png, size_t size) {
  if (!png) {
    TexturesM_Free(g_splash);
    g_splash = nullptr;
    g_splashBytes = nullptr;
    return;
  }
  // Pictures are told apart by address, so repeated draws of one buffer reuse the texture.
  if (png != g_splashBytes) {
    TexturesM_Free(g_splash);
    TextureImageInfo info;
    g_splash = TexturesM_CreateFromData(png, size, &info, kFormatDefault);
    // Remembered even if creation failed, so a bad picture is not decoded again on each draw.
    g_splashBytes = png;
  }
  if (!g_splash) return;
  const float W = static_cast<float>(g_display.backBufferWidth), H = static_cast<float>(g_display.backBufferHeight);
  const float iw = static_cast<float>(TextureM_Width(g_splash)), ih = static_cast<float>(TextureM_Height(g_splash));
  if (!(W > 0.0f) || !(H > 0.0f)) return;
  const float imageAspect = iw / ih, windowAspect = W / H;
  float i = 0.0f, j = 0.0f;
  if (windowAspect > imageAspect) {
    // i and j are the margins as fractions of the window. A square image in an 800x600 window
    // gives (1 - 1 / 1.333) * 0.5 = 0.125, so it spans x 100 to 700 at full height.
    i = (1.0f - imageAspect / windowAspect) * 0.5f;
  } else if (windowAspect < imageAspect) {
    j = (1.0f - windowAspect / imageAspect) * 0.5f;
  }
  float projection[16];
  Matrix_BuildOrtho(projection, W, -H, 1.0f, 32000.0f);
  Graphics_SetMatrix(MATRIX_PROJECTION, projection);
  auto* v = static_cast<SVertexTexColour*>(Graphics_AllocVerts(DEVPT_TRIANGLEFAN, g_splash, 24, 4));
  if (!v) return;
  const float x0 = W * i, y0 = H * j, x1 = W * (1.0f - i), y1 = H * (1.0f - j);
  v[0] = {x0, y0, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f};
  v[1] = {x1, y0, 1.0f, 0xFFFFFFFF, 1.0f, 0.0f};
  v[2] = {x1, y1, 1.0f, 0xFFFFFFFF, 1.0f, 1.0f};
  v[3] = {x0, y1, 1.0f, 0xFFFFFFFF, 0.0f, 1.0f};
  // Sends the quad out now instead of leaving it in the batch.
  GraphicsFlush();
}
