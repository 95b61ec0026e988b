// The variable functions (variable_global_*, variable_local_*) on the runner,
// in a plain game and in a JavaScript-mode one of the newer bytecode layout:
// each reads and writes the very variable that the game's own code reads and
// writes, whichever way the code names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytecode_text.h"
#include "support/js_game.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using asmtext::Call;
using asmtext::CallWith;
using asmtext::Real;
using asmtext::Text;

std::string Discard(const std::string& value) { return value + "popz.v\n"; }

// The code's own ways to a global and to self's variable.
std::string CodeGlobal(const std::string& name) { return "push.v $" + name + "$ scope=global\n"; }
std::string SetCodeGlobal(const std::string& name, const std::string& value) {
  return value + "pop.v.v $" + name + "$ scope=global\n";
}
std::string CodeGlobalElement(const std::string& name, int index) {
  return "push.i " + std::to_string(index) + "\npush.v $" + name + "$ array scope=global\n";
}
std::string SetCodeGlobalElement(const std::string& name, int index, const std::string& value) {
  return value + "push.i " + std::to_string(index) + "\npop.v.v $" + name + "$ array scope=global\n";
}
std::string CodeSelf(const std::string& name) { return "push.v $" + name + "$\n"; }
std::string SetCodeSelf(const std::string& name, const std::string& value) {
  return value + "pop.v.v $" + name + "$\n";
}
std::string SetCodeSelfElement(const std::string& name, int index, const std::string& value) {
  return value + "push.i " + std::to_string(index) + "\npop.v.v $" + name + "$ array\n";
}
// Object mode only: global.name, global[key], a bare name looked up along the
// scope chain, and self.name.
std::string GlobalObject() { return Call("@@GlobalScope@@", 0); }
std::string Property(const std::string& object, const std::string& name) {
  return object + "push.v $" + name + "$ scope=-9\n";
}
std::string SetProperty(const std::string& object, const std::string& name, const std::string& value) {
  return value + object + "pop.v.v $" + name + "$ scope=-9\n";
}
std::string Keyed(const std::string& object, const std::string& key) {
  return Text(key) + object + "push.v $element$ scope=-10\n";
}
std::string SetKeyed(const std::string& object, const std::string& key, const std::string& value) {
  return value + Text(key) + object + "pop.v.v $element$ scope=-10\n";
}
std::string Chain(const std::string& name) { return "push.v $" + name + "$ scope=-11\n"; }
std::string This() { return Call("@@This@@", 0); }

// The variable functions.
std::string GlobalGet(const std::string& name) { return CallWith("variable_global_get", {Text(name)}); }
std::string GlobalSet(const std::string& name, const std::string& value) {
  return Discard(CallWith("variable_global_set", {Text(name), value}));
}
std::string GlobalExists(const std::string& name) { return CallWith("variable_global_exists", {Text(name)}); }
std::string LocalGet(const std::string& name) { return CallWith("variable_local_get", {Text(name)}); }
std::string LocalSet(const std::string& name, const std::string& value) {
  return Discard(CallWith("variable_local_set", {Text(name), value}));
}
std::string LocalExists(const std::string& name) { return CallWith("variable_local_exists", {Text(name)}); }

// One store by one route and a read by another; each case has variables of
// its own, so a read that lands on another variable shows another case's
// value or none.
struct Case {
  const char* what;
  std::string store;
  std::string read;
  const char* expected;
  bool objectModeOnly = false;
};

std::vector<Case> Cases() {
  return {
      {"code global, then variable_global_get", SetCodeGlobal("ga", Real("11")), GlobalGet("ga"), "11"},
      {"code global, then variable_global_exists", SetCodeGlobal("gb", Real("12")), GlobalExists("gb"), "1"},
      {"variable_global_set, then the code's global", GlobalSet("gc", Real("13")), CodeGlobal("gc"), "13"},
      {"code global element, then variable_global_array_get", SetCodeGlobalElement("gd", 3, Real("14")),
       CallWith("variable_global_array_get", {Text("gd"), Real("3")}), "14"},
      {"variable_global_array2_set, then the code's element [2, 5]",
       Discard(CallWith("variable_global_array2_set", {Text("ge"), Real("2"), Real("5"), Real("15")})),
       CodeGlobalElement("ge", 2 * 32000 + 5), "15"},
      {"a global the code names but never sets does not exist", "", GlobalExists("gf"), "0"},
      {"code self, then variable_local_get", SetCodeSelf("ia", Real("21")), LocalGet("ia"), "21"},
      {"code self, then variable_local_exists", SetCodeSelf("ib", Real("22")), LocalExists("ib"), "1"},
      {"variable_local_set, then the code's self", LocalSet("ic", Real("23")), CodeSelf("ic"), "23"},
      {"code self element, then variable_local_array_get", SetCodeSelfElement("ig", 4, Real("24")),
       CallWith("variable_local_array_get", {Text("ig"), Real("4")}), "24"},
      // One name, a global and self's variable: two variables.
      {"a global and self's variable of one name: the global", SetCodeGlobal("both", Real("31")) +
       SetCodeSelf("both", Real("32")), GlobalGet("both"), "31"},
      {"a global and self's variable of one name: self's", "", LocalGet("both"), "32"},
      {"variable_global_set of a name the code has for self only", GlobalSet("ie", Real("33")) +
       SetCodeSelf("ie", Real("34")), CodeSelf("ie"), "34"},
      // The object mode's own ways to the global object and to self.
      {"global.name, then variable_global_get", SetProperty(GlobalObject(), "ja", Real("41")), GlobalGet("ja"), "41",
       true},
      {"variable_global_set, then global.name", GlobalSet("jb", Real("42")), Property(GlobalObject(), "jb"), "42",
       true},
      {"variable_global_set, then the bare name", GlobalSet("jc", Real("43")), Chain("jc"), "43", true},
      {"the code's global, then global.name", SetCodeGlobal("jd", Real("44")), Property(GlobalObject(), "jd"), "44",
       true},
      {"global.name, then the code's global", SetProperty(GlobalObject(), "je", Real("45")), CodeGlobal("je"), "45",
       true},
      {"global.name, then variable_global_exists", SetProperty(GlobalObject(), "jf", Real("46")), GlobalExists("jf"),
       "1", true},
      // Names the code never has: the global object's properties.
      {"global[key], then variable_global_get", SetKeyed(GlobalObject(), "kept_a", Real("47")), GlobalGet("kept_a"),
       "47", true},
      {"variable_global_set, then global[key]", GlobalSet("kept_b", Real("48")), Keyed(GlobalObject(), "kept_b"),
       "48", true},
      {"self.name, then variable_local_get", SetProperty(This(), "la", Real("51")), LocalGet("la"), "51", true},
      {"variable_local_set, then self.name", LocalSet("lb", Real("52")), Property(This(), "lb"), "52", true},
      {"variable_local_set of a name the code never has, then self[key]", LocalSet("kept_c", Real("53")),
       Keyed(This(), "kept_c"), "53", true},
  };
}

// The cases in order in the create event of the one instance of obj_a.
void PlayCases(bool objectMode) {
  std::string create;
  std::vector<std::string> expected;
  // The code names other variables first, so that the globals and the
  // instance variables are numbered apart.
  create += SetCodeSelf("first_self", Real("1")) + SetCodeSelf("second_self", Real("2")) +
            SetCodeGlobal("first_global", Real("3"));
  for (const Case& c : Cases()) {
    if (c.objectModeOnly && !objectMode) continue;
    create += c.store + asmtext::Show(std::string(c.what) + ": ", c.read);
    expected.push_back(std::string(c.what) + ": " + c.expected);
  }
  jsgame::JsGame game;
  game.flags = objectMode ? 32768 : 0;
  game.code = {{"gml_RoomCC_rm_0_Create", "exit.i\n"}, {"gml_Object_obj_a_Create_0", create}};
  game.extraChunks = R"(,
{"tag": "OBJT", "objects": [{"name": "obj_a", "events": {"create": 1}}]})";
  game.oneInstance = true;
  std::string recipe = game.Recipe();
  RunFolder run;
  WriteFileBytes(run / "recipe.json", recipe);
  const RunResult made = run.Run(QZ_MKGAME_PATH, {.args = {"recipe.json", "game.win"}});
  EXPECT_EQ(made.exitCode, 0) << made.err << "\n" << recipe;
  const RunResult result = run.Run(QZ_RUNNER_PATH, {.args = {"-game", "game.win", "-headless", "-output", "o.txt"}});
  const std::string output = ReadFileText(run / "o.txt");
  EXPECT_EQ(result.exitCode, 0) << output << result.err;
  EXPECT_EQ(jsgame::Lines(output), expected);
}

TEST(VariableFunctionsGame, ThePlainGamesFunctionsMeetItsCodesVariables) { PlayCases(false); }

TEST(VariableFunctionsGame, TheObjectModesFunctionsMeetItsCodesVariablesAndProperties) { PlayCases(true); }

}  // namespace

}  // namespace QZ_UNITY_ID
