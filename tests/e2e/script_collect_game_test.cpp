// Collection while an event runs, in JavaScript-mode games on the runner.
// Each program is played twice: as it is, and with QZ_GC_STRESS=1, which
// makes the running code collect at every safe point (each call of a
// built-in or of a function value). An object that only the running code
// holds (on the value stack, in a frame's locals or arguments, in a native
// function's half-built result, in a for-in iterator or a with record) and
// that the collector failed to find would be freed under stress: its
// properties read back as undefined, or the run fails. Both plays must show
// the expected lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/js_game.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace jsgame;

// {v: value}, the value pushed by the text.
std::string HolderOf(const std::string& value) { return value + Text("v") + Call("@@NewObject@@", 2); }
std::string Holder(const std::string& real) { return HolderOf(Real(real)); }
std::string Discard(const std::string& value) { return value + "popz.v\n"; }
// Garbage: three objects made and dropped (each a safe point under stress).
std::string Churn() { return Discard(Holder("-1")) + Discard(Holder("-2")) + Discard(Holder("-3")); }
// The function value of the script of code entry n (script n - 1).
std::string FunctionRef(int code) {
  return "push.i " + std::to_string(100000 + code - 1) + "\nconv.i.v\n" + Call("@@script_ref@@", 1);
}
// Argument n of a function value's call.
std::string Argument(int n) { return "push.v " + std::to_string(n) + " scope=-13\n"; }

struct Case {
  const char* name;
  std::string creation;
  std::vector<Code> scripts;  // code entries 1, 2, ... (script n names entry n)
  std::vector<std::string> expected;
  bool anyOrder = false;  // the lines compared as a set
};

void PlayBothWays(const Case& c) {
  JsGame game;
  game.code = {{"gml_RoomCC_rm_0_Create", c.creation}};
  game.code.insert(game.code.end(), c.scripts.begin(), c.scripts.end());
  std::string scripts;
  for (size_t i = 0; i < c.scripts.size(); ++i) {
    std::string name = c.scripts[i].name;
    name = name.substr(name.find("scr_"));
    scripts += std::string(scripts.empty() ? "" : ", ") + R"({"name": ")" + name + R"(", "code": )" +
               std::to_string(i + 1) + "}";
  }
  game.scripts = "[" + scripts + "]";
  for (const bool stress : {false, true}) {
    const Played p = Play(game, {}, {stress ? "QZ_GC_STRESS=1" : "QZ_GC_STRESS=0"});
    EXPECT_EQ(p.result.exitCode, 0) << c.name << (stress ? " (stress)\n" : "\n") << p.result.out << p.result.err;
    std::vector<std::string> lines = Lines(p.output);
    std::vector<std::string> expected = c.expected;
    if (c.anyOrder) {
      std::sort(lines.begin(), lines.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(lines, expected) << c.name << (stress ? " (stress)" : "");
  }
}

TEST(ScriptCollectGame, ObjectsOnlyTheValueStackHoldsLiveThroughCollections) {
  // [{v: 1}, {v: 2}, {v: {v: 3}}]: each element waits on the value stack
  // while the next is made.
  std::string a = ArrayOf({Holder("1"), Holder("2"), HolderOf(Holder("3"))}) + SetLocal("arr");
  a += Churn();
  a += Show(Property(Element(Local("arr"), Real("0")), "v"));
  a += Show(Property(Element(Local("arr"), Real("1")), "v"));
  a += Show(Property(Property(Element(Local("arr"), Real("2")), "v"), "v"));
  // An operand of an addition waits while its other side calls.
  a += Show(Property(Holder("4"), "v") + Property(Holder("5"), "v") + "add.v.v mode=1\n");
  PlayBothWays({"stack", a, {}, {"1", "2", "3", "9"}});
}

TEST(ScriptCollectGame, LocalsAndArgumentsOfEveryOpenCallLiveThroughCollections) {
  // scr_outer(arg) { scr_inner(); var n = arg.v; var l = {v: 5}; scr_inner(); return n + l.v; }
  // scr_inner() churns; the argument is made by the caller and held nowhere
  // else. (A named local is not written before the argument is read: the
  // assembler gives the first named local the argument's slot.)
  const std::string outer = Discard(Call("scr_inner", 0)) + Property(Argument(0), "v") + Holder("5") + SetLocal("l") +
                            Discard(Call("scr_inner", 0)) + Property(Local("l"), "v") + "add.v.v mode=1\nret.v\n";
  const std::string inner = Churn() + Churn() + "exit.i\n";
  const std::string a = Show(Holder("4") + Call("@@GlobalScope@@", 0) + FunctionRef(1) + "call.v argc=1\n");
  PlayBothWays({"frames", a, {{"gml_Script_scr_outer", outer, 1}, {"gml_Script_scr_inner", inner}}, {"9"}});
}

TEST(ScriptCollectGame, HalfBuiltResultsOfArrayFunctionsLiveThroughTheirCallbacks) {
  // [1, 2, 3].map(x => (churn, {v: x})): the new array is held only by map
  // while the callbacks run; reduce's sum is a new object each time, held
  // only by reduce.
  std::string a = Method(ArrayOf({Real("1"), Real("2"), Real("3")}), "map", {FunctionRef(1)}) + SetLocal("m");
  for (const char* i : {"0", "1", "2"}) a += Show(Property(Element(Local("m"), Real(i)), "v"));
  a += Show(Property(Method(ArrayOf({Real("1"), Real("2"), Real("3")}), "reduce", {FunctionRef(2), Holder("10")}), "v"));
  a += Show(Property(Method(ArrayOf({Holder("6"), Holder("7")}), "filter", {FunctionRef(3)}), "length"));
  const std::vector<Code> scripts = {
      {"gml_Script_scr_wrap", Churn() + HolderOf(Argument(0)) + "ret.v\n", 1},
      // (s, x) => {v: s.v + x}
      {"gml_Script_scr_sum", Churn() + HolderOf(Property(Argument(0), "v") + Argument(1) + "add.v.v mode=1\n") + "ret.v\n", 2},
      // x => (churn, x.v >= 7)
      {"gml_Script_scr_keep", Churn() + Property(Argument(0), "v") + Real("7") + "set.v.v cmp=10\nconv.b.i\nconv.i.v\nret.v\n", 1},
  };
  PlayBothWays({"array functions", a, scripts, {"1", "2", "3", "16", "1"}});
}

TEST(ScriptCollectGame, ASortsElementsLiveWhenItsCompareFunctionEmptiesTheArray) {
  // The compare function empties the array, churns and adds up the v of both
  // sides: the elements are by then held only by the sort's own copy.
  std::string a = Real("0") + SetGlobal("seen") + Text("ok") + SetGlobal("bad");
  a += ArrayOf({Holder("3"), Holder("1"), Holder("2")}) + SetGlobal("arr");
  a += Discard(Method(Global("arr"), "sort", {FunctionRef(1)}));
  // Every comparison saw two of 1, 2, 3: a sum of whole numbers from 3 to 5 each.
  a += Show(Global("seen") + Real("1") + "set.v.v cmp=10\nconv.b.i\nconv.i.v\n");
  a += Show(Global("bad"));
  const std::string compare = SetProperty(Global("arr"), "length", Real("0")) + Churn() +
                              Property(Argument(0), "v") + Property(Argument(1), "v") + "add.v.v mode=1\n" +
                              SetGlobal("s") + Global("seen") + Global("s") + "add.v.v mode=1\n" + SetGlobal("seen") +
                              // if (!(s >= 3 && s < 6)) bad = "bad"
                              Global("s") + Real("3") + "set.v.v cmp=10\nbf wrong\n" +
                              Global("s") + Real("6") + "set.v.v cmp=7\nbt fine\nwrong:\n" + Text("bad") +
                              SetGlobal("bad") + "fine:\n" + Property(Argument(0), "v") + Property(Argument(1), "v") +
                              "sub.v.v mode=1\nret.v\n";
  PlayBothWays({"sort", a, {{"gml_Script_scr_cmp", compare, 2}}, {"1", "ok"}});
}

TEST(ScriptCollectGame, ForInAndWithKeepTheObjectTheyWalk) {
  // for (k in {a: 1, b: 2, c: 3}) { churn; show(k) }: only the iterator holds
  // the object.
  std::string a = Real("3") + Text("c") + Real("2") + Text("b") + Real("1") + Text("a") + Call("@@NewObject@@", 6) +
                  Call("@@ForInIterator@@", 1);
  a += "loop:\ndup.v 0\n" + Call("@@ForInIteratorGetNext@@", 1) + "dup.v 0\n" + Call("@@typeof@@", 1) +
       Text("undefined") + "set.v.v cmp=14\nbt done\n" + SetLocal("k") + Churn() + Show(Local("k")) +
       "b loop\ndone:\npopz.v\n" + Call("@@ForInIteratorDelete@@", 1) + "popz.v\n";
  // with ({v: 8}) { churn; show(v) }: only the with record holds it.
  a += Holder("8") + "pushenv wend object\nwbody:\n" + Churn() + Show("push.v $v$ scope=-1\n") + "wend:\npopenv wbody\n";
  PlayBothWays({"for-in and with", a, {}, {"a", "b", "c", "8"}, true});
}

TEST(ScriptCollectGame, AnObjectUnderConstructionAndAThrownObjectLive) {
  // new scr_ctor(): this churns, then takes x = {v: 2}: the new object is held
  // by the construction only.
  std::string a = Show(Property(Property(New(FunctionRef(1), {}), "x"), "v"));
  // throw {v: 7}; the catch churns before it reads e.v.
  a += TryCatch("t", Throw(Holder("7")), Churn() + Show(Property(Local("e"), "v")));
  const std::string ctor = Churn() + SetProperty(Call("@@This@@", 0), "x", Holder("2")) + Churn() + "exit.i\n";
  PlayBothWays({"construction and throw", a, {{"gml_Script_scr_ctor", ctor}}, {"2", "7"}});
}

// A loop that makes 2 * 10^6 short-lived objects in one event ends within an
// address space a fraction of what they would take if nothing were collected
// before the event ends.
#ifndef QZ_SANITIZED
TEST(ScriptCollectGame, ALongEventReusesTheMemoryOfItsShortLivedObjects) {
  const std::string a = Real("0") + SetLocal("i") + "loop:\n" + Local("i") + Real("2000000") + "set.v.v cmp=7\nbf done\n" +
                        HolderOf(Local("i")) + SetLocal("o") + Local("i") + Real("1") + "add.v.v mode=1\n" +
                        SetLocal("i") + "b loop\ndone:\n" + Show(Property(Local("o"), "v"));
  JsGame game;
  game.code = {{"gml_RoomCC_rm_0_Create", a}};
  RunFolder run;
  WriteFileBytes(run / "recipe.json", game.Recipe());
  ASSERT_EQ(run.Run(QZ_MKGAME_PATH, {.args = {"recipe.json", "game.win"}}).exitCode, 0);
  const RunResult r = run.Run(QZ_RUNNER_PATH, {.args = {"-game", "game.win", "-headless", "-output", "o.txt"},
                                               .timeout = std::chrono::milliseconds(120000),
                                               .addressSpaceLimit = 1L << 30});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Lines(ReadFileText(run / "o.txt")), std::vector<std::string>{"1999999"});
}
#endif

}  // namespace

}  // namespace QZ_UNITY_ID
