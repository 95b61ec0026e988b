// The fourteen particle shape textures, made from built-in images 1-14 once
// the graphics device exists.
#include "draw/draw_startup.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"

namespace {

constexpr int kShapeCount = 14;
int g_shapes[kShapeCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

}  // namespace

void Particle_InitShapeTextures() {
  for (int i = 0; i < kShapeCount; ++i) {
    Texture_Free(g_shapes[i]);
    g_shapes[i] = -1;
    TextureM* texture = TexturesM_CreateEmbedded(i + 1);
    if (texture) g_shapes[i] = Texture_AddExisting(texture, TextureM_Width(texture), TextureM_Height(texture));
  }
}

int Particle_ShapeTexture(int shape) { return shape >= 0 && shape < kShapeCount ? g_shapes[shape] : -1; }

void Particle_FreeShapeTextures() {
  for (int& id : g_shapes) {
    Texture_Free(id);
    id = -1;
  }
}
