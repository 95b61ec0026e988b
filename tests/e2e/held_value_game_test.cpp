// Values that a game's code holds, and hands back to the run-time's internal
// functions, against what they name: a for-in iterator used after it was
// deleted, a value naming an instance that the room has freed, and a script
// object handed to a built-in function as the instance it works on. Each
// game runs on the runner in JavaScript mode, and the first two also in the
// plain mode, whose code may not call the internal functions at all; each
// ends with the run-time's error (at load in the plain mode) or with what a
// game sees of a thing that is gone, never with a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "support/js_game.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace jsgame;

constexpr char kForInError[] =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

std::string SetG(const std::string& name, const std::string& value) {
  return value + "pop.v.v $" + name + "$ scope=global\n";
}
std::string G(const std::string& name) { return "push.v $" + name + "$ scope=global\n"; }
std::string Say(const std::string& text) { return Text(text) + Call("show_debug_message", 1) + "popz.v\n"; }

// A game of one room in either mode; objects (an OBJT chunk's list) with one
// instance of object 0 when given, whose events are further code entries.
Played PlayIn(bool javaScript, const std::vector<Code>& code, const std::string& objects = "",
              const std::string& scripts = "[]", const std::vector<std::string>& env = {}) {
  JsGame game;
  game.code = code;
  game.scripts = scripts;
  if (!objects.empty()) game.extraChunks = R"(, {"tag": "OBJT", "objects": )" + objects + "}";
  game.oneInstance = !objects.empty();
  if (!javaScript) game.flags = 0;
  const std::string recipe = game.Recipe();
  RunFolder run;
  WriteFileBytes(run / "recipe.json", recipe);
  const RunResult made = run.Run(QZ_MKGAME_PATH, {.args = {"recipe.json", "game.win"}});
  EXPECT_EQ(made.exitCode, 0) << made.err << "\n" << recipe;
  Played p;
  p.result = run.Run(QZ_RUNNER_PATH, {.args = {"-game", "game.win", "-headless", "-output", "o.txt"}, .env = env});
  p.output = ReadFileText(run / "o.txt");
  return p;
}

// Ended by the run-time's error with the text (its exit code, not a signal's
// or a sanitizer's), and nothing after the offending call ran.
void ExpectError(const Played& p, const std::string& text, const std::string& label) {
  EXPECT_EQ(p.result.exitCode, kRuntimeErrorExitCode) << label << "\n" << p.result.out << p.result.err;
  EXPECT_EQ(p.result.err.find("Sanitizer"), std::string::npos) << label << "\n" << p.result.err;
  EXPECT_NE(p.output.find(text), std::string::npos) << label << "\n" << p.output << p.result.err;
  EXPECT_EQ(p.output.find("after"), std::string::npos) << label << "\n" << p.output;
}

// The plain mode's code calls no internal function: the game is refused at
// load, before any of its code runs.
void ExpectRefusedAtLoad(const Played& p, const std::string& label) {
  EXPECT_EQ(p.result.exitCode, 1) << label << "\n" << p.result.out << p.result.err;
  EXPECT_EQ(p.result.err.find("Sanitizer"), std::string::npos) << label << "\n" << p.result.err;
  EXPECT_NE(p.output.find("Error on load"), std::string::npos) << label << "\n" << p.output;
  EXPECT_NE(p.output.find(", which only games in object mode have"), std::string::npos) << label << "\n" << p.output;
}

// for (k in value) show(k), the value pushed by the text: the iterator on the
// stack, as compiled code keeps it, the key in a global.
std::string ShowKeysOf(const std::string& value, bool javaScript) {
  return value + Call("@@ForInIterator@@", 1) + "walk:\ndup.v 0\n" +
         SetG("k", Call("@@ForInIteratorGetNext@@", 1)) + G("k") + Call("@@typeof@@", 1) + Text("undefined") +
         (javaScript ? "set.v.v cmp=14\n" : "set.v.v cmp=eq\n") + "bt walked\n" + G("k") +
         Call("show_debug_message", 1) + "popz.v\nb walk\nwalked:\n" + Call("@@ForInIteratorDelete@@", 1) +
         "popz.v\n";
}

TEST(HeldValueGame, AForInIteratorUsedAfterItsDeleteGetsTheRunTimesError) {
  struct Use {
    const char* name;
    std::string code;  // with global copy, a copy of the deleted iterator
  };
  const std::vector<Use> uses = {
      {"stepped", G("copy") + Call("@@ForInIteratorGetNext@@", 1) + "popz.v\n"},
      {"deleted again", G("copy") + Call("@@ForInIteratorDelete@@", 1) + "popz.v\n"},
  };
  for (const bool javaScript : {false, true}) {
    for (const Use& use : uses) {
      const std::string label = std::string(use.name) + (javaScript ? " (JavaScript mode)" : " (plain mode)");
      std::string a = SetG("o", Real("1") + Text("a") + Call("@@NewObject@@", 2));
      a += SetG("it", G("o") + Call("@@ForInIterator@@", 1)) + SetG("copy", G("it"));
      a += G("it") + Call("@@ForInIteratorDelete@@", 1) + "popz.v\n" + Say("deleted") + use.code + Say("after");
      const Played p = PlayIn(javaScript, {{"gml_RoomCC_rm_0_Create", a}});
      if (!javaScript) {
        ExpectRefusedAtLoad(p, label);
        continue;
      }
      EXPECT_NE(p.output.find("deleted"), std::string::npos) << label << "\n" << p.output << p.result.err;
      ExpectError(p, kForInError, label);
    }
  }
}

// The create event keeps the instance as a value and destroys it; the room
// frees it before its creation code walks the value, which finds nothing of
// it (its variable v is gone with it). In JavaScript mode the game plays
// also with a collection at every call: the record the value names stays
// until nothing names it.
TEST(HeldValueGame, AValueNamingAFreedInstanceReadsAsNoInstance) {
  struct Play {
    bool javaScript;
    const char* stress;
  };
  for (const Play play : {Play{false, "QZ_GC_STRESS=0"}, Play{true, "QZ_GC_STRESS=0"}, Play{true, "QZ_GC_STRESS=1"}}) {
    const std::string create = SetG("g", Call("@@This@@", 0)) + Real("5") + "pop.v.v $v$\n" +
                               Call("instance_destroy", 0) + "popz.v\nexit.i\n";
    const std::string walk = ShowKeysOf(G("g"), play.javaScript) + Say("walked");
    const Played p = PlayIn(play.javaScript, {{"gml_RoomCC_rm_0_Create", walk}, {"gml_Object_obj_a_Create_0", create}},
                            R"([{"name": "obj_a", "events": {"create": 1}}])", "[]", {play.stress});
    const std::string label = std::string(play.javaScript ? "JavaScript mode " : "plain mode ") + play.stress;
    if (!play.javaScript) {
      ExpectRefusedAtLoad(p, label);
      continue;
    }
    EXPECT_EQ(p.result.exitCode, 0) << label << "\n" << p.result.out << p.result.err;
    EXPECT_EQ(Lines(p.output), std::vector<std::string>{"walked"}) << label;
  }
}

// {a: 1}
std::string AnObject() { return Real("1") + Text("a") + Call("@@NewObject@@", 2); }

// A built-in that works on its calling instance, handed a script object as
// that instance by each way the object mode has: a function value called
// with the object as this, a with-block over the object, a method whose code
// calls the built-in, and script_execute inside the with-block.
TEST(HeldValueGame, ABuiltInGivenAScriptObjectAsItsInstanceGetsTheRunTimesError) {
  struct Way {
    const char* name;
    std::string code;  // leaves the stack as it found it
    const char* function;
  };
  const std::string callsMotionSet = Real("3") + Real("90") + Call("motion_set", 2) + "popz.v\n";
  const std::vector<Way> ways = {
      {"callv of motion_set", Arguments({Real("90"), Real("3")}) + AnObject() + Global("motion_set") + "call.v argc=2\npopz.v\n",
       "motion_set"},
      {"callv of move_towards_point",
       Arguments({Real("10"), Real("10"), Real("2")}) + AnObject() + Global("move_towards_point") + "call.v argc=3\npopz.v\n",
       "move_towards_point"},
      {"with over the object", AnObject() + "pushenv wend object\nwbody:\n" + callsMotionSet + "wend:\npopenv wbody\n",
       "motion_set"},
      {"a method", AnObject() + "push.i 100000\nconv.i.v\n" + Call("@@script_ref@@", 1) + "call.v argc=0\npopz.v\n",
       "motion_set"},
      {"script_execute in the with-block",
       AnObject() + "pushenv xend object\nxbody:\n" + Real("0") + Call("script_execute", 1) +
           "popz.v\nxend:\npopenv xbody\n",
       "motion_set"},
  };
  for (const Way& way : ways) {
    const std::string a = way.code + Say("after");
    const Played p = PlayIn(true, {{"gml_RoomCC_rm_0_Create", a}, {"gml_Script_scr_m", callsMotionSet + "exit.i\n"}},
                            "", R"([{"name": "scr_m", "code": 1}])");
    ExpectError(p, std::string(way.function) + " works on an instance, and was called with a script object as its "
                                                "instance",
                way.name);
  }
}

// Built-ins that use their instance (or the other one) only in some cases,
// or not at all, still run inside a with-block over an object: the object,
// and the creation code's object as other, read as no instance.
TEST(HeldValueGame, BuiltInsThatNeedNoInstanceRunInAWithBlockOverAnObject) {
  std::string body = Say("inside");
  // collision_point(0, 0, all, false, notme): nothing there.
  body += Show(Arguments({Real("0"), Real("0"), "push.i -3\nconv.i.v\n", Real("0"), Real("1")}) +
               Call("collision_point", 5));
  // position_meeting(0, 0, other): other is the creation code's own object.
  body += Show(Arguments({Real("0"), Real("0"), "push.i -2\nconv.i.v\n"}) + Call("position_meeting", 3));
  body += Show(Real("3") + Real("0") + Real("0") + Real("4") + Call("point_distance", 4));
  const std::string a = AnObject() + "pushenv wend object\nwbody:\n" + body + "wend:\npopenv wbody\n" + Say("done");
  const Played p = PlayIn(true, {{"gml_RoomCC_rm_0_Create", a}});
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  EXPECT_EQ(Lines(p.output), (std::vector<std::string>{"inside", "-4", "0", "5", "done"}));
}

}  // namespace

}  // namespace QZ_UNITY_ID
