// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "draw/draw_startup.h"

#include "draw/sprite.h"

void Particle_Init() {}
void Particle_InitShapeTextures() {}
void Particle_Shutdown() {}
void Font_Init() {}
void Sprite_Load(const uint8_t*, uint32_t, const uint8_t*) {}
void Background_Load(const uint8_t*, uint32_t, const uint8_t*) {}
void Font_Load(const uint8_t*, uint32_t, const uint8_t*) {}
void Background_InitTextures() {}
void Sprite_InitTextures() {}
void Font_InitTextures() {}
void Sprite_EndHook() {}
void Sprite_Shutdown() {}
void Background_Shutdown() {}
void Font_Shutdown() {}
void InitParticleFunctions() {}
float ParticleSystem_MaxDepth() { return -1.0e9f; }
float ParticleSystem_NextDepthBelow(float) { return -1.0e9f; }
void ParticleSystem_DrawAtDepth(float) {}
// Sprites have no images yet: an instance without a draw event draws nothing.
void SpriteDraw(CSprite*, int32_t, float, float, float, float, float, uint32_t, float) {}
void SpriteDrawSimple(CSprite*, int32_t, float, float) {}
int Font_Find(const char*) { return -1; }
void Effect_Clear() {}
void ParticleSystem_UpdateAll() {}
