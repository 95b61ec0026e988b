// The same small programs on our bytecode machine and on Lua 5.4 (embedded),
// in one run: recursive calls, a counting loop, string building, array fill
// and read, and a script call in a loop. Both sides are written the way each
// language's compiler would lay the program out (while loops and locals on
// both sides), their results are checked to agree, and the table at the end
// gives Lua's time over ours (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <cstdio>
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
#include "world/run_state.h"

namespace {

struct Program {
  const char* name;
  // Code entry 0 is the program; the others are the scripts it calls, one
  // script each, named after the entry without its "gml_Script_" prefix.
  std::vector<mkgame::CodeEntry> ours;
  // Defines run(), which returns the program's result.
  const char* lua;
};

const Program kPrograms[] = {
    {"fib25",
     {{"main", "push.d 25\nconv.d.v\ncall.i fib argc=1\nret.v\n"},
      {"gml_Script_fib",
       "push.v $argument0$\npush.i 2\nset.i.v cmp=lt\nbf recurse\npush.v $argument0$\nret.v\n"
       "recurse:\npush.v $argument0$\npush.i 1\nsub.i.v\ncall.i fib argc=1\n"
       "push.v $argument0$\npush.i 2\nsub.i.v\ncall.i fib argc=1\nadd.v.v\nret.v\n",
       1}},
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "function run() return fib(25) end\n"},

    {"sum_1e7",
     {{"main",
       "push.d 0\npop.v.d $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n"
       "loop:\npush.l.v $i$\npush.i 10000000\nset.i.v cmp=lt\nbf done\n"
       "push.l.v $sum$\npush.l.v $i$\nadd.v.v\npop.v.v $sum$ scope=local\n"
       "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\n"
       "done:\npush.l.v $sum$\nret.v\n"}},
     "function run() local sum, i = 0, 0\n"
     "  while i < 10000000 do sum = sum + i; i = i + 1 end\n"
     "  return sum end\n"},

    {"string_build",
     {{"main",
       "push.s \"\"\npop.v.s $s$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n"
       "loop:\npush.l.v $i$\npush.i 20000\nset.i.v cmp=lt\nbf done\n"
       "push.l.v $s$\npush.l.v $i$\ncall.i string argc=1\nadd.v.v\npop.v.v $s$ scope=local\n"
       "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\n"
       "done:\npush.l.v $s$\ncall.i string_length argc=1\nret.v\n"}},
     "function run() local s, i = '', 0\n"
     "  while i < 20000 do s = s .. tostring(i); i = i + 1 end\n"
     "  return #s end\n"},

    {"array_fill_read",
     {{"main",
       "push.d 0\npop.v.d $i$ scope=local\n"
       "fill:\npush.l.v $i$\npush.i 1000000\nset.i.v cmp=lt\nbf read\n"
       "push.l.v $i$\npush.l.v $i$\nconv.v.i\npop.v.v $a$ scope=local array\n"
       "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb fill\n"
       "read:\npush.d 0\npop.v.d $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n"
       "next:\npush.l.v $i$\npush.i 1000000\nset.i.v cmp=lt\nbf done\n"
       "push.l.v $sum$\npush.l.v $i$\nconv.v.i\npush.v $a$ scope=local array\nadd.v.v\n"
       "pop.v.v $sum$ scope=local\n"
       "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb next\n"
       "done:\npush.l.v $sum$\nret.v\n"}},
     "function run() local a, i = {}, 0\n"
     "  while i < 1000000 do a[i] = i; i = i + 1 end\n"
     "  local sum = 0; i = 0\n"
     "  while i < 1000000 do sum = sum + a[i]; i = i + 1 end\n"
     "  return sum end\n"},

    {"script_call_1e6",
     {{"main",
       "push.d 0\npop.v.d $sum$ scope=local\npush.d 0\npop.v.d $i$ scope=local\n"
       "loop:\npush.l.v $i$\npush.i 1000000\nset.i.v cmp=lt\nbf done\n"
       "push.l.v $i$\npush.l.v $sum$\ncall.i add argc=2\npop.v.v $sum$ scope=local\n"
       "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\n"
       "done:\npush.l.v $sum$\nret.v\n"},
      {"gml_Script_add", "push.v $argument0$\npush.v $argument1$\nadd.v.v\nret.v\n", 2}},
     "local function add(a, b) return a + b end\n"
     "function run() local sum, i = 0, 0\n"
     "  while i < 1000000 do sum = add(sum, i); i = i + 1 end\n"
     "  return sum end\n"},
};

// Builds a container of every program's code and scripts and loads it the way
// the runner does; the entry code of each program by name.
std::map<std::string, CCode*> g_entries;

bool LoadPrograms() {
  std::vector<mkgame::CodeEntry> codes;
  std::vector<mkgame::ScriptEntry> scripts;
  std::vector<std::pair<std::string, size_t>> mains;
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
  if (!BenchGame_Load(codes, scripts, false)) return false;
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
    std::printf("\nbest of %d runs each\n%-18s %12s %12s %12s\n", kRepetitions, "program", "ours (ms cpu)",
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
  if (!LoadPrograms()) {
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
