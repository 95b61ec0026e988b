// The physics wrapper beside the bare engine, in the same run, as ratios
// (ours / engine; medians of paired runs, each the thread's processor time):
//
// - set-up: a world and N boxes bound to instances through BindFixture (a
//   fixture made, shaped and bound per instance, as a game's create events
//   do) against the engine's own CreateBody and CreateFixture for the same
//   boxes; at 1,250 to 5,000 boxes, so that the time per box shows whether
//   binding stays linear;
// - step: a pyramid of 500 boxes on a static ground whose objects have
//   collision events with each other and with the ground, stepped for 600
//   frames through PhysicsWorldUpdate (engine steps, write-back into the
//   instances, contact records and collision events), and on a bare engine
//   world at the same iterations whose listener only gathers the touching
//   pairs;
// - teardown: a world of N bodies that never stepped, dropped whole, and N
//   joints between them deleted one by one (a gear over every tenth pair of
//   joints), at N and 2N: the time per body and per joint shows whether
//   either stays linear.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <vector>

#include "app/wiring.h"
#include "physics/physics_body.h"
#include "world/object_event_lists.h"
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

// A grid of boxes for the set-up, in pixels: 100 to a row, a little apart.
std::vector<b2Vec2> GridCentres(int count) {
  std::vector<b2Vec2> out;
  for (int i = 0; i < count; ++i) {
    out.emplace_back(20.0f + static_cast<float>(i % 100) * (2.0f * kHalf + 2.0f),
                     kGroundY - 20.0f - static_cast<float>(i / 100) * (2.0f * kHalf + 2.0f));
  }
  return out;
}

// The thread's own processor time: a busy machine's other work is left out.
double Now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Two objects, the ground and the box, whose instances have collision
// events with each other and among boxes: the wrapper gives them collision
// categories.
class GameObjects {
 public:
  GameObjects() {
    GlobalTables_Startup();
    Object_Init();
    for (int i = 0; i < 2; ++i) {
      auto* o = new CObject(i);
      o->SetName(i == 0 ? "obj_ground" : "obj_box");
      ObjectHash_Insert(o);
    }
    saved_ = ObjectCollisionPairs;
    ObjectCollisionPairs.pairs = pairs_.data();
    ObjectCollisionPairs.count = static_cast<int32_t>(pairs_.size());
  }
  ~GameObjects() {
    ObjectCollisionPairs = saved_;
    Object_FreeAll();
  }

 private:
  std::vector<ObjectCollisionPair> pairs_ = {{1, 0, nullptr, nullptr}, {1, 1, nullptr, nullptr}};
  ObjectCollisionPairList saved_;
};

// A room with a world and instances of the ground and the boxes; binding is
// left to the caller.
class PhysicsRoom {
 public:
  explicit PhysicsRoom(const std::vector<b2Vec2>& centres) {
    room_.speed = kRoomSpeed;
    g_runState.currentRoom = &room_;
    int32_t id = 100001;
    auto add = [&](int object, float x, float y) {
      auto* inst = new CInstance(x, y, id, object, true);
      g_instanceIdHash.Insert(id++, inst);
      InstanceList_InsertByDepth(&room_.activeList, inst);
      instances.push_back(inst);
    };
    add(0, 320, kGroundY);
    for (const b2Vec2& c : centres) add(1, c.x, c.y);
  }
  // The world goes first, as at a room's end: instances then have no bodies
  // to destroy one by one.
  ~PhysicsRoom() {
    DropWorld();
    Instance_DeleteAll();
    g_runState.currentRoom = nullptr;
  }
  void MakeWorld() { room_.physicsWorld = new CPhysicsWorld(kScale, kRoomSpeed); }
  void DropWorld() {
    delete room_.physicsWorld;
    room_.physicsWorld = nullptr;
  }
  // What a game's create event does: a fixture made, shaped, bound and let go.
  void Bind(CInstance* inst, float hw, float hh, float density) {
    CPhysicsFixture* f = PhysicsFixture_Create();
    f->SetBoxShape(hw * kScale, hh * kScale);
    f->density = density;
    room_.physicsWorld->BindFixture(f, inst, 0, 0);
    PhysicsFixture_Delete(f->id);
  }
  void BindAll() {
    Bind(instances[0], 400, 10, 0);
    for (size_t i = 1; i < instances.size(); ++i) Bind(instances[i], kHalf, kHalf, 1);
  }
  CPhysicsWorld* World() { return room_.physicsWorld; }

  std::vector<CInstance*> instances;

 private:
  CRoom room_;
};

class PairGatherer : public b2ContactListener {
 public:
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override {
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    touching.push_back(contact);
  }
  std::vector<b2Contact*> touching;
};

// The same scene in a bare engine world.
void AddEngineBox(b2World& world, float x, float y, float hw, float hh, float density) {
  b2BodyDef def;
  def.type = density > 0.0f ? b2_dynamicBody : b2_staticBody;
  def.position.Set(x * kScale, y * kScale);
  b2Body* body = world.CreateBody(&def);
  b2PolygonShape box;
  box.SetAsBox(hw * kScale, hh * kScale);
  body->CreateFixture(&box, density);
}

void BM_SetUpBesideEngine(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const GameObjects objects;
  const std::vector<b2Vec2> centres = GridCentres(count);
  std::vector<double> ours, engine;
  auto runOurs = [&] {
    PhysicsRoom room(centres);
    const double t0 = Now();
    room.MakeWorld();
    room.BindAll();
    ours.push_back(Now() - t0);
  };
  auto runEngine = [&] {
    // The same instances stand in the room (unbound): the heap is as full.
    const PhysicsRoom room(centres);
    const double t0 = Now();
    auto* world = new b2World(b2Vec2(0.0f, 10.0f));
    AddEngineBox(*world, 320, kGroundY, 400, 10, 0);
    for (const b2Vec2& c : centres) AddEngineBox(*world, c.x, c.y, kHalf, kHalf, 1);
    engine.push_back(Now() - t0);
    delete world;
  };
  // Each goes first in turn: the one that runs second finds the heap as the
  // first left it.
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) {
      runOurs();
      runEngine();
    } else {
      runEngine();
      runOurs();
    }
    oursFirst = !oursFirst;
  }
  const double a = Median(ours), b = Median(engine);
  state.counters["ours_ms"] = 1000.0 * a;
  state.counters["engine_ms"] = 1000.0 * b;
  state.counters["ours_us_per_body"] = 1e6 * a / count;
  state.counters["ratio"] = b > 0.0 ? a / b : 0.0;
}
BENCHMARK(BM_SetUpBesideEngine)
    ->ArgName("bodies")
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

void BM_StepBesideEngine(benchmark::State& state) {
  const GameObjects objects;
  const std::vector<b2Vec2> centres = PyramidCentres();
  std::vector<double> ours, engine;
  int64_t pairs = 0;
  auto runOurs = [&] {
    PhysicsRoom room(centres);
    room.MakeWorld();
    room.BindAll();
    const double t0 = Now();
    for (int frame = 0; frame < kFrames; ++frame) PhysicsWorldUpdate(room.World(), kRoomSpeed, false);
    ours.push_back(Now() - t0);
  };
  auto runEngine = [&] {
    const PhysicsRoom room(centres);
    b2World world(b2Vec2(0.0f, 10.0f));
    PairGatherer listener;
    world.SetContactListener(&listener);
    world.SetAutoClearForces(false);
    AddEngineBox(world, 320, kGroundY, 400, 10, 0);
    for (const b2Vec2& c : centres) AddEngineBox(world, c.x, c.y, kHalf, kHalf, 1);
    const double t0 = Now();
    for (int frame = 0; frame < kFrames; ++frame) {
      world.Step(1.0f / kRoomSpeed, 10, 10);
      world.ClearForces();
      pairs += static_cast<int64_t>(listener.touching.size());
      listener.touching.clear();
    }
    engine.push_back(Now() - t0);
  };
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) {
      runOurs();
      runEngine();
    } else {
      runEngine();
      runOurs();
    }
    oursFirst = !oursFirst;
  }
  benchmark::DoNotOptimize(pairs);
  const double a = Median(ours), b = Median(engine);
  state.counters["ours_ms"] = 1000.0 * a;
  state.counters["engine_ms"] = 1000.0 * b;
  state.counters["ratio"] = b > 0.0 ? a / b : 0.0;
}
BENCHMARK(BM_StepBesideEngine)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_DropUnsteppedWorld(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const GameObjects objects;
  const std::vector<b2Vec2> centres = GridCentres(count);
  std::vector<double> times;
  for (auto _ : state) {
    PhysicsRoom room(centres);
    room.MakeWorld();
    room.BindAll();
    const double t0 = Now();
    room.DropWorld();
    times.push_back(Now() - t0);
  }
  state.counters["ms"] = 1000.0 * Median(times);
  state.counters["us_per_body"] = 1e6 * Median(times) / count;
}
BENCHMARK(BM_DropUnsteppedWorld)->ArgName("bodies")->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeleteJoints(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const GameObjects objects;
  const std::vector<b2Vec2> centres = GridCentres(count + 1);
  std::vector<double> times;
  for (auto _ : state) {
    PhysicsRoom room(centres);
    room.MakeWorld();
    room.BindAll();
    CPhysicsWorld* world = room.World();
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i) {
      // A chain of boxes, each joined to the next.
      CPhysicsObject* a = room.instances[static_cast<size_t>(i) + 1]->physicsObject;
      CPhysicsObject* b = room.instances[static_cast<size_t>(i) + 2]->physicsObject;
      const b2Vec2 at = a->body->GetPosition();
      ids.push_back(world->CreateRevoluteJoint(a, b, at.x, at.y, 0, 0, false, 0, 0, false, false));
      if (i % 20 == 1) world->CreateGearJoint(a, b, ids[ids.size() - 2], ids.back(), 1.0f);
    }
    const double t0 = Now();
    for (int32_t id : ids) world->DeleteJoint(id);
    times.push_back(Now() - t0);
  }
  state.counters["ms"] = 1000.0 * Median(times);
  state.counters["us_per_joint"] = 1e6 * Median(times) / count;
}
BENCHMARK(BM_DeleteJoints)->ArgName("joints")->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The heap keeps what is freed: neither side pays the kernel again for pages
// that the other, or the rooms made and cleared around the timings, gave back.
int main(int argc, char** argv) {
  App_Wire();
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
