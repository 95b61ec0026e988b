// One scene, a pyramid of 500 boxes on a static ground whose objects have
// collision events with each other and with the ground, stepped for 600
// frames: through PhysicsWorldUpdate (engine steps, write-back into the
// instances, contact records and collision events), and on a bare engine
// world whose listener only gathers the touching pairs.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <vector>

#include "gameplay/object_event_lists.h"
#include "physics/physics_fixture.h"
#include "physics/physics_startup.h"
#include "physics/physics_world.h"
#include "world/global_tables.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

constexpr int kBoxes = 500;
constexpr int kFrames = 600;
constexpr int kRoomSpeed = 60;
constexpr float kScale = 0.1f;     // metres per pixel
constexpr float kHalf = 5.0f;      // box half size, pixels
constexpr float kGroundY = 600.0f; // pixels

// The boxes' centres, in pixels: rows of a pyramid from the ground up.
std::vector<b2Vec2> PyramidCentres() {
  std::vector<b2Vec2> out;
  for (int row = 0, width = 32; static_cast<int>(out.size()) < kBoxes; ++row, --width) {
    for (int i = 0; i < width && static_cast<int>(out.size()) < kBoxes; ++i) {
      const float x = 320.0f + (i - (width - 1) * 0.5f) * (2.0f * kHalf + 0.5f);
      const float y = kGroundY - 10.0f - kHalf - row * (2.0f * kHalf);
      out.emplace_back(x, y);
    }
  }
  return out;
}

void BM_PhysicsWorldUpdate(benchmark::State& state) {
  GlobalTables_Startup();
  Object_Init();
  for (int i = 0; i < 2; ++i) {
    auto* o = new CObject(i);
    o->SetName(i == 0 ? "obj_ground" : "obj_box");
    ObjectHash_Insert(o);
  }
  std::vector<ObjectCollisionPair> pairs = {{1, 0, nullptr, nullptr}, {1, 1, nullptr, nullptr}};
  const ObjectCollisionPairList saved = ObjectCollisionPairs;
  ObjectCollisionPairs.pairs = pairs.data();
  ObjectCollisionPairs.count = 2;
  int64_t events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CRoom room;
    room.speed = kRoomSpeed;
    g_runState.currentRoom = &room;
    room.physicsWorld = new CPhysicsWorld(kScale, kRoomSpeed);
    int32_t id = 100001;
    auto add = [&](int object, float x, float y, float hw, float hh, float density) {
      auto* inst = new CInstance(x, y, id, object, true);
      g_instanceIdHash.Insert(id++, inst);
      InstanceList_InsertByDepth(&room.activeList, inst);
      CPhysicsFixture* f = PhysicsFixture_Create();
      f->SetBoxShape(hw * kScale, hh * kScale);
      f->density = density;
      room.physicsWorld->BindFixture(f, inst, 0, 0);
      PhysicsFixture_Delete(f->id);
    };
    add(0, 320, kGroundY, 400, 10, 0);
    for (const b2Vec2& c : PyramidCentres()) add(1, c.x, c.y, kHalf, kHalf, 1);
    state.ResumeTiming();
    for (int frame = 0; frame < kFrames; ++frame) PhysicsWorldUpdate(room.physicsWorld, kRoomSpeed, false);
    state.PauseTiming();
    events += static_cast<int64_t>(room.activeList.first != nullptr);
    Instance_DeleteAll();
    delete room.physicsWorld;
    room.physicsWorld = nullptr;
    g_runState.currentRoom = nullptr;
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(events);
  ObjectCollisionPairs = saved;
  Object_FreeAll();
}
BENCHMARK(BM_PhysicsWorldUpdate)->Unit(benchmark::kMillisecond)->Iterations(5);

class PairGatherer : public b2ContactListener {
 public:
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override {
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    touching.push_back(contact);
  }
  std::vector<b2Contact*> touching;
};

void BM_BareEngineWorld(benchmark::State& state) {
  int64_t pairs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b2World world(b2Vec2(0.0f, 10.0f));
    PairGatherer listener;
    world.SetContactListener(&listener);
    world.SetAutoClearForces(false);
    auto add = [&](float x, float y, float hw, float hh, float density) {
      b2BodyDef def;
      def.type = density > 0.0f ? b2_dynamicBody : b2_staticBody;
      def.position.Set(x * kScale, y * kScale);
      b2Body* body = world.CreateBody(&def);
      b2PolygonShape box;
      box.SetAsBox(hw * kScale, hh * kScale);
      body->CreateFixture(&box, density);
    };
    add(320, kGroundY, 400, 10, 0);
    for (const b2Vec2& c : PyramidCentres()) add(c.x, c.y, kHalf, kHalf, 1);
    state.ResumeTiming();
    for (int frame = 0; frame < kFrames; ++frame) {
      world.Step(1.0f / kRoomSpeed, 10, 10);
      world.ClearForces();
      pairs += static_cast<int64_t>(listener.touching.size());
      listener.touching.clear();
    }
  }
  benchmark::DoNotOptimize(pairs);
}
BENCHMARK(BM_BareEngineWorld)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
