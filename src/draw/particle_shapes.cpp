// The fourteen particle shape textures, made from built-in images 1-14 once
// the graphics device exists. Their texture ids are taken at start, but an
// image is decoded only when a particle of its shape is first drawn: most
// games never draw one, and decoding all fourteen was a tenth of the
// start-up of an empty game.
#include "draw/draw_startup.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"

namespace {

constexpr int kShapeCount = 14;
int g_shapes[kShapeCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// The id is taken and its texture not made yet.
bool g_waiting[kShapeCount] = {};

int AddShape(int shape) {
  TextureM* texture = TexturesM_CreateEmbedded(shape + 1);
  return texture ? Texture_AddExisting(texture, TextureM_Width(texture), TextureM_Height(texture)) : -1;
}

// Takes the id of a shape whose image waits for its first use; false when it
// must be made now (no device yet, records made on demand anyway, or an
// image that is not a PNG file).
bool Reserve(int shape) {
  if (TexturesM_CreateOnDemand() || !TexturesM_CanCreate()) return false;
  int w = 0, h = 0;
  if (!TexturesM_EmbeddedImageSize(shape + 1, &w, &h) || w <= 0 || h <= 0) return false;
  g_shapes[shape] = Texture_AddExisting(nullptr, w, h);
  g_waiting[shape] = g_shapes[shape] >= 0;
  return true;
}

}  // namespace

void Particle_InitShapeTextures() {
  for (int i = 0; i < kShapeCount; ++i) {
    Texture_Free(g_shapes[i]);
    g_shapes[i] = -1;
    g_waiting[i] = false;
    if (!Reserve(i)) g_shapes[i] = AddShape(i);
  }
}

int Particle_ShapeTexture(int shape) {
  if (shape < 0 || shape >= kShapeCount) return -1;
  if (g_waiting[shape]) {
    g_waiting[shape] = false;
    TextureSlot* slot = Texture_GetSlot(g_shapes[shape]);
    if (slot && !slot->texture) {
      TextureM* texture = TexturesM_CreateEmbedded(shape + 1);
      if (texture && TextureM_Width(texture) == slot->width && TextureM_Height(texture) == slot->height) {
        slot->texture = texture;
      } else {
        TexturesM_Free(texture);
      }
    }
  }
  return g_shapes[shape];
}

void Particle_FreeShapeTextures() {
  for (int i = 0; i < kShapeCount; ++i) {
    Texture_Free(g_shapes[i]);
    g_shapes[i] = -1;
    g_waiting[i] = false;
  }
}
