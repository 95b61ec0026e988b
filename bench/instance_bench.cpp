// A room's instances made and destroyed in bulk, at N and 2N, so that the
// time per instance shows whether the depth-ordered list, the objects'
// instance lists and the id hash stay linear:
//
// - one depth: N instances of one depth (and of two objects, one the other's
//   parent) made, then destroyed from the last made to the first;
// - falling depths: each instance made above all the others (depth -i), then
//   destroyed from the first made to the last.
#include <benchmark/benchmark.h>

#include <vector>

#include "world/global_tables.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

class Objects {
 public:
  Objects() {
    GlobalTables_Startup();
    Object_Init();
    auto* parent = new CObject(0);
    parent->SetName("obj_parent");
    ObjectHash_Insert(parent);
    auto* child = new CObject(1);
    child->SetName("obj_child");
    ObjectHash_Insert(child);
    child->SetParent(0);
  }
  ~Objects() { Object_FreeAll(); }
};

void MakeAndDestroy(benchmark::State& state, bool fallingDepths) {
  const int count = static_cast<int>(state.range(0));
  const Objects objects;
  CRoom room;
  g_runState.currentRoom = &room;
  std::vector<CInstance*> made(static_cast<size_t>(count));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      const int32_t id = 100001 + i;
      auto* inst = new CInstance(0.0f, 0.0f, id, i % 2, true);
      if (fallingDepths) inst->depth = static_cast<float>(-i);
      g_instanceIdHash.Insert(id, inst);
      InstanceList_InsertByDepth(&room.activeList, inst);
      made[static_cast<size_t>(i)] = inst;
    }
    for (int k = 0; k < count; ++k) room.RemoveInstance(made[static_cast<size_t>(fallingDepths ? k : count - 1 - k)]);
    benchmark::DoNotOptimize(room.activeList.count);
  }
  g_runState.currentRoom = nullptr;
  state.counters["us_per_instance"] =
      benchmark::Counter(static_cast<double>(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

void BM_InstancesOneDepth(benchmark::State& state) { MakeAndDestroy(state, false); }
void BM_InstancesFallingDepths(benchmark::State& state) { MakeAndDestroy(state, true); }

}  // namespace

BENCHMARK(BM_InstancesOneDepth)->ArgName("instances")->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstancesFallingDepths)->ArgName("instances")->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
