// Filling a vertex buffer through the handlers of the writers: the checked
// forms (argument checks and element lookup) against the unchecked ones that
// release mode installs.
#include <benchmark/benchmark.h>

#include "core/function_table.h"
#include "core/value.h"
#include "gfx/gfx_startup.h"
#include "gfx/vertex_builder.h"
#include "gfx/vertex_functions.h"

namespace {

// Returns what the function table holds at the time of the call, so the writers must be registered
// before their names are looked up.
TRoutine Handler(const char* name) {
  int id = -1;
  Function_FindBuiltin(name, &id);
  FunctionEntry* entry = nullptr;
  TRoutine handler = nullptr;
  int count = 0;
  Function_GetEntry(id, &entry, &handler, &count);
  return handler;
}

RValue Real(double d) {
  RValue v;
  RValue_MarkEmpty(&v);
  RValue_SetReal(&v, d);
  return v;
}

// 10,000 vertices of position, colour and texture coordinate per iteration.
void Fill(benchmark::State& state, bool checked) {
  // The library may call this function several times while it settles the iteration count, and
  // both benchmarks share one table. Each call therefore starts from an empty table and registers
  // the writers that its own flag selects.
  Function_FreeTable();
  InitVertexBufferFunctions();
  InitVertexFormatFunctions();
  Vertex_RegisterWriters(checked);
  RValue result = Real(0);
  Handler("vertex_format_begin")(&result, nullptr, nullptr, 0, nullptr);
  Handler("vertex_format_add_position")(&result, nullptr, nullptr, 0, nullptr);
  Handler("vertex_format_add_colour")(&result, nullptr, nullptr, 0, nullptr);
  Handler("vertex_format_add_textcoord")(&result, nullptr, nullptr, 0, nullptr);
  Handler("vertex_format_end")(&result, nullptr, nullptr, 0, nullptr);
  // Every handler call here writes to the same result, so the format is copied out before creating
  // the buffer overwrites it.
  const RValue format = result;
  Handler("vertex_create_buffer")(&result, nullptr, nullptr, 0, nullptr);
  const RValue vb = result;
  // Looked up once, ahead of the timed loop, so that searching by name is not measured.
  const TRoutine begin = Handler("vertex_begin"), end = Handler("vertex_end");
  const TRoutine position = Handler("vertex_position"), colour = Handler("vertex_colour"),
                 texcoord = Handler("vertex_texcoord");
  for (auto _ : state) {
    RValue a[2] = {vb, format};
    begin(&result, nullptr, nullptr, 2, a);
    for (int i = 0; i < 10000; ++i) {
      // Vertex i lies at (i, i / 2): for i = 3 that is (3, 1.5). The three writes follow the order
      // in which the format was declared.
      RValue p[3] = {vb, Real(i), Real(i * 0.5)};
      position(&result, nullptr, nullptr, 3, p);
      RValue c[3] = {vb, Real(0xFFFFFF), Real(1)};
      colour(&result, nullptr, nullptr, 3, c);
      RValue t[3] = {vb, Real(0.5), Real(0.25)};
      texcoord(&result, nullptr, nullptr, 3, t);
    }
    RValue e[1] = {vb};
    end(&result, nullptr, nullptr, 1, e);
  }
  // An item is a whole vertex, so one item stands for three writer calls.
  state.SetItemsProcessed(state.iterations() * 10000);
  VertexBuilder_FreeAll();
  VertexFormat_Reset();
  Function_FreeTable();
}

void BM_FillChecked(benchmark::State& state) { Fill(state, true); }
void BM_FillUnchecked(benchmark::State& state) { Fill(state, false); }

BENCHMARK(BM_FillChecked);
BENCHMARK(BM_FillUnchecked);

}  // namespace
