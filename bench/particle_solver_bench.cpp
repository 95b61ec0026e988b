// 10,000 water particles in a box with 50 dynamic boxes, stepped at 60 steps
// a second: the time of the particle solver's step against the rigid-body
// step of the same world. A second is stepped before the timing starts, so
// that the water is moving and the boxes are in it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "physics/physics_contacts.h"
#include "physics/physics_engine.h"
#include "physics/physics_particles.h"
#include "physics/physics_world.h"

namespace {

constexpr int kParticles = 10000;
constexpr int kBodies = 50;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kWarmUpSteps = 60;

void AddBox(b2World* world, float x, float y, float hx, float hy, float density) {
  b2BodyDef def;
  def.type = density > 0.0f ? b2_dynamicBody : b2_staticBody;
  def.position.Set(x, y);
  b2Body* body = world->CreateBody(&def);
  b2PolygonShape shape;
  shape.SetAsBox(hx, hy);
  b2FixtureDef fixture;
  fixture.shape = &shape;
  fixture.density = density;
  Physics_CreateFixture(body, fixture, PhysicsFixtureFilter{});
}

// The container is 20 m wide inside with its floor at y = 0. A pool fills
// it from wall to wall and the boxes fall into it; a dam stands against its
// left wall and collapses.
enum Scene { kPool, kDam };

void BuildScene(CPhysicsWorld& world, Scene scene, float radius) {
  b2World* engine = world.Engine();
  AddBox(engine, 0.0f, 0.5f, 10.5f, 0.5f, 0.0f);
  AddBox(engine, -10.5f, -10.0f, 0.5f, 10.0f, 0.0f);
  AddBox(engine, 10.5f, -10.0f, 0.5f, 10.0f, 0.0f);
  CPhysicsParticleSystem& p = world.Particles();
  p.radius = radius;
  const float stride = p.Stride();
  const int columns = scene == kPool ? static_cast<int>(20.0f / stride) : 100;
  for (int i = 0; i < kParticles; ++i) {
    const int row = i / columns, column = i % columns;
    p.CreateParticle(kParticleWater, -10.0f + (0.5f + static_cast<float>(column)) * stride,
                     -(0.5f + static_cast<float>(row)) * stride, 0.0f, 0.0f, PhysicsParticleColour{}, 0);
  }
  for (int i = 0; i < kBodies; ++i) {
    AddBox(engine, -9.0f + 0.36f * static_cast<float>(i), -8.0f, 0.15f, 0.15f, i % 2 == 0 ? 0.5f : 2.0f);
  }
}

void BM_ParticleStep(benchmark::State& state) {
  const Scene scene = static_cast<Scene>(state.range(0));
  const float radius = static_cast<float>(state.range(1)) / 1000.0f;
  CPhysicsWorld world(1.0f, 60);
  BuildScene(world, scene, radius);
  b2World* engine = world.Engine();
  CPhysicsParticleSystem& p = world.Particles();
  // The engine's contact records are the frame's collision events: none
  // run here, so they are let go after each step.
  auto forgetContacts = [&world] {
    while (world.Contacts().Pop()) {
    }
  };
  for (int i = 0; i < kWarmUpSteps; ++i) {
    engine->Step(kStep, 10, 10);
    p.Step(kStep, 0.0f, 10.0f);
    forgetContacts();
  }
  // The thread's own processor time: a busy machine's other work is left out.
  auto now = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  };
  std::vector<double> particleTimes, engineTimes;
  int64_t passes = 0, contacts = 0;
  for (auto _ : state) {
    const double t0 = now();
    engine->Step(kStep, 10, 10);
    const double t1 = now();
    p.Step(kStep, 0.0f, 10.0f);
    const double t2 = now();
    forgetContacts();
    engineTimes.push_back(t1 - t0);
    particleTimes.push_back(t2 - t1);
    passes += p.Passes();
    contacts += static_cast<int64_t>(p.ContactCount());
  }
  // Medians: a step that another process's work fell into does not count.
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double n = static_cast<double>(particleTimes.size());
  const double particle = median(particleTimes), rigid = median(engineTimes);
  state.counters["particles"] = static_cast<double>(p.Count());
  state.counters["passes"] = static_cast<double>(passes) / n;
  state.counters["contacts"] = static_cast<double>(contacts) / n;
  state.counters["particle_ms"] = 1000.0 * particle;
  // The quickest step: what the solver takes when nothing else runs.
  state.counters["particle_best_ms"] = 1000.0 * *std::min_element(particleTimes.begin(), particleTimes.end());
  state.counters["engine_ms"] = 1000.0 * rigid;
  state.counters["ratio"] = rigid > 0.0 ? particle / rigid : 0.0;
}
// Scene, and particle radius in millimetres.
BENCHMARK(BM_ParticleStep)
    ->ArgNames({"dam", "radius_mm"})
    ->Args({kPool, 50})
    ->Args({kPool, 100})
    ->Args({kDam, 50})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

}  // namespace
