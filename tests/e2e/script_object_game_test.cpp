// JavaScript-mode games (header flags bit 0x8000) whose bytecode runs in the
// machine's object mode on the runner; results come back through
// show_debug_message in the -output log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace {

const std::string kRunner = QZ_RUNNER_PATH;
const std::string kMkgame = QZ_MKGAME_PATH;

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Code {
  std::string name;
  std::string assembly;
  int arguments = 0;
};

// A JavaScript-mode game of one room: code entry 0 is its creation code;
// scripts name further entries.
struct JsGame {
  std::vector<Code> code;
  std::string scripts = "[]";

  std::string Recipe() const {
    std::string entries;
    for (const Code& c : code) {
      if (!entries.empty()) entries += ",\n";
      entries += R"({"name": )" + Quoted(c.name) + R"(, "arguments": )" + std::to_string(c.arguments) +
                 R"(, "asm": )" + Quoted(c.assembly) + "}";
    }
    return R"({"chunks": [{"tag": "GEN8", "name": "Objects", "room_order": [0], "version": 15, "flags": 32768},
{"tag": "SCPT", "scripts": )" +
           scripts + R"(},
{"tag": "CODE", "entries": [)" +
           entries + R"(]},
{"tag": "ROOM", "rooms": [{"name": "rm", "creation_code": 0}]}]})";
  }
};

struct Played {
  RunResult result;
  std::string output;
};

Played Play(const JsGame& game) {
  RunFolder run;
  WriteFileBytes(run / "recipe.json", game.Recipe());
  RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
  EXPECT_EQ(made.exitCode, 0) << made.err << "\n" << game.Recipe();
  Played p;
  p.result = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "o.txt"}});
  p.output = ReadFileText(run / "o.txt");
  return p;
}

// --- assembler text ---

std::string Real(const std::string& x) { return "push.d " + x + "\nconv.d.v\n"; }
std::string Text(const std::string& s) { return "push.s \"" + s + "\"\nconv.s.v\n"; }
std::string Call(const std::string& name, int argc) { return "call.i " + name + " argc=" + std::to_string(argc) + "\n"; }
// The value's text by the object mode's '+' ("" + value), shown.
std::string Show(const std::string& push) {
  return Text("") + push + "add.v.v mode=1\n" + Call("show_debug_message", 1) + "popz.v\n";
}
std::string Local(const std::string& name) { return "push.v $" + name + "$ scope=local\n"; }
std::string SetLocal(const std::string& name) { return "pop.v.v $" + name + "$ scope=local\n"; }
// object.name, the object pushed by the given text.
std::string Property(const std::string& object, const std::string& name) {
  return object + "push.v $" + name + "$ scope=-9\n";
}
// object.name = value.
std::string SetProperty(const std::string& object, const std::string& name, const std::string& value) {
  return value + object + "pop.v.v $" + name + "$ scope=-9\n";
}
// object[key] and object[key] = value.
std::string Element(const std::string& object, const std::string& key) {
  return key + object + "push.v $element$ scope=-10\n";
}
std::string SetElement(const std::string& object, const std::string& key, const std::string& value) {
  return value + key + object + "pop.v.v $element$ scope=-10\n";
}
// try { body } catch (e) { handler }: the exception lands in local e.
std::string TryCatch(const std::string& tag, const std::string& body, const std::string& handler) {
  return "push.i -1\nconv.i.v\npush.i catch_" + tag + "\nconv.i.v\n" + Call("@@try_hook@@", 2) + "popz.v\n" + body +
         Call("@@try_unhook@@", 0) + "popz.v\nb end_" + tag + "\ncatch_" + tag + ":\n" + SetLocal("e") + handler +
         Call("@@finish_catch@@", 0) + "popz.v\nend_" + tag + ":\n";
}
std::string Throw(const std::string& value) { return value + Call("@@throw@@", 1) + "popz.v\n"; }
// A comparison in the object mode, shown as 1 or 0.
std::string ShowCompare(const std::string& left, const std::string& right, int relation) {
  return Show(left + right + "set.v.v cmp=" + std::to_string(relation) + "\nconv.b.i\nconv.i.v\n");
}
std::string Undefined() { return Real("0") + Call("@@delete@@", 1); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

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

}  // namespace
