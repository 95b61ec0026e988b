// The particle engine: particle types (how particles look and behave over
// their life), particle systems (live particles and emitters, updated once a
// step and drawn at their depth), emitters, the twelve ready-made effects and
// the drawing. Ids of types and systems are table slots; freed slots are
// reused lowest first. Colours are script colours (0x00BBGGRR).
#pragma once

#include <cstdint>

struct ParticleType {
  int32_t sprite;
  uint8_t animate;
  uint8_t stretch;
  uint8_t random;
  int32_t shape;
  float sizeMin, sizeMax, sizeIncr, sizeWiggle;
  float xscale, yscale;
  int32_t lifeMin, lifeMax;
  int32_t deathType, deathNumber;
  int32_t stepType, stepNumber;
  float speedMin, speedMax, speedIncr, speedWiggle;
  float dirMin, dirMax, dirIncr, dirWiggle;
  float gravity, gravityDir;
  float angMin, angMax, angIncr, angWiggle;
  uint8_t angRelative;
  int32_t colourMode;
  uint32_t colour[6];
  float alpha1, alpha2, alpha3;
  uint8_t additive;
};

struct Particle {
  uint8_t alive;
  int32_t type;
  int32_t age;
  int32_t life;
  float x, y;
  float xprevious, yprevious;
  float speed;
  float direction;
  float angle;
  uint32_t colour;
  float alpha;
  float size;
  int32_t frameOffset;
  int32_t seed;
};

struct ParticleEmitter {
  uint8_t exists;
  int32_t streamNumber;
  float xmin, xmax, ymin, ymax;
  int32_t distribution;
  int32_t shape;
  int32_t streamType;
};

struct ParticleSystem {
  int64_t particleCapacity;
  Particle* particles;
  int64_t particleCount;
  int64_t emitterCapacity;
  ParticleEmitter* emitters;
  int64_t emitterCount;
  uint8_t oldToNew;
  float depth;
  float x, y;
  uint8_t automaticUpdate;
  uint8_t automaticDraw;
};

// One life pass adds at most this many particles (by deaths and steps); past
// it the pass spawns nothing more and the console says so once.
constexpr int64_t kParticleSpawnLimitPerStep = 10000;

// Types.
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t id);
bool ParticleType_Exists(int32_t id);
ParticleType* ParticleType_Get(int32_t id);
void ParticleType_Clear(int32_t id);
void ParticleType_DestroyAll();
void ParticleType_SetShape(int32_t id, int32_t shape);
void ParticleType_SetSprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t id, float min, float max, float incr, float wiggle);
void ParticleType_SetScale(int32_t id, float xscale, float yscale);
void ParticleType_SetLife(int32_t id, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t id, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t id, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t id, float min, float max, float incr, float wiggle);
void ParticleType_SetDirection(int32_t id, float min, float max, float incr, float wiggle);
void ParticleType_SetOrientation(int32_t id, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t id, float amount, float direction);
void ParticleType_SetColour1(int32_t id, uint32_t c1);
void ParticleType_SetColour2(int32_t id, uint32_t c1, uint32_t c2);
void ParticleType_SetColour3(int32_t id, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_SetColourRGB(int32_t id, uint32_t rmin, uint32_t rmax, uint32_t gmin, uint32_t gmax, uint32_t bmin,
                               uint32_t bmax);
void ParticleType_SetColourHSV(int32_t id, uint32_t hmin, uint32_t hmax, uint32_t smin, uint32_t smax, uint32_t vmin,
                               uint32_t vmax);
void ParticleType_SetColourMix(int32_t id, uint32_t c1, uint32_t c2);
void ParticleType_SetAlpha1(int32_t id, float a);
void ParticleType_SetAlpha2(int32_t id, float a1, float a2);
void ParticleType_SetAlpha3(int32_t id, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t id, bool additive);

// Systems.
int32_t ParticleSystem_Create();
void ParticleSystem_Destroy(int32_t id);
bool ParticleSystem_Exists(int32_t id);
ParticleSystem* ParticleSystem_Get(int32_t id);
int32_t ParticleSystem_Count();
void ParticleSystem_Clear(int32_t id);
void ParticleSystem_DestroyAll();
void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_SetDepth(int32_t id, float depth);
void ParticleSystem_SetPosition(int32_t id, float x, float y);
void ParticleSystem_SetAutomaticUpdate(int32_t id, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t id, bool on);
void ParticleSystem_CreateParticles(int32_t id, float x, float y, int32_t type, int32_t number);
void ParticleSystem_CreateParticlesColour(int32_t id, float x, float y, int32_t type, uint32_t colour,
                                          int32_t number);
void ParticleSystem_ClearParticles(int32_t id);
int64_t ParticleSystem_ParticleCount(int32_t id);
void ParticleSystem_Update(int32_t id);
void ParticleSystem_UpdateAll();
// Makes room for count + extra particles at once (64-bit sizes; what cannot
// be held ends in the run-time's out-of-memory handler).
void ParticleSystem_Reserve(ParticleSystem* system, int64_t extra);
float Particle_RandomValue(float min, float max, int32_t distribution);

// Emitters.
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);

// Effects: the two private systems and 35 types, made on the first effect.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
void Effect_EnsureSystems();
void Effect_Clear();
float Effect_SpeedFactor();
// Forgets the effect types (the type table was emptied).
void Effect_TypesDestroyed();
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();

// Drawing.
void ParticleSystem_Draw(int32_t id);
