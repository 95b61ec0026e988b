// JavaScript-mode games (header flags bit 0x8000) whose bytecode runs in the
// machine's object mode on the runner; results come back through
// show_debug_message in the -output log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/js_game.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace jsgame;

TEST(ScriptObjectGame, NumbersConvertToTextAndBackByTheObjectModesRules) {
  JsGame game;
  std::string asm_;
  for (const char* x : {"1e21", "1e-6", "1.5e-7", "123e20", "-0.0", "0.1", "9007199254740992"}) asm_ += Show(Real(x));
  // Unary plus of texts, then ToInt32 (| 0) and ToUint32 (>>> 0).
  for (const char* s : {" 12 ", "0x1F", "0xFFFFFFFF", "12px", ""}) asm_ += Show(Text(s) + "neg.v mode=2\n");
  asm_ += Show(Real("2147483648") + Real("0") + "or.v.v mode=1\n");
  asm_ += Show(Real("-1") + Real("0") + "shr.v.v mode=1 unsigned\n");
  asm_ += Show(Real("4294967301") + Real("0") + "or.v.v mode=1\n");
  game.code = {{"gml_RoomCC_rm_0_Create", asm_}};
  const Played p = Play(game);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"1e+21", "0.000001", "1.5e-7", "12300000000000000000000", "0", "0.1",
                                             "9007199254740992", "12", "31", "-1", "NaN", "0",
                                             "-2147483648", "4294967295", "5"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptObjectGame, EqualityAndComparisonFollowTheObjectModesRules) {
  JsGame game;
  std::string asm_;
  asm_ += ShowCompare(Text("1"), Real("1"), 12);        // "1" == 1
  asm_ += ShowCompare(Text("1"), Real("1"), 14);        // "1" === 1
  asm_ += ShowCompare(Real("NaN"), Real("NaN"), 14);    // NaN === NaN
  asm_ += ShowCompare(Real("NaN"), Real("NaN"), 13);    // NaN != NaN
  asm_ += ShowCompare(Text("a"), Text("ab"), 7);        // "a" < "ab"
  asm_ += ShowCompare(Text("b"), Text("a"), 7);         // "b" < "a"
  asm_ += ShowCompare(Real("1"), Real("NaN"), 7);       // 1 < NaN: undefined, so false
  asm_ += ShowCompare(Real("1"), Real("NaN"), 10);      // 1 >= NaN: false too
  asm_ += ShowCompare(Undefined(), Real("0"), 12);      // undefined == 0
  asm_ += ShowCompare(Undefined(), Undefined(), 12);    // undefined == undefined
  asm_ += Show(Text("6") + Text("2") + "sub.v.v mode=1\n");
  asm_ += Show(Text("a") + Real("1") + "add.v.v mode=1\n");
  asm_ += Show(Real("-5") + Real("3") + "mod.v.v mode=1\n");
  asm_ += Show(Real("5") + Real("0") + "mod.v.v mode=1\n");
  asm_ += Show(Text("") + "not.v mode=1\nconv.b.i\nconv.i.v\n");
  asm_ += Show(Text("7") + "not.v mode=2\n");
  game.code = {{"gml_RoomCC_rm_0_Create", asm_}};
  const Played p = Play(game);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"1", "0", "0", "1", "1", "0", "0", "0",
                                             "0", "1", "4", "a1", "-2", "NaN", "1", "-8"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptObjectGame, TypeofNamesFunctionsObjectsAndPrimitives) {
  JsGame game;
  std::string asm_;
  asm_ += Show("push.i 100000\nconv.i.v\n" + Call("@@script_ref@@", 1) + Call("@@typeof@@", 1));
  asm_ += Show(Call("@@NewObject@@", 0) + Call("@@typeof@@", 1));
  asm_ += Show(Real("1") + Call("@@typeof@@", 1));
  asm_ += Show(Text("x") + Call("@@typeof@@", 1));
  asm_ += Show(Undefined() + Call("@@typeof@@", 1));
  game.code = {{"gml_RoomCC_rm_0_Create", asm_}, {"gml_Script_scr_f", "exit.i\n"}};
  game.scripts = R"([{"name": "scr_f", "code": 1}])";
  const Played p = Play(game);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"function", "object", "number", "string", "undefined"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptObjectGame, AThrowIsCaughtInTheSameCodeAndInTheCallersCatch) {
  JsGame game;
  std::string asm_;
  asm_ += TryCatch("a", Throw(Real("5")) + Show(Text("not reached")), Show(Text("caught ") + "add.v.v mode=1\n" + Local("e")));
  // The callee throws; the caller's catch takes it.
  asm_ += TryCatch("b", Call("scr_thrower", 0) + "popz.v\n" + Show(Text("not reached either")),
                   Show(Text("from callee ") + "add.v.v mode=1\n" + Local("e")));
  // The runtime's own TypeError carries its name and message.
  asm_ += TryCatch("c", Real("5") + Call("@@new@@", 1) + "popz.v\n",
                   Show(Property(Local("e"), "name")) + Show(Property(Local("e"), "message")));
  asm_ += Show(Text("after"));
  game.code = {{"gml_RoomCC_rm_0_Create", asm_}, {"gml_Script_scr_thrower", Throw(Real("7")) + "exit.i\n"}};
  game.scripts = R"([{"name": "scr_thrower", "code": 1}])";
  const Played p = Play(game);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"caught 5", "from callee 7", "TypeError",
                                             "Trying to construct something which isn't an object", "after"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptObjectGame, AFinallyBlockRunsAndPassesTheExceptionOutward) {
  JsGame game;
  const std::string inner = "push.i finally_x\nconv.i.v\npush.i -1\nconv.i.v\n" + Call("@@try_hook@@", 2) +
                            "popz.v\n" + Throw(Real("9")) + Call("@@try_unhook@@", 0) +
                            "popz.v\nfinally_x:\npopz.v\n" + Show(Text("finally")) + Call("@@finish_finally@@", 0) +
                            "popz.v\n" + Show(Text("not reached"));
  game.code = {{"gml_RoomCC_rm_0_Create",
                TryCatch("o", inner, Show(Text("outer caught ") + "add.v.v mode=1\n" + Local("e")))}};
  const Played p = Play(game);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"finally", "outer caught 9"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptObjectGame, AThrowThatNothingCatchesEndsTheGameWithItsText) {
  JsGame game;
  game.code = {{"gml_RoomCC_rm_0_Create", Show(Text("before")) + Throw(Real("5")) + Show(Text("after"))}};
  const Played p = Play(game);
  EXPECT_NE(p.result.exitCode, 0);
  EXPECT_NE(p.output.find("Unable to find a handler for exception 5"), std::string::npos) << p.output;
  EXPECT_EQ(p.output.find("after"), std::string::npos) << p.output;
}

TEST(ScriptObjectGame, ArraysGrowByIndexAndRefuseAGiganticLength) {
  JsGame game;
  std::string asm_;
  asm_ += Call("@@NewArray@@", 0) + SetLocal("a");
  asm_ += SetElement(Local("a"), Real("10"), Real("1"));
  asm_ += Show(Property(Local("a"), "length"));
  asm_ += Show(Element(Local("a"), Real("10")));
  asm_ += Show(Element(Local("a"), Real("10.5")) + Call("@@typeof@@", 1));
  asm_ += TryCatch("big", SetElement(Local("a"), Real("1e9"), Real("0")),
                   Show(Property(Local("e"), "name")) + Show(Property(Local("e"), "message")));
  asm_ += Show(Property(Local("a"), "length"));
  // An array literal of three values.
  asm_ += Real("3") + Real("2") + Real("1") + Call("@@NewArray@@", 3) + SetLocal("b");
  asm_ += Show(Element(Local("b"), Real("2")));
  asm_ += Show(Property(Local("b"), "length"));
  game.code = {{"gml_RoomCC_rm_0_Create", asm_}};
  const Played p = Play(game);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"11", "1", "undefined", "RangeError", "Invalid array length", "11",
                                             "3", "3"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptObjectGame, ObjectLiteralsPropertiesAndForInOverPrototypes) {
  JsGame game;
  std::string asm_;
  // {a: 1, a: 2}.a
  asm_ += Real("2") + Text("a") + Real("1") + Text("a") + Call("@@NewObject@@", 4) + SetLocal("o");
  asm_ += Show(Property(Local("o"), "a"));
  // A constructor whose prototype has x = 1 makes objects with their own x = 2.
  asm_ += "push.i 100001\nconv.i.v\n" + Call("@@script_ref@@", 1) + SetLocal("f");
  asm_ += SetProperty(Property(Local("f"), "prototype"), "x", Real("1"));
  asm_ += SetProperty(Property(Local("f"), "prototype"), "y", Real("3"));
  asm_ += Local("f") + Call("@@new@@", 1) + SetLocal("made");
  asm_ += Show(Property(Local("made"), "x"));
  asm_ += Show(Property(Local("made"), "y"));
  // for (k in made) show(k): x once (shadowed with another value), then y.
  asm_ += Local("made") + Call("@@ForInIterator@@", 1);
  asm_ += "loop:\ndup.v 0\n" + Call("@@ForInIteratorGetNext@@", 1) + "dup.v 0\n" + Call("@@typeof@@", 1) +
          Text("undefined") + "set.v.v cmp=14\nbt done\n" + SetLocal("k") + Show(Text("key ") + Local("k") + "add.v.v mode=1\n") +
          "b loop\ndone:\npopz.v\n" + Call("@@ForInIteratorDelete@@", 1) + "popz.v\n";
  // A property can be deleted; a with-block over an object makes it self.
  asm_ += Local("o") + "pop.v $a$ scope=-9\n";
  asm_ += "popz.v\n";
  asm_ += Show(Property(Local("o"), "a") + Call("@@typeof@@", 1));
  game.code = {{"gml_RoomCC_rm_0_Create", asm_},
               {"gml_Script_scr_empty", "exit.i\n"},
               {"gml_Script_scr_ctor", SetProperty(Call("@@This@@", 0), "x", Real("2")) + "exit.i\n"}};
  game.scripts = R"([{"name": "scr_empty", "code": 1}, {"name": "scr_ctor", "code": 2}])";
  const Played p = Play(game);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"2", "2", "3", "key x", "key y", "undefined"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptObjectGame, FunctionObjectsAreCalledWithThisAndArguments) {
  JsGame game;
  std::string asm_;
  asm_ += Call("@@NewObject@@", 0) + SetLocal("o");
  asm_ += SetProperty(Local("o"), "base", Real("40"));
  asm_ += "push.i 100000\nconv.i.v\n" + Call("@@script_ref@@", 1) + SetLocal("add");
  // add.call-like: o is this, 2 the argument; the function reads this.base and its argument.
  asm_ += Show(Real("2") + Local("o") + Local("add") + "call.v argc=1\n");
  asm_ += Show(Property(Local("add"), "length"));
  game.code = {{"gml_RoomCC_rm_0_Create", asm_},
               {"gml_Script_scr_add",
                Property(Call("@@This@@", 0), "base") + "push.v 0 scope=-13\nadd.v.v mode=1\nret.v\n", 1}};
  game.scripts = R"([{"name": "scr_add", "code": 1}])";
  const Played p = Play(game);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"42", "1"};
  EXPECT_EQ(Lines(p.output), expected);
}

// {v: value}
std::string NewHolder(const std::string& value) { return Real(value) + Text("v") + Call("@@NewObject@@", 2); }
std::string Discard(const std::string& value) { return value + "popz.v\n"; }

// Plays a game of one room with one instance of obj_a, whose create event is
// code entry 1 and whose step event is entry 2, frame by frame off-screen
// until the game's code calls game_end.
Played PlayFrames(JsGame game) {
  game.extraChunks += R"(,
{"tag": "OBJT", "objects": [{"name": "obj_a", "events": {"create": 1, "step": 2}}]})";
  game.oneInstance = true;
  std::string recipe = game.Recipe();
  RunFolder run;
  WriteFileBytes(run / "recipe.json", recipe);
  const RunResult made = run.Run(QZ_MKGAME_PATH, {.args = {"recipe.json", "game.win"}});
  EXPECT_EQ(made.exitCode, 0) << made.err << "\n" << recipe;
  Played p;
  p.result = run.Run(QZ_RUNNER_PATH, {.args = {"-game", "game.win", "-noaudio", "-output", "o.txt"},
                                      .env = {"DISPLAY=", "WAYLAND_DISPLAY="}});
  p.output = ReadFileText(run / "o.txt");
  return p;
}

// Objects that only a data structure or an array holds live on from frame to
// frame: the collector runs at the start of every step, and the step events
// of three frames read them back.
TEST(ScriptObjectGame, ObjectsHeldOnlyByDataStructuresAndArraysSurviveTheCollector) {
  struct Holder {
    std::string setUp;  // runs in the create event
    std::string read;   // pushes the object back
  };
  const std::vector<Holder> holders = {
      {Call("ds_list_create", 0) + SetGlobal("lst") + Discard(Real("0") + Global("lst") + Call("ds_list_add", 2)) +
           Discard(NewHolder("1") + Global("lst") + Call("ds_list_add", 2)),
       Real("1") + Global("lst") + Call("ds_list_find_value", 2)},
      {Call("ds_map_create", 0) + SetGlobal("mp") + Discard(NewHolder("2") + Text("k") + Global("mp") + Call("ds_map_add", 3)),
       Text("k") + Global("mp") + Call("ds_map_find_value", 2)},
      {Call("ds_map_create", 0) + SetGlobal("mk") + Discard(Real("0") + NewHolder("3") + Global("mk") + Call("ds_map_add", 3)),
       Global("mk") + Call("ds_map_find_first", 1)},
      {Real("2") + Real("2") + Call("ds_grid_create", 2) + SetGlobal("gr") +
           Discard(NewHolder("4") + Real("1") + Real("1") + Global("gr") + Call("ds_grid_set", 4)),
       Real("1") + Real("1") + Global("gr") + Call("ds_grid_get", 3)},
      {Call("ds_stack_create", 0) + SetGlobal("st") + Discard(NewHolder("5") + Global("st") + Call("ds_stack_push", 2)),
       Global("st") + Call("ds_stack_top", 1)},
      {Call("ds_queue_create", 0) + SetGlobal("qu") + Discard(NewHolder("6") + Global("qu") + Call("ds_queue_enqueue", 2)),
       Global("qu") + Call("ds_queue_head", 1)},
      {Call("ds_priority_create", 0) + SetGlobal("pq") +
           Discard(Real("1") + NewHolder("7") + Global("pq") + Call("ds_priority_add", 3)),
       Global("pq") + Call("ds_priority_find_max", 1)},
      {Call("ds_priority_create", 0) + SetGlobal("pp") +
           Discard(NewHolder("8") + Text("x") + Global("pp") + Call("ds_priority_add", 3)),
       Text("x") + Global("pp") + Call("ds_priority_find_priority", 2)},
      // An array of the run-time's kind inside another: inner[1] = {v: 9},
      // outer[0] = inner, then inner is dropped.
      {NewHolder("9") + "push.i 1\npop.v.v $inner$ array scope=global\n" + "push.v $inner$ scope=global\n" +
           "push.i 0\npop.v.v $outer$ array scope=global\n" + Real("0") + "pop.v.v $inner$ scope=global\n",
       Real("1") + "push.i 0\npush.v $outer$ array scope=global\n" + Call("array_get", 2)},
  };
  JsGame game;
  std::string create, show;
  for (const Holder& h : holders) {
    create += h.setUp;
    show += Show(Property(h.read, "v"));
  }
  const std::string step = Global("steps") + Real("1") + "add.v.v mode=1\n" + SetGlobal("steps") + show +
                           Global("steps") + Real("3") + "set.v.v cmp=10\nbf more\n" + Discard(Call("game_end", 0)) +
                           "more:\nexit.i\n";
  game.code = {{"gml_RoomCC_rm_0_Create", Real("0") + SetGlobal("steps")},
               {"gml_Object_obj_a_Create_0", create},
               {"gml_Object_obj_a_Step_0", step}};
  const Played p = PlayFrames(game);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  std::vector<std::string> expected;
  for (int frame = 0; frame < 3; ++frame) {
    for (int v = 1; v <= 9; ++v) expected.push_back(std::to_string(v));
  }
  EXPECT_EQ(Lines(p.output), expected) << p.result.out;
}

// for (k in o) { show(k); delete o[...] }: the first key deletes each other
// name in turn (one of them the next node of its chain); every name that
// lives through the loop is shown once, and one deleted before its turn is
// never shown.
TEST(ScriptObjectGame, AForInWhoseBodyDeletesPropertiesVisitsEverySurvivorOnce) {
  const std::vector<std::string> names = {"bm", "bt", "ec", "aa", "zq"};
  auto object = [&] {
    std::string pairs;
    for (auto it = names.rbegin(); it != names.rend(); ++it) pairs += Real("1") + Text(*it);
    return pairs + Call("@@NewObject@@", static_cast<int>(names.size()) * 2);
  };
  auto forIn = [&](const std::string& tag, const std::string& body) {
    return Local("o") + Call("@@ForInIterator@@", 1) + "loop_" + tag + ":\ndup.v 0\n" +
           Call("@@ForInIteratorGetNext@@", 1) + "dup.v 0\n" + Call("@@typeof@@", 1) + Text("undefined") +
           "set.v.v cmp=14\nbt done_" + tag + "\n" + SetLocal("k") + body + "b loop_" + tag + "\ndone_" + tag +
           ":\npopz.v\n" + Call("@@ForInIteratorDelete@@", 1) + "popz.v\n";
  };
  auto remove = [](const std::string& key) { return key + Local("o") + "pop.v $element$ scope=-10\npopz.v\n"; };
  std::string asm_;
  int tag = 0;
  for (const std::string& victim : names) {
    // Shows "victim:" and then each key; the first key deletes the victim
    // unless it is the victim.
    asm_ += object() + SetLocal("o") + Real("0") + SetLocal("first") + Show(Text(victim + ":"));
    const std::string t = std::to_string(tag++);
    asm_ += forIn(t, Show(Local("k")) + Local("first") + Real("0") + "set.v.v cmp=12\nbf skip_" + t + "\n" +
                         Local("k") + Text(victim) + "set.v.v cmp=14\nbt skip_" + t + "\n" + remove(Text(victim)) +
                         "skip_" + t + ":\n" + Real("1") + SetLocal("first"));
  }
  // Every key deletes itself.
  asm_ += object() + SetLocal("o") + Show(Text("self:"));
  asm_ += forIn("self", Show(Local("k")) + remove(Local("k")));
  JsGame game;
  game.code = {{"gml_RoomCC_rm_0_Create", asm_}};
  const Played p = Play(game);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  // Group the keys shown under each heading.
  std::vector<std::pair<std::string, std::vector<std::string>>> runs;
  for (const std::string& line : Lines(p.output)) {
    if (!line.empty() && line.back() == ':') {
      runs.push_back({line.substr(0, line.size() - 1), {}});
    } else if (!runs.empty()) {
      runs.back().second.push_back(line);
    }
  }
  ASSERT_EQ(runs.size(), names.size() + 1) << p.output;
  for (auto& [heading, keys] : runs) {
    ASSERT_FALSE(keys.empty()) << heading;
    std::vector<std::string> expected;
    for (const std::string& n : names) {
      if (heading == "self" || n != heading || keys.front() == heading) expected.push_back(n);
    }
    std::sort(expected.begin(), expected.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, expected) << heading;
  }
}

}  // namespace

namespace {

// for (i = 0; i < count; ++i) body, i a local.
std::string CountedLoop(const std::string& tag, int count, const std::string& body) {
  return Real("0") + SetLocal("i") + "loop_" + tag + ":\n" + Local("i") + Real(std::to_string(count)) +
         "set.v.v cmp=7\nbf done_" + tag + "\n" + body + Local("i") + Real("1") + "add.v.v mode=1\n" + SetLocal("i") +
         "b loop_" + tag + "\ndone_" + tag + ":\n";
}
// body when i == at.
std::string When(const std::string& tag, int at, const std::string& body) {
  return Local("i") + Real(std::to_string(at)) + "set.v.v cmp=12\nbf skip_" + tag + "\n" + body + "skip_" + tag + ":\n";
}
std::string Key(const std::string& name) { return Text(name); }

// Plays the game with native code, with the plain loop alone and with the
// collector at every safe point; each way shows the expected lines.
void ExpectEveryWay(const JsGame& game, const std::vector<std::string>& expected) {
  for (const std::vector<std::string>& env : {std::vector<std::string>{}, std::vector<std::string>{"QZ_JIT=0"},
                                              std::vector<std::string>{"QZ_GC_STRESS=1"}}) {
    const Played p = Play(game, {}, env);
    EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
    EXPECT_EQ(Lines(p.output), expected) << (env.empty() ? "" : env[0]);
  }
}

}  // namespace

// The object mode's relations and add, sub and mul on numbers, run hundreds
// of times in a loop (long enough for native code), both with the operands
// in locals (the sequences the machine takes at once) and with the left one
// read from a property (the instruction alone): exact answers where the
// native relations allow an epsilon, false on NaN, infinities equal to
// themselves, real results where 32-bit items would wrap; texts and other
// kinds as the object mode's rules make them. The same with the plain loop
// alone and with the collector at every safe point.
TEST(ScriptObjectGame, OperatorsInLoopsAnswerByTheObjectModesRules) {
  struct Relation {
    std::string left, right;
    int relation;
    bool holds;
  };
  const std::string sum = Real("0.1") + Real("0.2") + "add.v.v mode=1\n";
  const std::string nan = Real("0") + Real("0") + "div.v.v mode=1\n";
  const std::string infinity = Real("1") + Real("0") + "div.v.v mode=1\n";
  const std::vector<Relation> relations = {
      {Real("1"), Real("1.000000000001"), 7, true},  {Real("1.000000000001"), Real("1"), 10, true},
      {Real("1"), Real("1.000000000001"), 9, true},  {Real("1"), Real("1.000000000001"), 8, false},
      {sum, Real("0.3"), 12, false},                 {sum, Real("0.3"), 13, true},
      {sum, Real("0.3"), 14, false},                 {sum, Real("0.3"), 15, true},
      {nan, Real("1"), 7, false},                    {nan, Real("1"), 8, false},
      {nan, Real("1"), 9, false},                    {nan, Real("1"), 10, false},
      {nan, nan, 12, false},                         {nan, nan, 13, true},
      {infinity, infinity, 9, true},                 {infinity, infinity, 10, true},
      {infinity, infinity, 12, true},                {Real("-0.0"), Real("0"), 14, true},
      {"push.i 5\nconv.i.v\n", Real("5.5"), 7, true}, {Text("10"), Real("9"), 8, true},
  };
  struct Arith {
    std::string left, right, op, expected;
  };
  const std::vector<Arith> ariths = {
      {Real("0.1"), Real("0.2"), "add.v.v mode=1", "0.30000000000000004"},
      {Real("2"), Real("3"), "add.v.v mode=2", "5"},
      {Real("7"), Real("0.5"), "sub.v.v mode=1", "6.5"},
      {Real("1e308"), Real("10"), "mul.v.v mode=1", "Infinity"},
      {"push.i 3\nconv.i.v\n", Real("0.5"), "add.v.v mode=1", "3.5"},
      {Text("a"), Real("1"), "add.v.v mode=1", "a1"},
      {Text("6"), Real("2"), "mul.v.v mode=1", "12"},
  };
  JsGame game;
  std::string asm_;
  std::vector<std::string> expected;
  int tag = 0;
  for (const Relation& r : relations) {
    const std::string t = "r" + std::to_string(tag++);
    const std::string set = "set.v.v cmp=" + std::to_string(r.relation) + "\n";
    asm_ += r.left + SetLocal("x") + r.right + SetLocal("y") + Local("x") + Text("v") + Call("@@NewObject@@", 2) +
            SetLocal("o") + Real("0") + SetLocal("n") + Real("0") + SetLocal("m");
    asm_ += CountedLoop(t, 300,
                        Local("x") + Local("y") + set + "bf a_" + t + "\n" + Local("n") + Real("1") +
                            "add.v.v mode=1\n" + SetLocal("n") + "a_" + t + ":\n" + Property(Local("o"), "v") +
                            Local("y") + set + "bf b_" + t + "\n" + Local("m") + Real("1") + "add.v.v mode=1\n" +
                            SetLocal("m") + "b_" + t + ":\n");
    asm_ += Show(Local("n")) + Show(Local("m"));
    expected.insert(expected.end(), 2, r.holds ? "300" : "0");
  }
  for (const Arith& a : ariths) {
    const std::string t = "a" + std::to_string(tag++);
    asm_ += a.left + SetLocal("x") + a.right + SetLocal("y") + Local("x") + Text("v") + Call("@@NewObject@@", 2) +
            SetLocal("o");
    asm_ += CountedLoop(t, 300, Local("x") + Local("y") + a.op + "\n" + SetLocal("s") + Property(Local("o"), "v") +
                                    Local("y") + a.op + "\n" + SetLocal("u"));
    asm_ += Show(Local("s")) + Show(Local("u"));
    expected.insert(expected.end(), 2, a.expected);
  }
  // 32-bit items: a real sum, not a wrapped one.
  asm_ += CountedLoop("wide", 300, "push.i 2147483647\npush.i 1\nadd.i.i mode=1\n" + SetLocal("w"));
  asm_ += Show(Local("w"));
  expected.push_back("2147483648");
  game.code = {{"gml_RoomCC_rm_0_Create", asm_}};
  ExpectEveryWay(game, expected);
}

// Names looked up along the scope chain in a loop: a number the loop reads
// while it is stored over by the chain and by self (where a name the chain
// did not find is made, and where it is found first), an object
// replaced by one of another layout, and a getter defined on the global
// object, which runs for every read.
TEST(ScriptObjectGame, ScopeChainReadsInLoopsSeeStoresReplacementsAndGetters) {
  JsGame game;
  std::string asm_;
  asm_ += Real("1") + SetGlobal("g") + Real("5") + Text("v") + Call("@@NewObject@@", 2) + SetGlobal("held");
  asm_ += "push.i 100000\nconv.i.v\n" + Call("@@script_ref@@", 1) + SetLocal("getter");
  asm_ += Real("1") + Text("configurable") + Local("getter") + Text("get") + Call("@@NewObject@@", 4) + SetLocal("desc");
  asm_ += Discard(Method(Global("Object"), "defineProperty", {Call("@@GlobalScope@@", 0), Text("h"), Local("desc")}));
  asm_ += Real("0") + SetLocal("n") + Real("0") + SetLocal("m") + Real("0") + SetLocal("k");
  asm_ += CountedLoop(
      "chain", 300,
      When("g2", 100, Real("2") + SetGlobal("g")) + When("g3", 200, Real("3") + "pop.v.v $g$ scope=self\n") +
          When("held", 150, Real("7") + Text("v") + Real("1") + Text("w") + Call("@@NewObject@@", 4) + SetGlobal("held")) +
          Local("n") + Global("g") + "add.v.v mode=1\n" + SetLocal("n") + Local("m") + Property(Global("held"), "v") +
          "add.v.v mode=1\n" + SetLocal("m") + Local("k") + Global("h") + "add.v.v mode=1\n" + SetLocal("k"));
  asm_ += Show(Local("n")) + Show(Local("m")) + Show(Local("k")) + Show(Global("g"));
  game.code = {{"gml_RoomCC_rm_0_Create", asm_}, {"gml_Script_scr_get", Real("7") + "ret.v\n"}};
  game.scripts = R"([{"name": "scr_get", "code": 1}])";
  // g: 1 for 100 rounds, 2 for 100, 3 for 100; held.v: 5 then 7, 150 each.
  const std::vector<std::string> expected = {"600", "1800", "2100", "3"};
  ExpectEveryWay(game, expected);
}

// Native code keeps, for each read and store of a property by name or by a
// string key, where it found the property last: a value slot of the object,
// or a node of its list of properties. A loop over objects that change under
// those instructions must see every change: a property added to the object,
// one deleted and made again, the object replaced by one that lists its
// properties in another order, by the calling instance (whose variables lie
// in value slots) and by an Array object; a key replaced by another string
// of the same text, and by another name. The names are no variables the runtime
// keeps value slots of script objects for (the room's code names others
// first). The same with the plain loop alone and with the collector at
// every safe point.
TEST(ScriptObjectGame, PropertyCachesOfNativeLoopsHoldOnlyForTheObjectsTheyWereFilledFrom) {
  const std::string self = Call("@@This@@", 0);
  std::string names = "exit.i\n";
  for (int i = 0; i < 4; ++i) names += "push.v $first" + std::to_string(i) + "$ scope=self\npopz.v\n";
  std::string a;
  a += Real("0") + Text("c") + Real("2") + Text("w") + Real("1") + Text("v") + Call("@@NewObject@@", 6) + SetLocal("o1");
  a += Real("0") + Text("c") + Real("5") + Text("v") + Real("4") + Text("w") + Call("@@NewObject@@", 6) + SetLocal("o2");
  a += SetProperty(self, "v", Real("6")) + SetProperty(self, "c", Real("0")) + SetProperty(self, "w", Real("7"));
  a += Call("@@NewArray@@", 0) + SetLocal("o3") + SetProperty(Local("o3"), "v", Real("8")) +
       SetProperty(Local("o3"), "c", Real("0")) + SetProperty(Local("o3"), "w", Real("10"));
  a += Local("o1") + SetLocal("cur") + Real("0") + SetLocal("sum") + Real("0") + SetLocal("keyed");
  // The keys in globals: read along the scope chain, they reach the keyed
  // instructions on the stack.
  a += Text("v") + SetGlobal("key") + Text("c") + SetGlobal("count");
  // Six rounds of an inner loop of 300 (its native code, made in the first,
  // and what that keeps live on from round to round), each round after a
  // change.
  const std::string inner =
      Real("0") + SetLocal("j") + "inner:\n" + Local("j") + Real("300") + "set.v.v cmp=7\nbf inner_done\n" + Local("sum") +
      Property(Local("cur"), "v") + "add.v.v mode=1\n" + SetLocal("sum") +
      SetProperty(Local("cur"), "c", Property(Local("cur"), "c") + Real("1") + "add.v.v mode=1\n") + Local("keyed") +
      Element(Local("cur"), Global("key")) + "add.v.v mode=1\n" + SetLocal("keyed") +
      SetElement(Local("cur"), Global("count"),
                 Element(Local("cur"), Global("count")) + Real("1") + "add.v.v mode=1\n") +
      Local("j") +
      Real("1") + "add.v.v mode=1\n" + SetLocal("j") + "b inner\ninner_done:\n";
  a += CountedLoop(
      "rounds", 6,
      When("add", 1, SetProperty(Local("o1"), "z", Real("9"))) +
          When("del", 2, Local("o1") + "pop.v $v$ scope=-9\npopz.v\n" + SetProperty(Local("o1"), "v", Real("3"))) +
          When("same", 2, Text("") + Text("v") + "add.v.v mode=1\n" + SetGlobal("key")) +
          When("o2", 3, Local("o2") + SetLocal("cur")) + When("self", 4, self + SetLocal("cur") + Text("w") + SetGlobal("key")) +
          When("o3", 5, Local("o3") + SetLocal("cur")) + inner);
  a += Show(Local("sum")) + Show(Local("keyed")) + Show(Property(Local("o1"), "c")) + Show(Property(Local("o2"), "c")) +
       Show(Property(self, "c")) + Show(Property(Local("o3"), "c")) + Show(Property(Local("o1"), "z"));
  JsGame game;
  game.code = {{"gml_RoomCC_rm_0_Create", names}, {"gml_Object_obj_a_Create_0", a}};
  game.extraChunks = R"(,
{"tag": "OBJT", "objects": [{"name": "obj_a", "events": {"create": 1}}]})";
  std::string recipe = game.Recipe();
  const std::string rooms = R"({"name": "rm", "creation_code": 0})";
  recipe.replace(recipe.find(rooms), rooms.size(),
                 R"({"name": "rm", "creation_code": 0, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]})");
  // v: 1 for two rounds of the inner loop, then 3, 5, 6 and 8 for one each;
  // by the key: v for four rounds (1, 1, 3, 5), then w (7, 10); c counted
  // twice a round.
  const std::vector<std::string> expected = {"7200", "8100", "1800", "600", "600", "600", "9"};
  for (const std::vector<std::string>& env : {std::vector<std::string>{}, std::vector<std::string>{"QZ_JIT=0"},
                                              std::vector<std::string>{"QZ_GC_STRESS=1"}}) {
    RunFolder run;
    WriteFileBytes(run / "recipe.json", recipe);
    ASSERT_EQ(run.Run(QZ_MKGAME_PATH, {.args = {"recipe.json", "game.win"}}).exitCode, 0) << recipe;
    const RunResult r = run.Run(QZ_RUNNER_PATH, {.args = {"-game", "game.win", "-headless", "-output", "o.txt"},
                                                 .env = env});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Lines(ReadFileText(run / "o.txt")), expected) << (env.empty() ? "" : env[0]);
  }
}

// The property instructions keep what they found for the last key they saw;
// a loop that runs each of them hundreds of times (long enough for native
// code) over objects that change under it must see every change: a deleted
// property, objects whose properties came in another order, a prototype's
// property and an own one that hides it, and a data property replaced by a
// getter and setter. The same with the plain loop alone and with the
// collector at every safe point.
TEST(ScriptObjectGame, PropertyReadsAndWritesSeeEveryChangeOfTheObjectsTheyRunOver) {
  JsGame game;
  std::string asm_;
  // A deleted property reads as undefined, by name and by key (k has a value
  // slot on every object, z is a named property).
  asm_ += Real("1") + Text("z") + Real("1") + Text("k") + Call("@@NewObject@@", 4) + SetLocal("o");
  asm_ += CountedLoop("del", 300,
                      Property(Local("o"), "k") + Call("@@typeof@@", 1) + SetLocal("last") + Element(Local("o"), Key("k")) +
                          Call("@@typeof@@", 1) + SetLocal("lastKey") + Element(Local("o"), Key("z")) +
                          Call("@@typeof@@", 1) + SetLocal("lastNamed") +
                          When("del", 150, Local("o") + "pop.v $k$ scope=-9\npopz.v\n" + Key("z") + Local("o") +
                                               "pop.v $element$ scope=-10\npopz.v\n"));
  asm_ += Show(Local("last")) + Show(Local("lastKey")) + Show(Local("lastNamed"));
  // Two objects with x and y added in the other order, read in turns.
  asm_ += Real("2") + Text("y") + Real("1") + Text("x") + Call("@@NewObject@@", 4) + SetLocal("a");
  asm_ += Real("40") + Text("x") + Real("30") + Text("y") + Call("@@NewObject@@", 4) + SetLocal("b");
  asm_ += Real("0") + SetLocal("sum");
  asm_ += CountedLoop("order", 300,
                      Local("a") + SetLocal("cur") + Local("i") + Real("2") + "mod.v.v mode=1\n" + Real("1") +
                          "set.v.v cmp=12\nbf even\n" + Local("b") + SetLocal("cur") + "even:\n" + Local("sum") +
                          Property(Local("cur"), "x") + "add.v.v mode=1\n" + Element(Local("cur"), Key("y")) +
                          "add.v.v mode=1\n" + SetLocal("sum"));
  asm_ += Show(Local("sum"));
  // An inherited property, changed on the prototype, then hidden by an own one.
  asm_ += "push.i 100000\nconv.i.v\n" + Call("@@script_ref@@", 1) + SetLocal("f");
  asm_ += SetProperty(Property(Local("f"), "prototype"), "v", Real("1"));
  asm_ += Local("f") + Call("@@new@@", 1) + SetLocal("made");
  asm_ += CountedLoop(
      "proto", 300,
      Element(Local("made"), Key("v")) + SetLocal("got") +
          When("p1", 149, Show(Local("got"))) +
          When("p2", 150, SetProperty(Property(Local("f"), "prototype"), "v", Real("2"))) +
          When("p3", 199, Show(Local("got"))) + When("p4", 200, SetElement(Local("made"), Key("v"), Real("3"))) +
          When("p5", 299, Show(Local("got"))));
  // A data property that becomes an accessor a third of the way: the writes
  // go to the setter (which keeps the value in seen), the reads to the getter
  // (7); two thirds of the way it is a writable data property again.
  asm_ += Real("0") + Text("w") + Real("0") + Text("seen") + Call("@@NewObject@@", 4) + SetLocal("acc");
  asm_ += "push.i 100001\nconv.i.v\n" + Call("@@script_ref@@", 1) + SetLocal("getter");
  asm_ += "push.i 100002\nconv.i.v\n" + Call("@@script_ref@@", 1) + SetLocal("setter");
  asm_ += Real("1") + Text("configurable") + Local("setter") + Text("set") + Local("getter") + Text("get") +
          Call("@@NewObject@@", 6) + SetLocal("desc");
  asm_ += Real("1") + Text("writable") + Real("0") + Text("value") + Call("@@NewObject@@", 4) + SetLocal("data");
  asm_ += CountedLoop("acc", 300,
                      SetElement(Local("acc"), Key("w"), Local("i")) + Element(Local("acc"), Key("w")) + SetLocal("read") +
                          When("a1", 99, Show(Local("read"))) +
                          When("a2", 100, Discard(Method(Global("Object"), "defineProperty",
                                                         {Local("acc"), Text("w"), Local("desc")}))) +
                          When("a3", 199, Show(Local("read"))) +
                          When("a4", 200, Discard(Method(Global("Object"), "defineProperty",
                                                         {Local("acc"), Text("w"), Local("data")}))));
  asm_ += Show(Local("read")) + Show(Property(Local("acc"), "seen"));
  game.code = {{"gml_RoomCC_rm_0_Create", asm_},
               {"gml_Script_scr_ctor", "exit.i\n"},
               {"gml_Script_scr_get", Real("7") + "ret.v\n"},
               {"gml_Script_scr_set", SetProperty(Call("@@This@@", 0), "seen", "push.v 0 scope=-13\n") + "exit.i\n", 1}};
  game.scripts = R"([{"name": "scr_ctor", "code": 1}, {"name": "scr_get", "code": 2}, {"name": "scr_set", "code": 3}])";
  // Odd rounds read b (40 + 30), even ones a (1 + 2): 150 of each.
  const std::vector<std::string> expected = {"undefined", "undefined", "undefined", "10950", "1", "2", "3", "99", "7", "299", "200"};
  ExpectEveryWay(game, expected);
}

// An object literal's call, run hundreds of times in a loop (long enough for
// native code), keeps the keys it saw last: keys from variables that change
// from round to round make objects as a single call does, each key one
// property in the order first named (a key named twice takes the last
// value), an internal name written nowhere, a number as its text; a literal
// of constant keys beside it, the same each time. The same with the plain
// loop alone and with the collector at every safe point.
TEST(ScriptObjectGame, ObjectLiteralsInLoopsMakeWhatASingleCallMakes) {
  auto Plus = [](const std::string& a, const std::string& b) { return a + b + "add.v.v mode=1\n"; };
  std::string a;
  a += Real("0") + SetLocal("sum") + Real("0") + SetLocal("r");
  a += "round:\n" + Local("r") + Real("4") + "set.v.v cmp=7\nbf rounds_done\n";
  auto InRound = [](const std::string& tag, int round, const std::string& body) {
    return Local("r") + Real(std::to_string(round)) + "set.v.v cmp=12\nbf skip_" + tag + "\n" + body + "skip_" + tag +
           ":\n";
  };
  a += InRound("r0", 0, Text("a") + SetLocal("k1") + Text("b") + SetLocal("k2") + Text("c") + SetLocal("k3"));
  a += InRound("r1", 1, Text("a") + SetLocal("k2"));
  a += InRound("r2", 2, Text("[[Prototype]]") + SetLocal("k1") + Text("b") + SetLocal("k2"));
  a += InRound("r3", 3, Real("7") + SetLocal("k1"));
  // o = {[k1]: i, [k2]: i + 1000, [k3]: i + 2000}; p = {x: i, y: 1}
  a += CountedLoop("make", 300,
                   Plus(Local("i"), Real("2000")) + Local("k3") + Plus(Local("i"), Real("1000")) + Local("k2") +
                       Local("i") + Local("k1") + Call("@@NewObject@@", 6) + SetLocal("o") + Real("1") + Text("y") +
                       Local("i") + Text("x") + Call("@@NewObject@@", 4) + SetLocal("p") +
                       Plus(Local("sum"), Plus(Property(Local("p"), "x"), Property(Local("p"), "y"))) + SetLocal("sum"));
  // The keys of o in order with their values, and whether its prototype is
  // still the one every object has.
  a += Text("") + SetLocal("text") + Local("o") + Call("@@ForInIterator@@", 1);
  a += "keys:\ndup.v 0\n" + Call("@@ForInIteratorGetNext@@", 1) + "dup.v 0\n" + Call("@@typeof@@", 1) +
       Text("undefined") + "set.v.v cmp=14\nbt keys_done\n" + SetLocal("k") +
       Plus(Plus(Plus(Plus(Local("text"), Local("k")), Text(":")), Element(Local("o"), Local("k"))), Text(" ")) +
       SetLocal("text") + "b keys\nkeys_done:\npopz.v\n" + Call("@@ForInIteratorDelete@@", 1) + "popz.v\n";
  a += Show(Plus(Local("text"), Property(Local("o"), "hasOwnProperty") + Call("@@typeof@@", 1)));
  a += Plus(Local("r"), Real("1")) + SetLocal("r") + "b round\nrounds_done:\n" + Show(Local("sum"));
  JsGame game;
  game.code = {{"gml_RoomCC_rm_0_Create", a}};
  const std::vector<std::string> expected = {"a:299 b:1299 c:2299 function", "a:1299 c:2299 function",
                                             "b:1299 c:2299 function", "7:299 b:1299 c:2299 function", "180600"};
  ExpectEveryWay(game, expected);
}

// o["k"] with k a string of the code, o[key] with key in a local and a[ix]
// with ix a number in a local, read and written in a loop run as native
// code (its compares and sums those of numbers): the key of one read
// comes in turns from a jump that pushes another name, so the read's cache
// holds one text then the other; a text is stored over a text; and between
// the three runs of the loop the code after it decodes twenty more reads by
// name, whose caches join those the loop's native code was compiled with.
// The same with the plain loop alone and with the collector at every safe
// point.
TEST(ScriptObjectGame, ConstantNamesInNativeLoopsReadAndWriteAsSingleAccessesDo) {
  JsGame game;
  const auto counted = [](const std::string& i, const std::string& tag, int n, const std::string& body) {
    return "push.d 0\npop.v.d $" + i + "$ scope=local\n" + tag + ":\npush.l.v $" + i + "$\npush.i " +
           std::to_string(n) + "\nset.i.v cmp=lt\nbf " + tag + "_done\n" + body + "push.l.v $" + i +
           "$\npush.i 1\nadd.i.v\npop.v.v $" + i + "$ scope=local\nb " + tag + "\n" + tag + "_done:\n";
  };
  const std::string named = "conv.s.v\npush.l.v $o$\npush.v $element$ scope=-10\n";
  std::string inner;
  // o["k"] = o["k"] + 1
  inner += "push.s \"k\"\n" + named + "push.i 1\nadd.i.v\npush.s \"k\"\nconv.s.v\npush.l.v $o$\n"
           "pop.v.v $element$ scope=-10\n";
  // sum += o[i even ? "z" : "k"]
  inner += "push.l.v $sum$\npush.l.v $flip$\npush.i 0\nset.i.v cmp=eq\nbf key_k\n"
           "push.d 1\npop.v.d $flip$ scope=local\npush.s \"z\"\nb key_at\n"
           "key_k:\npush.d 0\npop.v.d $flip$ scope=local\npush.s \"k\"\nkey_at:\n" + named +
           "add.v.v\npop.v.v $sum$ scope=local\n";
  // o[key] = o[key] + 1, key "k" in a local
  inner += "push.l.v $key$\npush.l.v $o$\npush.v $element$ scope=-10\npush.i 1\nadd.i.v\n"
           "push.l.v $key$\npush.l.v $o$\npop.v.v $element$ scope=-10\n";
  // a[ix] = a[ix] + 1, ix = i in a local, with a of 300 elements
  inner += "push.l.v $i$\npop.v.v $ix$ scope=local\npush.l.v $ix$\npush.l.v $a$\npush.v $element$ scope=-10\n"
           "push.i 1\nadd.i.v\npush.l.v $ix$\npush.l.v $a$\npop.v.v $element$ scope=-10\n";
  // o["s"] = "t"
  inner += "push.s \"t\"\nconv.s.v\npush.s \"s\"\nconv.s.v\npush.l.v $o$\npop.v.v $element$ scope=-10\n";
  std::string after;
  for (int n = 0; n < 20; ++n) after += "push.s \"z\"\n" + named + "popz.v\n";
  std::string asm_;
  asm_ += Real("1000") + Text("z") + Real("0") + Text("k") + Text("") + Text("s") + Call("@@NewObject@@", 6) +
          SetLocal("o");
  asm_ += Real("0") + SetLocal("sum") + Real("0") + SetLocal("flip") + Text("k") + SetLocal("key");
  asm_ += Call("@@NewArray@@", 0) + SetLocal("a");
  asm_ += counted("i", "fill", 300, "push.l.v $i$\npush.l.v $i$\npush.l.v $a$\npop.v.v $element$ scope=-10\n");
  asm_ += counted("j", "outer", 3, counted("i", "inner", 300, inner) + after);
  asm_ += Show(Local("sum")) + Show(Element(Local("o"), Key("k"))) + Show(Element(Local("o"), Key("s")));
  asm_ += Show(Element(Local("a"), Real("0"))) + Show(Element(Local("a"), Real("299")));
  game.code = {{"gml_RoomCC_rm_0_Create", asm_}};
  // The reads of k: 2 (300j + i) + 1 for odd i (before o[key] adds its 1);
  // of z: 1000 for even i.
  const std::vector<std::string> expected = {"855450", "1800", "t", "3", "302"};
  ExpectEveryWay(game, expected);
}

// Array elements by number, read and written hundreds of times in a loop (long
// enough for native code): appends at the end, writes past it that leave
// holes, holes filled, an element that held a text, texts stored, and
// indexes that are not whole or are negative all give what a single read or
// write gives. The same with the plain loop alone and
// with the collector at every safe point.
TEST(ScriptObjectGame, ArrayElementsInLoopsReadAndWriteAsSingleAccessesDo) {
  JsGame game;
  std::string asm_;
  const auto i2 = Local("i") + Real("2") + "mul.v.v mode=1\n";
  // a[i] = i appends; the sum reads them back.
  asm_ += Call("@@NewArray@@", 0) + SetLocal("a");
  asm_ += CountedLoop("fill", 300, SetElement(Local("a"), Local("i"), Local("i")));
  asm_ += Real("0") + SetLocal("sum");
  asm_ += CountedLoop("sum", 300,
                      Local("sum") + Element(Local("a"), Local("i")) + "add.v.v mode=1\n" + SetLocal("sum"));
  asm_ += Show(Local("sum")) + Show(Property(Local("a"), "length"));
  // b[2i] = i leaves a hole before each element past the first.
  asm_ += Call("@@NewArray@@", 0) + SetLocal("b");
  asm_ += CountedLoop("holes", 300, SetElement(Local("b"), i2, Local("i")));
  asm_ += Show(Property(Local("b"), "length")) + Show(Element(Local("b"), Real("598")));
  asm_ += Show(Element(Local("b"), Real("597")) + Call("@@typeof@@", 1));
  // Holes filled in a second pass, then read with the elements beside them.
  asm_ += CountedLoop("fillholes", 299, SetElement(Local("b"), i2 + Real("1") + "add.v.v mode=1\n", Real("-1")));
  asm_ += Real("0") + SetLocal("sum");
  asm_ += CountedLoop("sumholes", 599,
                      Local("sum") + Element(Local("b"), Local("i")) + "add.v.v mode=1\n" + SetLocal("sum"));
  asm_ += Show(Local("sum"));
  // An element that held a text takes numbers; elements given texts keep them.
  asm_ += Call("@@NewArray@@", 0) + SetLocal("c");
  asm_ += SetElement(Local("c"), Real("0"), Text("x"));
  asm_ += CountedLoop("retype", 300,
                      SetElement(Local("c"), Real("0"), Local("i")) + SetElement(Local("c"), Real("1"), Text("t")) +
                          Element(Local("c"), Real("0")) + SetLocal("last"));
  asm_ += Show(Local("last")) + Show(Element(Local("c"), Real("1")));
  // Indexes that are not whole, or negative, name properties, not elements.
  asm_ += Real("0") + SetLocal("sum");
  asm_ += CountedLoop("odd", 300,
                      SetElement(Local("a"), Real("1.5"), Local("i")) + SetElement(Local("a"), Real("-1"), Real("7")) +
                          Local("sum") + Element(Local("a"), Real("-1")) + "add.v.v mode=1\n" + SetLocal("sum"));
  asm_ += Show(Element(Local("a"), Real("1.5"))) + Show(Local("sum")) + Show(Property(Local("a"), "length"));
  game.code = {{"gml_RoomCC_rm_0_Create", asm_}};
  // 0 + .. + 299; b: 0 + .. + 299 less 299 for the filled holes.
  const std::vector<std::string> expected = {"44850", "300", "599", "299", "undefined", "44551", "299", "t",
                                             "299", "2100", "300"};
  ExpectEveryWay(game, expected);
}

}  // namespace QZ_UNITY_ID
