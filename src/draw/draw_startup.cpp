// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "draw/draw_startup.h"

#include "draw/sprite.h"

void Particle_Init() {}
void Particle_Shutdown() { Particle_FreeShapeTextures(); }
void Sprite_EndHook() {}
void InitParticleFunctions() {}
float ParticleSystem_MaxDepth() { return -1.0e9f; }
float ParticleSystem_NextDepthBelow(float) { return -1.0e9f; }
void ParticleSystem_DrawAtDepth(float) {}
void Effect_Clear() {}
void ParticleSystem_UpdateAll() {}
