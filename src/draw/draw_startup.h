// Start-up and shutdown entries of sprites, backgrounds, fonts and particles.
#pragma once

#include <cstdint>

void Particle_Init();
void Particle_InitShapeTextures();
// The texture id of particle shape 0..13 (pt_shape_*); -1 when it is missing.
int Particle_ShapeTexture(int shape);
void Particle_FreeShapeTextures();
void Particle_Shutdown();
void Sprite_DeleteAll();
void Background_DeleteAll();
void Font_Init();
bool Sprite_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void Background_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void Font_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void Sprite_Shutdown();
void Background_Shutdown();
void Font_Shutdown();
void Text_Shutdown();
void InitGraphicFunctions();
void InitParticleFunctions();
// Depths of the particle systems drawn with the room: the greatest, and the
// greatest below d; -1e9 when there is none.
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);
// Indexes of the resource with exactly that name, -1 when there is none.
int Sprite_Find(const char* name);
int Background_Find(const char* name);
int Font_Find(const char* name);
// Font -1, both alignments 0, colour black with alpha 255.
void Text_Reset();
void Effect_Clear();
// Once a step, after the end step: every particle system advances.
void ParticleSystem_UpdateAll();
