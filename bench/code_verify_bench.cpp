// What the check of the code costs when a game loads: a game of 20,000 code
// records (the shapes that compiled game code is made of: event code with
// stores, loops, with-blocks, switches, calls and their scripts) is loaded
// the way the runner loads a game, and its records are checked on their own;
// the table gives the check's time per megabyte of bytecode beside the time
// of the container's whole load (which includes the check).
//
//   qzrt_bench_code_verify [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "core/memory_manager.h"
#include "mkgame/code_writer.h"
#include "mkgame/game_writer.h"
#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "vm/script.h"
#include "vm/variables.h"
#include "vm/vm.h"
#include "core/startup_settings.h"
#include "app/game_loading.h"
#include "world/object_base.h"
#include "world/run_state.h"
#include "world/world_startup.h"

namespace {

constexpr int kRecords = 20000;

// The shapes, each with the variables of its record (v) and a script (s).
std::string Shape(int k, const std::string& v, const std::string& s) {
  switch (k % 8) {
    case 0:  // a step event: motion and a bounded counter
      return "push.v $x_" + v + "$\npush.v $speed_" + v + "$\nadd.v.v\npop.v.v $x_" + v + "$\n"
             "push.v $count_" + v + "$\npush.d 1\nadd.d.v\npop.v.v $count_" + v + "$\n"
             "push.v $count_" + v + "$\npush.i 60\nset.i.v cmp=ge\nbf keep\npush.d 0\npop.v.d $count_" + v + "$\n"
             "keep:\n";
    case 1:  // a counting loop over an array
      return "push.d 0\npop.v.d $i$ scope=local\nloop:\npush.l.v $i$\npush.i 16\nset.i.v cmp=lt\nbf done\n"
             "push.l.v $i$\npush.l.v $i$\nconv.v.i\npop.v.v $a_" + v + "$ array\n"
             "push.l.v $i$\npush.i 1\nadd.i.v\npop.v.v $i$ scope=local\nb loop\ndone:\n";
    case 2:  // with (all) and an early leave
      return "push.i.e -3\npushenv end\nbody:\npush.v $hp_" + v + "$\npush.d 0\nset.d.v cmp=le\nbf next\n"
             "popenv body leave\nb out\nnext:\npush.v $hp_" + v + "$\npush.d 1\nsub.d.v\npop.v.v $hp_" + v + "$\n"
             "end:\npopenv body\nout:\n";
    case 3:  // a switch over a state
      return "push.v $state_" + v + "$\ndup.v 0\npush.d 1\nset.d.v cmp=eq\nbt one\ndup.v 0\npush.d 2\n"
             "set.d.v cmp=eq\nbt two\nb out\none:\npush.d 2\npop.v.d $state_" + v + "$\nb out\n"
             "two:\npush.d 1\npop.v.d $state_" + v + "$\nb out\nout:\npopz.v\n";
    case 4:  // calls of a script and built-ins, texts
      return "push.v $x_" + v + "$\npush.v $y_" + v + "$\ncall.i " + s + " argc=2\npop.v.v $d_" + v + "$\n"
             "push.s \"score: \"\npush.v $d_" + v + "$\ncall.i string argc=1\nconv.v.s\nadd.s.s\n"
             "pop.v.s $label_" + v + "$\n";
    case 5:  // a repeat loop
      return "push.i.e 8\ndup.i 0\npush.i.e 0\nset.i.i cmp=le\nbt done\nloop:\npush.g.v $total$\npush.e 1\n"
             "add.i.v\npop.v.v $total$ scope=global\npush.i.e 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt loop\ndone:\n"
             "popz.i\n";
    case 6:  // a script: its arguments and a declared local
      return "push.v $argument0$\npush.v $argument1$\nmul.v.v\npop.v.v $t$ scope=local\n"
             "push.l.v $t$\ncall.i sqrt argc=1\nret.v\n";
    default:  // conditions of every width
      return "push.v $a_" + v + "$\npush.l 5\nset.l.v cmp=gt\npush.v $b_" + v + "$\nconv.v.b\nand.b.b\n"
             "bf no\npush.i 1\npush.i 2\nshl.i.i\nconv.i.v\npop.v.v $bits_" + v + "$\nno:\n";
  }
}

struct Game {
  std::vector<uint8_t> bytes;
  size_t bytecode = 0;  // bytes of code of every record
};

const Game& TheGame() {
  static const Game game = [] {
    std::vector<mkgame::CodeEntry> codes;
    std::vector<mkgame::ScriptEntry> scripts;
    for (int i = 0; i < kRecords; ++i) {
      const std::string v = std::to_string(i % 97);
      const std::string s = "scr_" + std::to_string((i / 8) % 50);
      if (i % 8 == 6) {
        codes.push_back({"gml_Script_scr_" + std::to_string(scripts.size()), Shape(i, v, s), 2});
        scripts.push_back({true, "scr_" + std::to_string(scripts.size()), static_cast<uint32_t>(i)});
      } else {
        codes.push_back({"gml_Object_obj_" + std::to_string(i), Shape(i, v, s)});
      }
    }
    mkgame::GameWriter writer;
    mkgame::WriteHeader(writer, mkgame::HeaderFields{});
    mkgame::WriteScripts(writer, scripts);
    mkgame::WriteCode(writer, codes, 15);
    Game g;
    g.bytes = writer.Build();
    return g;
  }();
  return game;
}

// Loads the game as the runner does: the header pass, then the chunks with
// the fix-ups and the check of every record; false when it did not load.
bool Load(const Game& game) {
  GameDataState& g = g_gameData;
  g.bytes = static_cast<uint8_t*>(QZ_ALLOC(game.bytes.size()));
  std::memcpy(g.bytes, game.bytes.data(), game.bytes.size());
  g.size = static_cast<uint32_t>(game.bytes.size());
  return GameData_ReadHeader(g.bytes, g.size) && LoadGameData();
}

void Unload() {
  Script_FreeAll();
  Variable_FreeGlobalObject();
  Variable_FreeFlags();
  QZObjectBase::DrainPool();
  CodeVariable_Shutdown();
  GameData_Free();
  g_gameHeader = GameHeader{};
}

size_t Bytecode() {
  size_t total = 0;
  for (uint32_t i = 0; i < g_gameData.codeCount; ++i) {
    CodeEntryWords entry;
    if (Code_EntryWords(i, &entry) && entry.words) total += static_cast<size_t>(entry.length);
  }
  return total;
}

double g_loadSeconds = 0, g_verifySeconds = 0;
size_t g_bytecode = 0;

void BM_LoadGame(benchmark::State& state) {
  const Game& game = TheGame();
  for (auto _ : state) {
    if (!Load(game)) {
      state.SkipWithError("the game did not load");
      Unload();
      return;
    }
    state.PauseTiming();
    g_bytecode = Bytecode();
    Unload();
    state.ResumeTiming();
  }
}

void BM_CheckCode(benchmark::State& state) {
  const Game& game = TheGame();
  if (!Load(game)) {
    state.SkipWithError("the game did not load");
    Unload();
    return;
  }
  const size_t bytes = Bytecode();
  std::string message;
  for (auto _ : state) {
    if (!CODE_Verify(&message)) {
      state.SkipWithError(message.c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  Unload();
}

// Keeps the best time of each, then prints the check's cost per megabyte.
class CostReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const double seconds = r.GetAdjustedRealTime() / 1e3;  // reported in ms
      double& best = r.run_name.function_name == "load" ? g_loadSeconds : g_verifySeconds;
      if (best == 0.0 || seconds < best) best = seconds;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double mb = static_cast<double>(g_bytecode) / (1024.0 * 1024.0);
    if (mb <= 0.0 || g_verifySeconds <= 0.0) return;
    std::printf("\n%d code records, %.2f MB of bytecode (best runs)\n", kRecords, mb);
    std::printf("check of the code: %8.2f ms   %8.2f ms per MB\n", g_verifySeconds * 1e3, g_verifySeconds * 1e3 / mb);
    std::printf("whole load:        %8.2f ms   (the check %.0f%% of it)\n", g_loadSeconds * 1e3,
                100.0 * g_verifySeconds / g_loadSeconds);
  }
};

}  // namespace

int main(int argc, char** argv) {
  App_Wire();
  g_startupSettings.headless = true;
  g_startupSettings.headlessNoDialogs = true;
  RunState_Init();
  BuiltinVariable_Init();
  VM_Init();
  benchmark::RegisterBenchmark("load", BM_LoadGame)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::RegisterBenchmark("check", BM_CheckCode)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  CostReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
