// Memory and time of one event of a JavaScript-mode game that makes 10^6
// short-lived objects of three properties each (each replaces the last in a
// local), against Lua 5.4 making as many three-field tables. Our side: the
// heap at its highest during the event over the heap that stays in use once
// the event is over and collected (the live set); Lua's: the same through
// its allocator. Times are the best of a few runs; the table gives ours over
// Lua's.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "app/wiring.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "mkgame/code_writer.h"
#include "support/bench_game.h"
#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "vm/vm.h"
#include "core/startup_settings.h"
#include "app/game_loading.h"
#include "world/instance_lists.h"
#include "world/run_state.h"

namespace {

// Bytes of the heap in use by our code (the library is linked with malloc,
// calloc, realloc and free wrapped) and the highest it reached.
std::atomic<int64_t> g_heap{0};
std::atomic<int64_t> g_heapPeak{0};

void Note(int64_t delta) {
  const int64_t now = g_heap.fetch_add(delta, std::memory_order_relaxed) + delta;
  int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec * 1e3 + u.ru_utime.tv_usec / 1e3 + u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3;
}

constexpr int kRuns = 3;

CCode* g_entry = nullptr;

bool LoadProgram() {
  // o = {a: i, b: i, c: i} for i below 10^6; the result is o.a.
  const std::vector<mkgame::CodeEntry> codes = {
      {"gml_Bench_objects3",
       "push.d 0\npop.v.d $i$ scope=local\n"
       "loop:\npush.l.v $i$\npush.i 1000000\nset.i.v cmp=lt\nbf done\n"
       "push.l.v $i$\npush.s \"c\"\nconv.s.v\npush.l.v $i$\npush.s \"b\"\nconv.s.v\npush.l.v $i$\npush.s \"a\"\n"
       "conv.s.v\ncall.i @@NewObject@@ argc=6\npop.v.v $o$ scope=local\n"
       "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\ndone:\n"
       "push.l.v $o$\npush.v $a$ scope=-9\nret.v\n"},
  };
  if (!BenchGame_Load(codes, {}, true)) return false;
  g_entry = new CCode(0, 0);
  return true;
}

struct Measure {
  double ms = 1e300;
  double result = -1;
  int64_t peak = 0;  // the most bytes in use during the event
  int64_t live = 0;  // bytes in use once the event is over and collected
};

// The event runs as a step would run it, and the step's collection after it
// is timed with it (Lua's time includes its collector's work too).
void RunOurs(Measure& m) {
  GC_Collect(nullptr);
  g_heapPeak.store(g_heap.load());
  RValue result;
  RValue_MarkEmpty(&result);
  const double start = CpuMs();
  VM_Execute(g_entry, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
  m.result = result.Kind() == VALUE_REAL ? result.real : -1;
  RValue_Free(&result);
  GC_Collect(nullptr);
  m.ms = std::min(m.ms, CpuMs() - start);
  m.peak = std::max(m.peak, g_heapPeak.load());
  m.live = g_heap.load();
}

// Lua's allocator, counting.
struct LuaHeap {
  int64_t now = 0;
  int64_t peak = 0;
};

void* LuaAlloc(void* ud, void* block, size_t oldSize, size_t newSize) {
  auto* h = static_cast<LuaHeap*>(ud);
  const int64_t old = block ? static_cast<int64_t>(oldSize) : 0;
  if (newSize == 0) {
    std::free(block);
    h->now -= old;
    return nullptr;
  }
  void* p = std::realloc(block, newSize);
  if (p) {
    h->now += static_cast<int64_t>(newSize) - old;
    h->peak = std::max(h->peak, h->now);
  }
  return p;
}

void RunLua(Measure& m) {
  LuaHeap heap;
  lua_State* L = lua_newstate(LuaAlloc, &heap);
  luaL_openlibs(L);
  if (luaL_dostring(L,
                    "function run() local o; local i = 0\n"
                    "  while i < 1000000 do o = {a = i, b = i, c = i}; i = i + 1 end\n"
                    "  return o.a end\n") != LUA_OK) {
    std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  lua_gc(L, LUA_GCCOLLECT);
  heap.peak = heap.now;
  lua_getglobal(L, "run");
  const double start = CpuMs();
  if (lua_pcall(L, 0, 1, 0) == LUA_OK) m.result = lua_tonumber(L, -1);
  lua_pop(L, 1);
  lua_gc(L, LUA_GCCOLLECT);
  m.ms = std::min(m.ms, CpuMs() - start);
  m.peak = std::max(m.peak, heap.peak);
  m.live = heap.now;
  lua_close(L);
}

}  // namespace

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void __real_free(void* block);
void* __wrap_malloc(size_t size) {
  void* p = __real_malloc(size);
  if (p) Note(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void* __wrap_calloc(size_t count, size_t size) {
  void* p = __real_calloc(count, size);
  if (p) Note(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void* __wrap_realloc(void* block, size_t size) {
  const int64_t old = block ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
  void* p = __real_realloc(block, size);
  if (p) Note(static_cast<int64_t>(malloc_usable_size(p)) - old);
  else if (size == 0) Note(-old);
  return p;
}
void __wrap_free(void* block) {
  if (block) Note(-static_cast<int64_t>(malloc_usable_size(block)));
  __real_free(block);
}
}

int main() {
  App_Wire();
  if (!LoadProgram()) {
    std::fprintf(stderr, "the benchmark program did not load\n");
    return 1;
  }
  Measure ours, lua;
  for (int run = 0; run < kRuns; ++run) {
    RunOurs(ours);
    RunLua(lua);
  }
  if (ours.result != lua.result) {
    std::fprintf(stderr, "the result %g differs from Lua's %g\n", ours.result, lua.result);
    return 1;
  }
  const double mb = 1024.0 * 1024.0;
  std::printf("10^6 three-property objects in one event (best of %d runs)\n", kRuns);
  std::printf("%-10s %12s %14s %14s %12s\n", "", "cpu (ms)", "peak (MB)", "live (MB)", "peak/live");
  std::printf("%-10s %12.1f %14.2f %14.2f %12.2f\n", "ours", ours.ms, ours.peak / mb, ours.live / mb,
              static_cast<double>(ours.peak) / static_cast<double>(ours.live));
  std::printf("%-10s %12.1f %14.2f %14.2f %12.2f\n", "lua", lua.ms, lua.peak / mb, lua.live / mb,
              static_cast<double>(lua.peak) / static_cast<double>(lua.live));
  std::printf("ours/lua time %.2f\n", ours.ms / lua.ms);
  return 0;
}
