// Particle emitters: regions of a system that create particles in a burst or
// every step.
#include <cmath>

#include "core/memory_manager.h"
#include "core/console.h"
#include "draw/particles.h"
#include "core/random.h"

namespace {

// Keeps the emitters of a particle system in an array owned by that system and spawns particles
// inside their regions. An emitter id is its index there, and Find turns a system and emitter id
// into a pointer, or null when either is out of range or, on request, when the slot is not in use.
// Destroying one emitter frees its slot for the next create and leaves other ids alone. Region and
// stream calls only store settings, while a burst reads the region and creates particles at once.
ParticleEmitter* Find(int32_t system, int32_t emitter, bool mustExist) {
  ParticleSystem* s = ParticleSystem_Get(system);
  if (!s || emitter < 0 || emitter >= s->emitterCount) return nullptr;
  ParticleEmitter* e = &s->emitters[emitter];
  return !mustExist || e->exists ? e : nullptr;
}

// Leaves exists untouched, so a cleared emitter keeps its id.
void ClearEmitter(ParticleEmitter* e) {
  e->streamNumber = 0;
  e->streamType = 0;
  e->xmin = e->xmax = e->ymin = e->ymax = 0.0f;
  e->shape = 0;
  e->distribution = 0;
}

}  // namespace

// Takes the first free slot before growing: with slots 0 and 2 in use and 1 destroyed, the new id
// is 1.
int32_t ParticleEmitter_Create(int32_t system) {
  ParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return -1;
  int64_t slot = 0;
  while (slot < s->emitterCount && s->emitters[slot].exists) ++slot;
  if (slot == s->emitterCount) {
    if (s->emitterCount >= INT32_MAX) return -1;
    s->emitterCapacity = s->emitterCount + 1;
    MemoryManager_Resize(s->emitters, sizeof(ParticleEmitter) * static_cast<size_t>(s->emitterCapacity), __FILE__,
                         __LINE__);
    s->emitterCount += 1;
  }
  // Taken only after the resize, which may move the array.
  ParticleEmitter* e = &s->emitters[slot];
  *e = ParticleEmitter{};
  e->exists = 1;
  ClearEmitter(e);
  return static_cast<int32_t>(slot);
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
  if (ParticleEmitter* e = Find(system, emitter, true)) e->exists = 0;
}

// Drops the whole array, so new ids start from 0 again.
void ParticleEmitter_DestroyAll(int32_t system) {
  ParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return;
  MemoryManager_Free(s->emitters);
  s->emitters = nullptr;
  s->emitterCount = s->emitterCapacity = 0;
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return Find(system, emitter, true) != nullptr; }

void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
  if (ParticleEmitter* e = Find(system, emitter, true)) ClearEmitter(e);
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution) {
  ParticleEmitter* e = Find(system, emitter, true);
  if (!e) return;
  e->xmin = xmin;
  e->xmax = xmax;
  e->ymin = ymin;
  e->ymax = ymax;
  e->shape = shape;
  e->distribution = distribution;
}

void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
  if (!ParticleSystem_Exists(system)) {
    DebugConsole->Output("part_emitter_stream :: particle system does not exist!\n");
    return;
  }
  ParticleEmitter* e = Find(system, emitter, false);
  if (!e) return;
  e->streamType = type;
  e->streamNumber = number;
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number) {
  ParticleSystem* s = ParticleSystem_Get(system);
  const ParticleEmitter* found = Find(system, emitter, true);
  if (!s || !found) return;
  const ParticleEmitter e = *found;  // the emitter array stays put, but be safe
  int64_t n = number;
  // A negative number is a chance: -4 creates one particle when Random_Int(4) gives 0, and nothing
  // otherwise. Negating in 64 bits keeps the lowest int32 from overflowing.
  if (n < 0) {
    if (Random_Int(static_cast<int32_t>(-n > INT32_MAX ? INT32_MAX : -n)) != 0) return;
    n = 1;
  }
  if (n == 0) return;
  ParticleSystem_Reserve(s, n);
  for (int64_t made = 0; made < n;) {
    float u = Particle_RandomValue(0.0f, 1.0f, e.distribution);
    float v = Particle_RandomValue(0.0f, 1.0f, e.distribution);
    // Only one coordinate keeps the distribution and the other becomes uniform. Shape 3 is left
    // out because it places by u alone.
    if (e.distribution == 2 && e.shape != 3) {
      if (Random_Real(1.0) < 0.5) {
        u = static_cast<float>(Random_Real(1.0));
      } else {
        v = static_cast<float>(Random_Real(1.0));
      }
    }
    const double du = u - 0.5, dv = v - 0.5;
    // Points outside the shape are drawn again without counting, so the number made stays exact.
    // For shape 1, u = v = 0.9 gives 0.32 and is rejected. For shape 2, u = v = 0.7 gives 0.4 and
    // stays.
    if (e.shape == 1 && du * du + dv * dv > 0.25) continue;
    if (e.shape == 2 && std::fabs(du) + std::fabs(dv) > 0.5) continue;
    const float x = static_cast<float>(e.xmin + (static_cast<double>(e.xmax) - e.xmin) * u);
    // Shape 3 uses u for both axes, which puts the particles on the line from (xmin, ymin) to
    // (xmax, ymax).
    const float y = e.shape == 3 ? static_cast<float>(e.ymin + (static_cast<double>(e.ymax) - e.ymin) * u)
                                 : static_cast<float>(e.ymin + (static_cast<double>(e.ymax) - e.ymin) * v);
    ParticleSystem_CreateParticles(system, x, y, type, 1);
    ++made;
  }
}
