// A room's instances made and destroyed in bulk, at N and 2N, so that the
// time per instance shows whether the depth-ordered list, the objects'
// instance lists and the id hash stay linear:
//
// - one depth: N instances of one depth (and of two objects, one the other's
//   parent) made, then destroyed from the last made to the first;
// - falling depths: each instance made above all the others (depth -i), then
//   destroyed from the first made to the last;
// - on a layer: N instances of one depth placed in one layer, destroyed from
//   the last made to the first (the far end of the layer's elements);
// - deactivated: N instances in the deactivated list, destroyed from the last
//   made to the first.
#include <benchmark/benchmark.h>

#include <vector>

#include "world/global_tables.h"
#include "world/instance.h"
#include "world/instance_lists.h"
#include "world/layer.h"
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

enum class Pattern { OneDepth, FallingDepths, OnLayer, Deactivated };

void MakeAndDestroy(benchmark::State& state, Pattern pattern) {
  const int count = static_cast<int>(state.range(0));
  const Objects objects;
  CRoom room;
  g_runState.currentRoom = &room;
  if (pattern == Pattern::OnLayer) {
    CLayer* layer = Layer_New();
    layer->id = 1;
    Layer_Insert(layer);
  }
  const bool firstMadeFirst = pattern == Pattern::FallingDepths;
  std::vector<CInstance*> made(static_cast<size_t>(count));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      const int32_t id = 100001 + i;
      auto* inst = new CInstance(0.0f, 0.0f, id, i % 2, true);
      if (pattern == Pattern::FallingDepths) inst->depth = static_cast<float>(-i);
      g_instanceIdHash.Insert(id, inst);
      if (pattern == Pattern::Deactivated) {
        InstanceList_Append(&room.deactivatedList, inst);
      } else {
        InstanceList_InsertByDepth(&room.activeList, inst);
      }
      if (pattern == Pattern::OnLayer) Layer_AddInstance(inst);
      made[static_cast<size_t>(i)] = inst;
    }
    for (int k = 0; k < count; ++k) room.RemoveInstance(made[static_cast<size_t>(firstMadeFirst ? k : count - 1 - k)]);
    benchmark::DoNotOptimize(room.activeList.count);
  }
  Layer_FreeAll();
  g_runState.currentRoom = nullptr;
  state.counters["us_per_instance"] =
      benchmark::Counter(static_cast<double>(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

void BM_InstancesOneDepth(benchmark::State& state) { MakeAndDestroy(state, Pattern::OneDepth); }
void BM_InstancesFallingDepths(benchmark::State& state) { MakeAndDestroy(state, Pattern::FallingDepths); }
void BM_InstancesOnLayer(benchmark::State& state) { MakeAndDestroy(state, Pattern::OnLayer); }
void BM_InstancesDeactivated(benchmark::State& state) { MakeAndDestroy(state, Pattern::Deactivated); }

}  // namespace

BENCHMARK(BM_InstancesOneDepth)->ArgName("instances")->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstancesFallingDepths)->ArgName("instances")->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_InstancesOnLayer)->ArgName("instances")->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstancesDeactivated)->ArgName("instances")->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
