// The collection pass that starts every step of a JavaScript-mode game, over
// a world that keeps 100,000 script objects (each with two properties, one
// of them the next object) and, in the second case, data structures and an
// array of numbers as a game keeps its tables: 100,000 list entries, a
// 316 x 316 grid and a 100,000-element array. Nothing is garbage, so each
// pass is pure marking.
#include <benchmark/benchmark.h>

#include "app/wiring.h"
#include "core/value.h"
#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_tables.h"
#include "vm/code.h"
#include "vm/variables.h"
#include "world/instance_lists.h"
#include "world/object_base.h"

namespace {

constexpr int kObjects = 100000;
constexpr int kListEntries = 100000;
constexpr int kGridSide = 316;
constexpr int kArrayElements = 100000;

void MakeObjects() {
  QZObjectBase* next = nullptr;
  for (int i = 0; i < kObjects; ++i) {
    QZObjectBase* o = QZObjectBase::Alloc(0, VALUE_UNSET);
    o->AddReal("x", i, 7);
    if (next) o->AddObject("next", next, 7);
    next = o;
  }
  g_globalObject->slots[0].obj = next;
  g_globalObject->slots[0].kind = VALUE_OBJECT;
}

void MakeTables() {
  auto* list = new CDS_List;
  DsList_AllocId(list);
  RValue v;
  RValue_MarkEmpty(&v);
  for (int i = 0; i < kListEntries; ++i) {
    RValue_SetReal(&v, i);
    list->Add(&v);
  }
  g_dsGrids.Add(new CDS_Grid(kGridSide, kGridSide));
  RValue* slot = &g_globalObject->slots[1];
  for (int i = kArrayElements - 1; i >= 0; --i) {
    RValue_SetReal(&v, i);
    Array_SetElement(slot, &v, i);
  }
}

void BM_CollectObjects(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GC_Collect(nullptr));
}

void BM_CollectObjectsAndTables(benchmark::State& state) {
  static const bool made = (MakeTables(), true);
  (void)made;
  for (auto _ : state) benchmark::DoNotOptimize(GC_Collect(nullptr));
}

}  // namespace

BENCHMARK(BM_CollectObjects)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_CollectObjectsAndTables)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int main(int argc, char** argv) {
  App_Wire();
  g_javaScriptMode = true;
  Variable_SetSlotCounts(2, 0);
  MakeObjects();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
