// Object-mode bytecode (a JavaScript-mode game) on our machine against Lua 5.4
// on tables, in one run: reading and writing a property that lives in a value
// slot, a named property (by a string of the code and by one in a local),
// array elements by index, and making small objects.
// Results are checked to agree; the table at the end gives Lua's time over
// ours (above 1: we are faster).
// --instance-variables=N adds a code entry, never run, that names N more
// instance variables ahead of the programs' own, as a real game's code does:
// every script object then carries what such a game's would.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "app/wiring.h"
#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "core/memory_manager.h"
#include "vm/script.h"
#include "core/value.h"
#include "vm/vm.h"
#include "mkgame/code_writer.h"
#include "support/bench_game.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "world/instance_lists.h"
#include "world/run_state.h"

namespace {

struct Program {
  const char* name;
  std::vector<mkgame::CodeEntry> ours;
  // Defines run(), which returns the program's result.
  const char* lua;
};

#define QZ_COUNTED_LOOP(limit, body)                                                         \
  "push.d 0\npop.v.d $i$ scope=local\n"                                                    \
  "loop:\npush.l.v $i$\npush.i " limit "\nset.i.v cmp=lt\nbf done\n" body               \
  "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\ndone:\n"

const Program kPrograms[] = {
    {"slot_rw_1e7",
     {{"main",
       "push.d 0\nconv.d.v\npush.s \"a\"\nconv.s.v\ncall.i @@NewObject@@ argc=2\npop.v.v $o$ scope=local\n"
       QZ_COUNTED_LOOP("10000000",
                       "push.l.v $o$\npush.v $a$ scope=-9\npush.i 1\nadd.i.v\npush.l.v $o$\npop.v.v $a$ scope=-9\n")
       "push.l.v $o$\npush.v $a$ scope=-9\nret.v\n"}},
     "function run() local o = {a = 0}; local i = 0\n"
     "  while i < 10000000 do o.a = o.a + 1; i = i + 1 end\n"
     "  return o.a end\n"},

    {"named_rw_1e7",
     {{"main",
       "push.d 0\nconv.d.v\npush.s \"k\"\nconv.s.v\ncall.i @@NewObject@@ argc=2\npop.v.v $o$ scope=local\n"
       QZ_COUNTED_LOOP("10000000",
                       "push.s \"k\"\nconv.s.v\npush.l.v $o$\npush.v $element$ scope=-10\npush.i 1\nadd.i.v\n"
                       "push.s \"k\"\nconv.s.v\npush.l.v $o$\npop.v.v $element$ scope=-10\n")
       "push.s \"k\"\nconv.s.v\npush.l.v $o$\npush.v $element$ scope=-10\nret.v\n"}},
     "function run() local o = {k = 0}; local i = 0\n"
     "  while i < 10000000 do o[\"k\"] = o[\"k\"] + 1; i = i + 1 end\n"
     "  return o[\"k\"] end\n"},

    {"keyed_rw_1e7",
     {{"main",
       "push.d 0\nconv.d.v\npush.s \"k\"\nconv.s.v\ncall.i @@NewObject@@ argc=2\npop.v.v $o$ scope=local\n"
       "push.s \"k\"\nconv.s.v\npop.v.v $key$ scope=local\n"
       QZ_COUNTED_LOOP("10000000",
                       "push.l.v $key$\npush.l.v $o$\npush.v $element$ scope=-10\npush.i 1\nadd.i.v\n"
                       "push.l.v $key$\npush.l.v $o$\npop.v.v $element$ scope=-10\n")
       "push.l.v $key$\npush.l.v $o$\npush.v $element$ scope=-10\nret.v\n"}},
     "function run() local o = {k = 0}; local key = \"k\"; local i = 0\n"
     "  while i < 10000000 do o[key] = o[key] + 1; i = i + 1 end\n"
     "  return o[key] end\n"},

    {"array_rw_1e7",
     {{"main",
       "call.i @@NewArray@@ argc=0\npop.v.v $a$ scope=local\n"
       QZ_COUNTED_LOOP("10000000", "push.l.v $i$\npush.l.v $i$\npush.l.v $a$\npop.v.v $element$ scope=-10\n")
       "push.d 0\npop.v.d $sum$ scope=local\npush.d 0\npop.v.d $j$ scope=local\n"
       "loop2:\npush.l.v $j$\npush.i 10000000\nset.i.v cmp=lt\nbf done2\n"
       "push.l.v $sum$\npush.l.v $j$\npush.l.v $a$\npush.v $element$ scope=-10\nadd.v.v\npop.v.v $sum$ scope=local\n"
       "push.l.v $j$\npush.i 1\nadd.i.v\npop.v.v $j$ scope=local\nb loop2\ndone2:\n"
       "push.l.v $sum$\nret.v\n"}},
     "function run() local a = {}; local i = 0\n"
     "  while i < 10000000 do a[i + 1] = i; i = i + 1 end\n"
     "  local sum, j = 0, 0\n"
     "  while j < 10000000 do sum = sum + a[j + 1]; j = j + 1 end\n"
     "  return sum end\n"},

    {"objects_1e6",
     {{"main",
       QZ_COUNTED_LOOP("1000000",
                       "push.l.v $i$\npush.s \"a\"\nconv.s.v\ncall.i @@NewObject@@ argc=2\npop.v.v $o$ scope=local\n")
       "push.l.v $o$\npush.v $a$ scope=-9\nret.v\n"}},
     "function run() local o; local i = 0\n"
     "  while i < 1000000 do o = {a = i}; i = i + 1 end\n"
     "  return o.a end\n"},
};

// Builds a container of every program's code and scripts and loads it the way
// the runner does; the entry code of each program by name.
std::map<std::string, CCode*> g_entries;

bool LoadPrograms(int extraVariables) {
  std::vector<mkgame::CodeEntry> codes;
  std::vector<mkgame::ScriptEntry> scripts;
  std::vector<std::pair<std::string, size_t>> mains;
  if (extraVariables > 0) {
    std::string names;
    for (int i = 0; i < extraVariables; ++i) names += "push.l.v $o$\npush.v $filler" + std::to_string(i) + "$ scope=-9\npopz.v\n";
    codes.push_back({"gml_Bench_names", names + "push.i 0\nconv.i.v\nret.v\n"});
  }
  for (const Program& p : kPrograms) {
    for (const mkgame::CodeEntry& e : p.ours) {
      mkgame::CodeEntry entry = e;
      if (entry.name == "main") {
        entry.name = std::string("gml_Bench_") + p.name;
        mains.emplace_back(p.name, codes.size());
      } else {
        scripts.push_back({true, entry.name.substr(std::strlen("gml_Script_")), static_cast<uint32_t>(codes.size())});
      }
      codes.push_back(entry);
    }
  }
  if (!BenchGame_Load(codes, scripts, true)) return false;
  for (const auto& [name, index] : mains) g_entries[name] = new CCode(static_cast<int>(index), 0);
  return true;
}

const Program* Find(const std::string& name) {
  for (const Program& p : kPrograms) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

// The value of a result as a number, for the check that both sides agree.
double NumberOf(const RValue& v) {
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return v.real;
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return static_cast<double>(v.v64);
    default: return -1.0;
  }
}

double RunOurs(CCode* code) {
  RValue result;
  RValue_MarkEmpty(&result);
  VM_Execute(code, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
  const double n = NumberOf(result);
  RValue_Free(&result);
  // What the run made is collected as the step of a frame would.
  GC_Collect(nullptr);
  return n;
}

struct LuaProgram {
  lua_State* state = nullptr;
  explicit LuaProgram(const char* source) {
    state = luaL_newstate();
    luaL_openlibs(state);
    if (luaL_dostring(state, source) != LUA_OK) {
      std::fprintf(stderr, "lua: %s\n", lua_tostring(state, -1));
      lua_close(state);
      state = nullptr;
    }
  }
  ~LuaProgram() {
    if (state) lua_close(state);
  }
  double Run() {
    lua_getglobal(state, "run");
    if (lua_pcall(state, 0, 1, 0) != LUA_OK) {
      std::fprintf(stderr, "lua: %s\n", lua_tostring(state, -1));
      lua_pop(state, 1);
      return -1.0;
    }
    const double n = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return n;
  }
};

void BM_Ours(benchmark::State& state, const char* name) {
  CCode* code = g_entries.count(name) ? g_entries[name] : nullptr;
  LuaProgram lua(Find(name)->lua);
  if (!code || !lua.state) {
    state.SkipWithError("the program did not load");
    return;
  }
  const double expected = lua.Run();
  if (RunOurs(code) != expected) {
    state.SkipWithError("the result differs from Lua's");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(RunOurs(code));
}

void BM_Lua(benchmark::State& state, const char* name) {
  LuaProgram lua(Find(name)->lua);
  if (!lua.state) {
    state.SkipWithError("the program did not load");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(lua.Run());
}

// Rounds of runs; the table takes the best run of each benchmark.
constexpr int kRepetitions = 3;

// Keeps each run's time per iteration, then prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.run_name.function_name;  // "ours/fib25"
      const size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      // The best of the rounds: the others ran while the machine was busier.
      double& best = times_[name.substr(slash + 1)][name.substr(0, slash)];
      const double t = r.GetAdjustedCPUTime();
      if (best == 0.0 || t < best) best = t;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nbest of %d runs each (object-mode bytecode against Lua tables)\n%-18s %12s %12s %12s\n", kRepetitions, "program", "ours (ms cpu)",
                "lua (ms cpu)", "lua / ours");
    for (const Program& p : kPrograms) {
      auto& t = times_[p.name];
      if (!t.count("ours") || !t.count("lua")) continue;
      std::printf("%-18s %12.2f %12.2f %12.2f\n", p.name, t["ours"], t["lua"], t["lua"] / t["ours"]);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  App_Wire();
  int extraVariables = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--instance-variables=", 21) == 0) {
      extraVariables = std::atoi(argv[i] + 21);
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  if (!LoadPrograms(extraVariables)) {
    std::fprintf(stderr, "the benchmark programs did not load\n");
    return 1;
  }
  // The two sides take turns, so that both see the machine about as busy.
  for (int round = 0; round < kRepetitions; ++round) {
    for (const Program& p : kPrograms) {
      benchmark::RegisterBenchmark((std::string("ours/") + p.name).c_str(), BM_Ours, p.name)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((std::string("lua/") + p.name).c_str(), BM_Lua, p.name)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
