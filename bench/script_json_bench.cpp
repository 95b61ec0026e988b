// JSON.parse and JSON.stringify called from object-mode bytecode (a
// JavaScript-mode game) against json-c alone, in one run: parse of 1 MB of
// nested objects without arrays (ours: the parse and the collection that
// reclaims what it made; json-c: its parse and its release of the tree; the
// table also shows json-c with a walk of every member, which our objects need
// no more than its tree does), and stringify of an object of 20,000 scalar
// members (json-c: printing a json-c object of the same members; the table
// also shows json-c building and printing it). The results are checked to
// agree; the table at the end gives our time over json-c's.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "mkgame/code_writer.h"
#include "support/bench_game.h"
#include "script/js_runtime.h"
#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "vm/vm.h"
#include "core/startup_settings.h"
#include "app/game_loading.h"
#include "world/instance_lists.h"
#include "world/run_state.h"

namespace {

constexpr int kFlatMembers = 20000;
constexpr size_t kNestedBytes = 1 << 20;

// --- the data ---

// A tree of objects: each node has scalar members and three child objects
// until the depth runs out.
void WriteNode(std::string& out, int depth, int& serial) {
  const int n = serial++;
  char scalars[256];
  std::snprintf(scalars, sizeof scalars,
                "{\"id\":%d,\"name\":\"node_%d\",\"value\":%d.25,\"flag\":%s,\"ratio\":%d.5e-3,\"label\":\"item %d of the tree\"",
                n, n, n * 3, n % 2 ? "true" : "false", n % 1000, n);
  out += scalars;
  if (depth > 0) {
    for (int c = 0; c < 3; ++c) {
      out += ",\"child";
      out += static_cast<char>('0' + c);
      out += "\":";
      WriteNode(out, depth - 1, serial);
    }
  }
  out += '}';
}

// Nested objects of at least kNestedBytes: a root holding trees.
std::string NestedText() {
  std::string out = "{";
  int serial = 0;
  for (int t = 0; out.size() < kNestedBytes; ++t) {
    if (t > 0) out += ',';
    out += "\"tree" + std::to_string(t) + "\":";
    WriteNode(out, 6, serial);
  }
  out += '}';
  return out;
}

struct Walked {
  long members = 0;
  double sum = 0;
};

void Walk(json_object* o, Walked& w) {
  json_object_object_foreach(o, key, member) {
    (void)key;
    ++w.members;
    switch (json_object_get_type(member)) {
      case json_type_object: Walk(member, w); break;
      case json_type_double:
      case json_type_int: w.sum += json_object_get_double(member); break;
      case json_type_string: w.sum += static_cast<double>(json_object_get_string_len(member)); break;
      case json_type_boolean: w.sum += json_object_get_boolean(member); break;
      default: break;
    }
  }
}

Walked JsonCParseAndWalk(const std::string& text) {
  json_tokener* tokener = json_tokener_new();
  json_object* parsed = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()));
  Walked w;
  if (parsed) Walk(parsed, w);
  json_object_put(parsed);
  json_tokener_free(tokener);
  return w;
}

// The members of a script object made by JSON.parse, walked the same way.
void WalkScript(QZObjectBase* o, Walked& w) {
  JSPropertyIterator it;
  JS_PropertyIterator_Init(&it, o, 1);
  RValue key, value;
  while (JS_PropertyIterator_Next(&it, &key, &value)) {
    ++w.members;
    if (JS_IsObjectValue(&value)) {
      WalkScript(value.obj, w);
    } else if (value.Kind() == VALUE_REAL) {
      w.sum += value.real;
    } else if (value.Kind() == VALUE_STRING) {
      w.sum += static_cast<double>(std::strlen(JS_Text(&value)));
    }
    RValue_Clear(&key);
    RValue_Clear(&value);
  }
  JS_PropertyIterator_Release(&it);
}

// --- the game ---

std::map<std::string, CCode*> g_entries;

bool LoadPrograms() {
  const std::vector<mkgame::CodeEntry> codes = {
      {"gml_Bench_parse",
       "push.v $text$ scope=-11\npush.v $JSON$ scope=-11\ndup.v 0\npush.v $parse$ scope=-9\ncall.v argc=1\nret.v\n"},
      {"gml_Bench_stringify",
       "push.v $flat$ scope=-11\npush.v $JSON$ scope=-11\ndup.v 0\npush.v $stringify$ scope=-9\ncall.v argc=1\n"
       "ret.v\n"},
  };
  if (!BenchGame_Load(codes, {}, true)) return false;
  g_entries["parse"] = new CCode(0, 0);
  g_entries["stringify"] = new CCode(1, 0);
  return JS_RuntimeActive();
}

void SetGlobal(const char* name, const RValue* value) { JS_Put(g_jsGlobalObject, value, name, false); }

// Runs an entry; the result goes to out (released by the caller).
void RunEntry(const char* name, RValue* out) {
  RValue_MarkEmpty(out);
  VM_Execute(g_entries[name], nullptr, nullptr, out, nullptr, 0, nullptr, 0, nullptr);
}

std::string g_nested;
QZObjectBase* g_flat = nullptr;
json_object* g_flatJson = nullptr;

void MakeFlat() {
  RValue o;
  JS_CreateObject(&o);
  g_flat = o.obj;
  g_flatJson = json_object_new_object();
  for (int i = 0; i < kFlatMembers; ++i) {
    const std::string key = "member" + std::to_string(i);
    RValue v;
    if (i % 2) {
      JS_MakeString(&v, ("text " + std::to_string(i)).c_str());
      json_object_object_add(g_flatJson, key.c_str(), json_object_new_string(JS_Text(&v)));
    } else {
      v.v64 = 0;
      v.real = i * 0.5;
      v.flags = 0;
      v.kind = VALUE_REAL;
      json_object_object_add(g_flatJson, key.c_str(), json_object_new_double(v.real));
    }
    JS_Put(g_flat, &v, key.c_str(), false);
    RValue_Clear(&v);
  }
  RValue flat;
  JS_SetObject(&flat, g_flat);
  SetGlobal("flat", &flat);
}

void BM_OursParse(benchmark::State& state) {
  for (auto _ : state) {
    RValue result;
    RunEntry("parse", &result);
    benchmark::DoNotOptimize(result.obj);
    RValue_Clear(&result);
    // What the run made is collected as the step of a frame would: json-c's
    // side pays for its release.
    GC_Collect(nullptr);
  }
}

void BM_JsonCParse(benchmark::State& state) {
  for (auto _ : state) {
    json_tokener* tokener = json_tokener_new();
    json_object* parsed = json_tokener_parse_ex(tokener, g_nested.c_str(), static_cast<int>(g_nested.size()));
    benchmark::DoNotOptimize(parsed);
    json_object_put(parsed);
    json_tokener_free(tokener);
  }
}

void BM_JsonCParseWalk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(JsonCParseAndWalk(g_nested).members);
}

void BM_OursStringify(benchmark::State& state) {
  for (auto _ : state) {
    RValue result;
    RunEntry("stringify", &result);
    benchmark::DoNotOptimize(result.str);
    RValue_Clear(&result);
  }
}

void BM_JsonCStringify(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(json_object_to_json_string(g_flatJson));
}

void BM_JsonCBuildAndStringify(benchmark::State& state) {
  for (auto _ : state) {
    json_object* o = json_object_new_object();
    JSPropertyIterator it;
    JS_PropertyIterator_Init(&it, g_flat, 1);
    RValue key, value;
    while (JS_PropertyIterator_Next(&it, &key, &value)) {
      json_object_object_add(o, JS_Text(&key), value.Kind() == VALUE_STRING ? json_object_new_string(JS_Text(&value))
                                                                            : json_object_new_double(value.real));
      RValue_Clear(&key);
      RValue_Clear(&value);
    }
    JS_PropertyIterator_Release(&it);
    benchmark::DoNotOptimize(json_object_to_json_string(o));
    json_object_put(o);
  }
}

// Checks once that both sides agree on the data.
bool Agree() {
  RValue parsed;
  RunEntry("parse", &parsed);
  Walked ours;
  if (JS_IsObjectValue(&parsed)) WalkScript(parsed.obj, ours);
  RValue_Clear(&parsed);
  GC_Collect(nullptr);
  const Walked theirs = JsonCParseAndWalk(g_nested);
  // The sums gather fractions in each side's member order: they agree to
  // rounding.
  if (ours.members != theirs.members || std::fabs(ours.sum - theirs.sum) > 1e-9 * std::fabs(theirs.sum)) {
    std::fprintf(stderr, "parse: %ld members (sum %g) against json-c's %ld (sum %g)\n", ours.members, ours.sum,
                 theirs.members, theirs.sum);
    return false;
  }
  RValue written;
  RunEntry("stringify", &written);
  json_object* back = json_tokener_parse(JS_Text(&written));
  const bool same = back && json_object_equal(back, g_flatJson);
  json_object_put(back);
  RValue_Clear(&written);
  if (!same) std::fprintf(stderr, "stringify: the text does not read back as json-c's object\n");
  return same;
}

constexpr int kRepetitions = 3;

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      double& best = times_[r.run_name.function_name];
      const double t = r.GetAdjustedCPUTime();
      if (best == 0.0 || t < best) best = t;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto line = [this](const char* what, const char* ours, const char* theirs) {
      const double a = times_[ours], b = times_[theirs];
      if (a > 0 && b > 0) std::printf("%-34s %12.3f %12.3f %10.2f\n", what, a, b, a / b);
    };
    std::printf("\nbest of %d runs each (%zu bytes of nested objects; %d flat members)\n%-34s %12s %12s %10s\n",
                kRepetitions, g_nested.size(), kFlatMembers, "", "ours (ms)", "json-c (ms)", "ours/json-c");
    line("JSON.parse vs parse", "ours/parse", "json-c/parse");
    line("JSON.parse vs parse + walk", "ours/parse", "json-c/parse_walk");
    line("JSON.stringify vs to_json_string", "ours/stringify", "json-c/stringify");
    line("JSON.stringify vs build + print", "ours/stringify", "json-c/build_stringify");
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  App_Wire();
  if (!LoadPrograms()) {
    std::fprintf(stderr, "the benchmark programs did not load\n");
    return 1;
  }
  g_nested = NestedText();
  RValue text;
  JS_MakeString(&text, g_nested.c_str());
  SetGlobal("text", &text);
  RValue_Clear(&text);
  MakeFlat();
  if (!Agree()) return 1;
  for (int round = 0; round < kRepetitions; ++round) {
    benchmark::RegisterBenchmark("ours/parse", BM_OursParse)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("json-c/parse", BM_JsonCParse)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("json-c/parse_walk", BM_JsonCParseWalk)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ours/stringify", BM_OursStringify)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("json-c/stringify", BM_JsonCStringify)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("json-c/build_stringify", BM_JsonCBuildAndStringify)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
