// Particle types and systems: the two tables, particle creation, the random
// value by distribution and the step-by-step update.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "draw/draw_startup.h"
#include "draw/particles.h"
#include "gfx/colour.h"
#include "world/error_report.h"
#include "core/random.h"

namespace {

// The index in a table is the script id and the table owns the record. A destroyed record leaves a
// null slot, so the other ids stay good. Particles hold their type's id and not a pointer: once a
// type is destroyed its particles find null here, and when the slot is reused they follow the new
// type.
std::vector<ParticleType*> g_particleSystemTypes;
std::vector<ParticleSystem*> g_systems;

// Radians and the way back to degrees in ParticleSystem_Update use this same rounded value, so its
// error cancels in a round trip.
constexpr float kPi = 3.1415927f;
constexpr float kSixth = 1.0f / 6.0f;

double Radians(double degrees) { return degrees * static_cast<double>(kPi) / 180.0; }

// The first empty slot from 0, else one more slot.
template <typename T>
int32_t TakeSlot(std::vector<T*>& table, T* record) {
  // The lowest hole wins: with ids 0, 1 and 2 taken and 1 destroyed, the next record gets 1. An id
  // kept after its record was destroyed can therefore name a newer one.
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) {
      table[i] = record;
      return static_cast<int32_t>(i);
    }
  }
  table.push_back(record);
  return static_cast<int32_t>(table.size() - 1);
}

void ClearType(ParticleType* t) {
  const uint8_t additive = t->additive;
  // Additive blending and the last three colours outlive a clear. On a new record they are the
  // zeros of the allocation, so the record must come in zeroed.
  uint32_t kept[3] = {t->colour[3], t->colour[4], t->colour[5]};
  // Zero is the default for whatever is not set below: no speed, no gravity, colour mode 0, no
  // step or death spawns.
  std::memset(t, 0, sizeof *t);
  // -1 stands for no sprite, as in ParticleType_SetShape; 0 would be taken for an id.
  t->sprite = -1;
  t->animate = 1;
  t->sizeMin = t->sizeMax = 1.0f;
  t->xscale = t->yscale = 1.0f;
  t->lifeMin = t->lifeMax = 100;
  t->gravityDir = 270.0f;
  t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFF;
  t->colour[3] = kept[0];
  t->colour[4] = kept[1];
  t->colour[5] = kept[2];
  t->alpha1 = t->alpha2 = t->alpha3 = 1.0f;
  t->additive = additive;
}

void FreeParticlesAndEmitters(ParticleSystem* s) {
  MemoryManager_Free(s->particles);
  MemoryManager_Free(s->emitters);
  s->particles = nullptr;
  s->emitters = nullptr;
  // Capacity must fall to 0 with the pointer: Create allocates only when the count reaches the
  // capacity, and would otherwise write through null.
  s->particleCapacity = s->particleCount = 0;
  s->emitterCapacity = s->emitterCount = 0;
}

void ClearSystem(ParticleSystem* s) {
  // Reads the old pointers, so a new record has to be zeroed before it gets here, as
  // ParticleSystem_Create does.
  FreeParticlesAndEmitters(s);
  s->oldToNew = 1;
  s->depth = 0.0f;
  s->x = s->y = 0.0f;
  s->automaticUpdate = 1;
  s->automaticDraw = 1;
}

uint32_t Merge(uint32_t a, uint32_t b, double t) { return Colour_Merge(a, b, static_cast<float>(t)); }

// The colour of a particle by its type's mode, at birth or over its life.
uint32_t ColourOf(const ParticleType* t, const Particle& p, bool birth) {
  // The birth branch also takes in an age or life of 0, which keeps the divisions by life below
  // from dividing by zero. Modes 3, 4 and 5 draw their random colour here.
  if (birth || p.age <= 0 || p.life <= 0) {
    switch (t->colourMode) {
      case 3: {
        // The six entries are three min and max pairs. Fractions are cut off, so a channel between
        // 10 and 12 gives mostly 10 or 11.
        const auto r = static_cast<uint32_t>(Particle_RandomValue(t->colour[0], t->colour[1], 0));
        const auto g = static_cast<uint32_t>(Particle_RandomValue(t->colour[2], t->colour[3], 0));
        const auto b = static_cast<uint32_t>(Particle_RandomValue(t->colour[4], t->colour[5], 0));
        // Red sits in the low byte: r 255, g 128, b 0 gives 0x0080FF.
        return b * 65536 + g * 256 + r;
      }
      case 4: {
        ColourTriple hsv;
        hsv.b[0] = static_cast<uint8_t>(static_cast<uint32_t>(Particle_RandomValue(t->colour[0], t->colour[1], 0)));
        hsv.b[1] = static_cast<uint8_t>(static_cast<uint32_t>(Particle_RandomValue(t->colour[2], t->colour[3], 0)));
        hsv.b[2] = static_cast<uint8_t>(static_cast<uint32_t>(Particle_RandomValue(t->colour[4], t->colour[5], 0)));
        return Colour_FromHSV(hsv);
      }
      case 5: return Merge(t->colour[0], t->colour[1], Random_Real(1.0));
      default: return t->colour[0];
    }
  }
  switch (t->colourMode) {
    case 1: {
      double f = static_cast<double>(p.age) / p.life;
      if (f > 1.0) f = 1.0;
      return Merge(t->colour[0], t->colour[1], f);
    }
    case 2: {
      // Runs from 0 to 2 over the life, one unit for each pair of colours. With a life of 100, age
      // 25 gives 0.5, between the first two, and age 75 gives 1.5, which is 0.5 between the last
      // two.
      double f = 2.0 * p.age / p.life;
      if (f > 2.0) f = 2.0;
      return f < 1.0 ? Merge(t->colour[0], t->colour[1], f) : Merge(t->colour[1], t->colour[2], f - 1.0);
    }
    // Modes without a change over life keep the colour of birth, so a random colour is not drawn
    // again each step and a colour given by the caller lasts.
    default: return p.colour;
  }
}

void SetUp(Particle* p, int32_t typeId, const ParticleType* t, float x, float y) {
  // Each field of Particle is set in this function, as the slot may be raw memory from a resize or
  // hold a dead particle. The minima and maxima of the type count only here; later changes to them
  // do not reach living particles.
  p->alive = 1;
  p->type = typeId;
  p->x = p->xprevious = x;
  p->y = p->yprevious = y;
  p->speed = Particle_RandomValue(t->speedMin, t->speedMax, 0);
  p->direction = Particle_RandomValue(t->dirMin, t->dirMax, 0);
  p->angle = Particle_RandomValue(t->angMin, t->angMax, 0);
  // Cut to a whole number of steps, so the maximum itself is hardly ever reached when it is above
  // the minimum.
  p->life = static_cast<int32_t>(Particle_RandomValue(static_cast<float>(t->lifeMin), static_cast<float>(t->lifeMax), 0));
  p->age = 0;
  p->colour = ColourOf(t, *p, true);
  p->alpha = t->alpha1;
  p->size = Particle_RandomValue(t->sizeMin, t->sizeMax, 0);
  p->frameOffset = t->random ? static_cast<int32_t>(Random_Int(10000)) : 0;
  // Shifts the wiggle waves in ParticleSystem_Update, so particles born together do not sway in
  // step.
  p->seed = static_cast<int32_t>(Random_Int(100000));
}

// Appends n particles; false when the system or type is missing (with the
// console lines).
bool Create(int32_t id, float x, float y, int32_t type, int32_t number, bool recolour, uint32_t colour) {
  ParticleSystem* s = ParticleSystem_Get(id);
  if (!s) {
    DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
    return false;
  }
  const ParticleType* t = ParticleType_Get(type);
  if (!t) {
    DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
    return false;
  }
  // A number of 0 or less makes nothing and still returns true.
  for (int32_t i = 0; i < number; ++i) {
    if (s->particleCount >= s->particleCapacity) {
      // Room grows by 100 at a time. The resize may move the array, so pointers to particles held
      // by a caller are stale after this.
      s->particleCapacity = s->particleCount + 100;
      MemoryManager_Resize(s->particles, sizeof(Particle) * static_cast<size_t>(s->particleCapacity), __FILE__,
                           __LINE__);
    }
    Particle* p = &s->particles[s->particleCount++];
    SetUp(p, type, t, x, y);
    // Replaces the colour of birth only. In modes 1 and 2 the next update works the colour out
    // again from the age and this one is lost.
    if (recolour) p->colour = colour;
  }
  return true;
}

// The spawn count of a number with the chance rule of negative numbers.
int32_t SpawnCount(int32_t n) {
  if (n >= 0) return n;
  // A number of -n means a chance of one in n: for -4 the draw lies between 0 and 4, and only a
  // value below 1 makes a particle. The result is then 1 or 0, not more.
  const double r = Random_Real(1.0) * -static_cast<double>(n);
  return static_cast<int64_t>(r) == 0 ? 1 : 0;
}

// Folds 0 to 4 into a triangle wave: 1 stays 1, 2 is the peak, 3 comes back to 1. The caller takes
// 1 off to get -1 to 1.
float ParticleSystemFold(double v) { return static_cast<float>(v > 2.0 ? 4.0 - v : v); }

}  // namespace

float Particle_RandomValue(float min, float max, int32_t distribution) {
  const float range = max - min;
  // Equal or reversed bounds give the minimum, and no random number is used up.
  if (range <= 0.0f) return min;
  float fraction;
  if (distribution == 1 || distribution == 2) {
    double x, e, t;
    // Rejection sampling of a bell curve cut at -3 and 3: x is drawn evenly and kept with a chance
    // of e, which is 1 at x = 0 and about 0.01 at the ends. The loop draws two numbers a round
    // until one is kept.
    do {
      const double r = Random_Real(1.0);
      x = (r - 0.5) * 6.0;
      e = std::exp(-x * x / 2.0);
      t = Random_Real(1.0);
    } while (!(e > t));
    if (distribution == 1) {
      // The peak falls in the middle of the range: x = -0.6 gives 0.4.
      fraction = static_cast<float>((x + 3.0) * kSixth);
    } else {
      // Moves the negative half up by 6, so the peak splits over both ends and the middle is rare:
      // x = -0.6 becomes 5.4 and gives 0.9.
      if (x < 0.0) x += 6.0;
      fraction = static_cast<float>(x * kSixth);
    }
  } else {
    fraction = static_cast<float>(Random_Real(1.0));
  }
  return static_cast<float>(min + static_cast<double>(fraction) * range);
}

// ---------------------------------------------------------------------------
// Types

int32_t ParticleType_Create() {
  auto* t = static_cast<ParticleType*>(QZ_ALLOC_ZERO(sizeof(ParticleType)));
  ClearType(t);
  return TakeSlot(g_particleSystemTypes, t);
}

ParticleType* ParticleType_Get(int32_t id) {
  // The sign is tested before the cast, which would turn a negative id into a huge index. Ids past
  // the end and empty slots both give null, which the callers take as missing.
  return id >= 0 && static_cast<size_t>(id) < g_particleSystemTypes.size() ? g_particleSystemTypes[static_cast<size_t>(id)] : nullptr;
}

bool ParticleType_Exists(int32_t id) { return ParticleType_Get(id) != nullptr; }

void ParticleType_Destroy(int32_t id) {
  ParticleType* t = ParticleType_Get(id);
  if (!t) return;
  ClearType(t);
  MemoryManager_Free(t);
  g_particleSystemTypes[static_cast<size_t>(id)] = nullptr;
}

void ParticleType_Clear(int32_t id) {
  if (ParticleType* t = ParticleType_Get(id)) ClearType(t);
}

void ParticleType_DestroyAll() {
  for (ParticleType* t : g_particleSystemTypes) MemoryManager_Free(t);
  g_particleSystemTypes.clear();
  g_particleSystemTypes.shrink_to_fit();
  // The effects hold ids into this table; kept past this point, they would name whatever types are
  // made next.
  Effect_TypesDestroyed();
}

// Declares t in the calling function and leaves it quietly when the id is missing. It therefore
// fits void functions only, stands as the first statement, and takes its last semicolon from the
// line that uses it.
#define QZ_WITH_TYPE(id) \
  ParticleType* t = ParticleType_Get(id); \
  if (!t) return

void ParticleType_SetShape(int32_t id, int32_t shape) {
  QZ_WITH_TYPE(id);
  t->shape = shape;
  // Drops the sprite set earlier, so the last call of the two decides; ParticleType_SetSprite
  // leaves the shape as it is.
  t->sprite = -1;
}

void ParticleType_SetSprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random) {
  QZ_WITH_TYPE(id);
  t->sprite = sprite;
  t->animate = animate;
  t->stretch = stretch;
  t->random = random;
}

void ParticleType_SetSize(int32_t id, float min, float max, float incr, float wiggle) {
  QZ_WITH_TYPE(id);
  t->sizeMin = min;
  t->sizeMax = max;
  t->sizeIncr = incr;
  t->sizeWiggle = wiggle;
}

void ParticleType_SetScale(int32_t id, float xscale, float yscale) {
  QZ_WITH_TYPE(id);
  t->xscale = xscale;
  t->yscale = yscale;
}

void ParticleType_SetLife(int32_t id, int32_t min, int32_t max) {
  QZ_WITH_TYPE(id);
  // Copied into the particle at birth, so living particles keep the life they drew. A life of 1 or
  // less ends in the first life pass that visits the particle.
  t->lifeMin = min;
  t->lifeMax = max;
}

void ParticleType_SetStep(int32_t id, int32_t number, int32_t type) {
  QZ_WITH_TYPE(id);
  // A negative number is a chance per step, see SpawnCount. The type must differ from this one, or
  // ParticleSystem_Update reports an error in place of spawning.
  t->stepNumber = number;
  t->stepType = type;
}

void ParticleType_SetDeath(int32_t id, int32_t number, int32_t type) {
  QZ_WITH_TYPE(id);
  // Takes negative numbers as a chance too. Unlike the step type, the death type may be the
  // particle's own.
  t->deathNumber = number;
  t->deathType = type;
}

void ParticleType_SetSpeed(int32_t id, float min, float max, float incr, float wiggle) {
  QZ_WITH_TYPE(id);
  t->speedMin = min;
  t->speedMax = max;
  // Increase and wiggle are read from the type at each update, so a change reaches living
  // particles at once, while the minimum and maximum wait for new ones.
  t->speedIncr = incr;
  t->speedWiggle = wiggle;
}

void ParticleType_SetDirection(int32_t id, float min, float max, float incr, float wiggle) {
  QZ_WITH_TYPE(id);
  t->dirMin = min;
  t->dirMax = max;
  t->dirIncr = incr;
  t->dirWiggle = wiggle;
}

void ParticleType_SetOrientation(int32_t id, float min, float max, float incr, float wiggle, bool relative) {
  QZ_WITH_TYPE(id);
  t->angMin = min;
  t->angMax = max;
  t->angIncr = incr;
  t->angWiggle = wiggle;
  t->angRelative = relative;
}

void ParticleType_SetGravity(int32_t id, float amount, float direction) {
  QZ_WITH_TYPE(id);
  t->gravity = amount;
  t->gravityDir = direction;
}

void ParticleType_SetColour1(int32_t id, uint32_t c1) {
  QZ_WITH_TYPE(id);
  t->colourMode = 0;
  t->colour[0] = c1;
}

void ParticleType_SetColour2(int32_t id, uint32_t c1, uint32_t c2) {
  QZ_WITH_TYPE(id);
  t->colourMode = 1;
  t->colour[0] = c1;
  t->colour[1] = c2;
}

void ParticleType_SetColour3(int32_t id, uint32_t c1, uint32_t c2, uint32_t c3) {
  QZ_WITH_TYPE(id);
  t->colourMode = 2;
  t->colour[0] = c1;
  t->colour[1] = c2;
  t->colour[2] = c3;
}

void ParticleType_SetColourRGB(int32_t id, uint32_t rmin, uint32_t rmax, uint32_t gmin, uint32_t gmax, uint32_t bmin,
                               uint32_t bmax) {
  QZ_WITH_TYPE(id);
  t->colourMode = 3;
  // The order of pairs is what ColourOf reads: entries 0 and 1 for red, 2 and 3 for green, 4 and 5
  // for blue.
  const uint32_t c[6] = {rmin, rmax, gmin, gmax, bmin, bmax};
  std::memcpy(t->colour, c, sizeof c);
}

void ParticleType_SetColourHSV(int32_t id, uint32_t hmin, uint32_t hmax, uint32_t smin, uint32_t smax, uint32_t vmin,
                               uint32_t vmax) {
  QZ_WITH_TYPE(id);
  t->colourMode = 4;
  const uint32_t c[6] = {hmin, hmax, smin, smax, vmin, vmax};
  std::memcpy(t->colour, c, sizeof c);
}

void ParticleType_SetColourMix(int32_t id, uint32_t c1, uint32_t c2) {
  QZ_WITH_TYPE(id);
  t->colourMode = 5;
  t->colour[0] = c1;
  t->colour[1] = c2;
}

void ParticleType_SetAlpha1(int32_t id, float a) {
  QZ_WITH_TYPE(id);
  // Three equal values make the blend in ParticleSystem_Update constant.
  t->alpha1 = t->alpha2 = t->alpha3 = a;
}

void ParticleType_SetAlpha2(int32_t id, float a1, float a2) {
  QZ_WITH_TYPE(id);
  t->alpha1 = a1;
  // The mean in the middle makes the two halves of the blend one straight line: from 1 to 0 gives
  // 0.5 here, and 0.75 at a quarter of the life.
  t->alpha2 = static_cast<float>((static_cast<double>(a1) + a2) / 2.0);
  t->alpha3 = a2;
}

void ParticleType_SetAlpha3(int32_t id, float a1, float a2, float a3) {
  QZ_WITH_TYPE(id);
  t->alpha1 = a1;
  t->alpha2 = a2;
  t->alpha3 = a3;
}

void ParticleType_SetBlend(int32_t id, bool additive) {
  QZ_WITH_TYPE(id);
  t->additive = additive;
}

#undef QZ_WITH_TYPE

// ---------------------------------------------------------------------------
// Systems

int32_t ParticleSystem_Create() {
  auto* s = static_cast<ParticleSystem*>(QZ_ALLOC_ZERO(sizeof(ParticleSystem)));
  ClearSystem(s);
  return TakeSlot(g_systems, s);
}

ParticleSystem* ParticleSystem_Get(int32_t id) {
  return id >= 0 && static_cast<size_t>(id) < g_systems.size() ? g_systems[static_cast<size_t>(id)] : nullptr;
}

// Counts slots, empty ones too, so it is the bound for a loop over ids and not the number of live
// systems.
int32_t ParticleSystem_Count() { return static_cast<int32_t>(g_systems.size()); }

bool ParticleSystem_Exists(int32_t id) { return ParticleSystem_Get(id) != nullptr; }

void ParticleSystem_Destroy(int32_t id) {
  ParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return;
  // The particle and emitter arrays belong to the system and must go before the record that points
  // to them.
  ClearSystem(s);
  MemoryManager_Free(s);
  g_systems[static_cast<size_t>(id)] = nullptr;
}

void ParticleSystem_Clear(int32_t id) {
  // The id stays valid, but emitters go as well as particles, and depth, position and the
  // automatic flags return to their defaults. ParticleSystem_ClearParticles keeps those.
  if (ParticleSystem* s = ParticleSystem_Get(id)) ClearSystem(s);
}

void ParticleSystem_DestroyAll() {
  for (ParticleSystem* s : g_systems) {
    if (!s) continue;
    ClearSystem(s);
    MemoryManager_Free(s);
  }
  g_systems.clear();
  g_systems.shrink_to_fit();
}

void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) s->oldToNew = oldToNew;
}

void ParticleSystem_SetDepth(int32_t id, float depth) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) s->depth = depth;
}

void ParticleSystem_SetPosition(int32_t id, float x, float y) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) {
    s->x = x;
    s->y = y;
  }
}

void ParticleSystem_SetAutomaticUpdate(int32_t id, bool on) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) s->automaticUpdate = on;
}

void ParticleSystem_SetAutomaticDraw(int32_t id, bool on) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) s->automaticDraw = on;
}

void ParticleSystem_Reserve(ParticleSystem* s, int64_t extra) {
  if (extra <= 0) return;
  // Room for exactly what is asked: 40 particles and 500 extra give a capacity of 540, and Create
  // then does not resize until the 541st.
  const int64_t want = s->particleCount + extra;
  if (want <= s->particleCapacity) return;
  // Past what any heap holds: the memory manager's out-of-memory handler ends
  // the run with a message, as for any allocation that fails.
  const uint64_t bytes = static_cast<uint64_t>(want) * sizeof(Particle);
  MemoryManager_Resize(s->particles, static_cast<size_t>(bytes), __FILE__, __LINE__);
  s->particleCapacity = want;
}

void ParticleSystem_CreateParticles(int32_t id, float x, float y, int32_t type, int32_t number) {
  Create(id, x, y, type, number, false, 0);
}

void ParticleSystem_CreateParticlesColour(int32_t id, float x, float y, int32_t type, uint32_t colour,
                                          int32_t number) {
  Create(id, x, y, type, number, true, colour);
}

void ParticleSystem_ClearParticles(int32_t id) {
  ParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return;
  MemoryManager_Free(s->particles);
  s->particles = nullptr;
  s->particleCount = s->particleCapacity = 0;
}

int64_t ParticleSystem_ParticleCount(int32_t id) {
  const ParticleSystem* s = ParticleSystem_Get(id);
  return s ? s->particleCount : 0;
}

void ParticleSystem_Update(int32_t id) {
  // Four passes in a fixed order. Life comes first so the dead are gone before motion and
  // appearance; streams come last, so what they add is not aged or moved until the next step.
  ParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return;

  // 1. Life: ages, deaths and spawns. Particles appended here are visited in
  // the same pass; the pass adds at most kParticleSpawnLimitPerStep.
  const int64_t startCount = s->particleCount;
  bool limitReported = false;
  // Guards the life pass against chains. A type with a life of 1 that spawns itself on death would
  // otherwise die and spawn in the same pass without end.
  auto spawn = [&](float x, float y, int32_t type, int32_t n) {
    if (n <= 0) return;
    // The dead stay in the array until the pass is over, so the growth of the count is exactly
    // what was added.
    const int64_t added = s->particleCount - startCount;
    if (added + n > kParticleSpawnLimitPerStep) {
      if (!limitReported) {
        DebugConsole->Output("Particle system %d: one step may add at most %lld particles; no more are made\n", id,
                             static_cast<long long>(kParticleSpawnLimitPerStep));
        limitReported = true;
      }
      // The last batch is cut to fit: with 9990 added and 50 asked for, 10 are made.
      const int64_t room = kParticleSpawnLimitPerStep - added;
      if (room <= 0) return;
      n = static_cast<int32_t>(room);
    }
    ParticleSystem_CreateParticles(id, x, y, type, n);
    s = ParticleSystem_Get(id);
  };
  // The count is read again on each turn, which is how appended particles get their first step of
  // age in this pass.
  for (int64_t i = 0; i < s->particleCount; ++i) {
    Particle* p = &s->particles[i];
    p->age += 1;
    const ParticleType* t = ParticleType_Get(p->type);
    if (p->age >= p->life) {
      p->alive = 0;
      if (t) {
        // p must not be used after spawn, since creation may move the array; the next turn takes a
        // new pointer by index.
        const float x = p->x, y = p->y;
        spawn(x, y, t->deathType, SpawnCount(t->deathNumber));
      }
    } else if (t) {
      const int32_t n = SpawnCount(t->stepNumber);
      // Tested before the types are compared: a cleared type has step type 0 and number 0, and
      // type 0 would otherwise report an error for each living particle.
      if (n != 0) {
        if (t->stepType == p->type) {
          Error_ShowAction("Error: a particle cannot spawn another of the same type", false);
        } else {
          const float x = p->x, y = p->y;
          spawn(x, y, t->stepType, n);
        }
      }
    }
  }
  // Closes the gaps in place and keeps the order of birth: alive, dead, alive moves the third into
  // the second slot and leaves 2. The capacity stays for later particles.
  int64_t kept = 0;
  for (int64_t i = 0; i < s->particleCount; ++i) {
    if (s->particles[i].alive) {
      if (kept != i) s->particles[kept] = s->particles[i];
      ++kept;
    }
  }
  s->particleCount = kept;

  // 2. Motion.
  for (int64_t i = 0; i < s->particleCount; ++i) {
    Particle& p = s->particles[i];
    const ParticleType* t = ParticleType_Get(p.type);
    // A particle whose type was destroyed stays where it is, but the life pass still ages it and
    // removes it in time.
    if (!t) continue;
    p.xprevious = p.x;
    p.yprevious = p.y;
    p.speed = static_cast<float>(static_cast<double>(p.speed) + t->speedIncr);
    // A negative increase slows a particle to a stop; it does not turn it round.
    if (p.speed < 0.0f) p.speed = 0.0f;
    p.direction = static_cast<float>(static_cast<double>(p.direction) + t->dirIncr);
    p.angle = static_cast<float>(static_cast<double>(p.angle) + t->angIncr);
    // Adds gravity to the velocity as a vector and turns the sum back into speed and direction.
    // Speed 3 at direction 0 with gravity 4 at 270 gives vx 3 and vy 4, so speed 5 and a direction
    // of about 307.
    if (t->gravity != 0.0f) {
      const double vx = std::cos(Radians(p.direction)) * p.speed + std::cos(Radians(t->gravityDir)) * t->gravity;
      // Angles run anticlockwise while y grows downwards, hence the minus signs; 270 is straight
      // down.
      const double vy = -std::sin(Radians(p.direction)) * p.speed - std::sin(Radians(t->gravityDir)) * t->gravity;
      double direction = p.direction;
      if (vx != 0.0) {
        const double a = std::atan2(vy, vx) * 180.0 / static_cast<double>(kPi);
        // The angle on screen is turned the other way to get a direction: 53 becomes 307, -90
        // becomes 90.
        direction = a > 0.0 ? 360.0 - a : -a;
      } else if (vy > 0.0) {
        direction = 270.0;
      } else if (vy < 0.0) {
        direction = 90.0;
      }
      direction -= 360.0 * std::floor(direction / 360.0);
      p.direction = static_cast<float>(direction);
      p.speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
    }
    // A wave of 24 steps from -1 to 1, moved along by the seed: a remainder of 0 gives -1, 6 gives
    // 0, 12 gives 1 and 18 gives 0 again. The speed wave below takes 20 steps, so the two drift
    // apart.
    const double w24 = ParticleSystemFold(static_cast<double>((p.age + static_cast<int64_t>(p.seed) * 3) % 24) / 6.0) - 1.0;
    const double w20 = ParticleSystemFold(static_cast<double>((p.age + static_cast<int64_t>(p.seed) * 4) % 20) / 5.0) - 1.0;
    // The wiggle goes into this step's move and not into the stored direction or speed, so it does
    // not build up.
    const double d = Radians(p.direction + t->dirWiggle * w24);
    const double sp = p.speed + t->speedWiggle * w20;
    p.x = static_cast<float>(p.x + std::cos(d) * sp);
    p.y = static_cast<float>(p.y - std::sin(d) * sp);
  }

  // 3. Appearance.
  for (int64_t i = 0; i < s->particleCount; ++i) {
    Particle& p = s->particles[i];
    const ParticleType* t = ParticleType_Get(p.type);
    if (!t) continue;
    p.size = static_cast<float>(static_cast<double>(p.size) + t->sizeIncr);
    if (p.size < 0.0f) p.size = 0.0f;
    p.colour = ColourOf(t, p, false);
    const double f = p.life <= 0 ? 1.0 : 2.0 * p.age / p.life;
    // Alpha goes through its three values in two halves: with 1, 0.5 and 0, age 75 of 100 gives f
    // = 1.5 and an alpha of 0.25.
    p.alpha = static_cast<float>(f < 1.0 ? (1.0 - f) * t->alpha1 + f * t->alpha2
                                         : (2.0 - f) * t->alpha2 + (f - 1.0) * t->alpha3);
  }

  // 4. Streams.
  for (int64_t e = 0; e < s->emitterCount; ++e) {
    const ParticleEmitter& em = s->emitters[e];
    if (em.exists && em.streamNumber != 0) {
      ParticleEmitter_Burst(id, static_cast<int32_t>(e), em.streamType, em.streamNumber);
      // Fetched again because the burst works by id and may change the system; em is not used past
      // the burst for the same reason.
      s = ParticleSystem_Get(id);
      if (!s) return;
    }
  }
}

void ParticleSystem_UpdateAll() {
  for (size_t i = 0; i < g_systems.size(); ++i) {
    // Systems with automatic update off are left to explicit calls of ParticleSystem_Update.
    if (g_systems[i] && g_systems[i]->automaticUpdate) ParticleSystem_Update(static_cast<int32_t>(i));
  }
}

void Particle_Init() {
  // Empties both tables, so ids start from 0 again; the shape textures are left alone.
  ParticleType_DestroyAll();
  ParticleSystem_DestroyAll();
}

void Particle_Shutdown() {
  for (ParticleSystem* s : g_systems) {
    // Sets the pointers to null as it frees, so ClearSystem, run later by
    // ParticleSystem_DestroyAll, does not free the same arrays twice.
    if (s) FreeParticlesAndEmitters(s);
  }
  ParticleType_DestroyAll();
  ParticleSystem_DestroyAll();
  Particle_FreeShapeTextures();
}
