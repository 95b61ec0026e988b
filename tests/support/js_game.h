// JavaScript-mode games (header flags bit 0x8000) written as assembler text
// for the end-to-end tests: the game of one room whose creation code is code
// entry 0, played on the runner with its show_debug_message lines read back
// from the -output log, and the assembler snippets that build object-mode
// code (values, properties, calls of function values, try and catch).
// Included by the end-to-end test files only (they define the runner's and
// mkgame's paths).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace jsgame {

inline std::string Quoted(const std::string& text) {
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

// A game of one room: code entry 0 is its creation code; scripts name
// further entries; extra chunks (JSON text, each with a leading comma) go
// before the code.
struct JsGame {
  std::vector<Code> code;
  std::string scripts = "[]";
  std::string extraChunks;
  std::string recipeTop;
  // The header's flags: JavaScript mode (0x8000) unless a test plays a plain
  // game.
  int flags = 32768;
  // The room holds one instance (id 100001) of object 0, from the test's own
  // OBJT chunk among the extra chunks.
  bool oneInstance = false;

  std::string Recipe() const {
    std::string entries;
    for (const Code& c : code) {
      if (!entries.empty()) entries += ",\n";
      entries += R"({"name": )" + Quoted(c.name) + R"(, "arguments": )" + std::to_string(c.arguments) +
                 R"(, "asm": )" + Quoted(c.assembly) + "}";
    }
    return "{" + recipeTop +
           R"("chunks": [{"tag": "GEN8", "name": "Objects", "room_order": [0], "version": 15, "flags": )" +
           std::to_string(flags) + "}" +
           extraChunks + R"(,
{"tag": "SCPT", "scripts": )" +
           scripts + R"(},
{"tag": "CODE", "entries": [)" +
           entries + R"(]},
{"tag": "ROOM", "rooms": [{"name": "rm", "creation_code": 0)" +
           (oneInstance ? R"(, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}])" : "") + "}]}]}";
  }
};

struct Played {
  RunResult result;
  std::string output;
};

inline Played Play(const JsGame& game, const std::vector<std::string>& extraArgs = {},
                   const std::vector<std::string>& env = {}) {
  RunFolder run;
  WriteFileBytes(run / "recipe.json", game.Recipe());
  RunResult made = run.Run(QZ_MKGAME_PATH, {.args = {"recipe.json", "game.win"}});
  EXPECT_EQ(made.exitCode, 0) << made.err << "\n" << game.Recipe();
  std::vector<std::string> args = {"-game", "game.win", "-headless", "-output", "o.txt"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  Played p;
  p.result = run.Run(QZ_RUNNER_PATH, {.args = args, .env = env});
  p.output = ReadFileText(run / "o.txt");
  return p;
}

inline std::vector<std::string> Lines(const std::string& text) {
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

// --- assembler text ---

inline std::string Real(const std::string& x) { return "push.d " + x + "\nconv.d.v\n"; }
inline std::string Text(const std::string& s) { return "push.s \"" + s + "\"\nconv.s.v\n"; }
inline std::string Call(const std::string& name, int argc) {
  return "call.i " + name + " argc=" + std::to_string(argc) + "\n";
}
// The value's text by the object mode's '+' ("" + value), shown.
inline std::string Show(const std::string& push) {
  return Text("") + push + "add.v.v mode=1\n" + Call("show_debug_message", 1) + "popz.v\n";
}
inline std::string Local(const std::string& name) { return "push.v $" + name + "$ scope=local\n"; }
inline std::string SetLocal(const std::string& name) { return "pop.v.v $" + name + "$ scope=local\n"; }
// A name looked up along the scope chain (the global object, then the tw
// object).
inline std::string Global(const std::string& name) { return "push.v $" + name + "$ scope=-11\n"; }
inline std::string SetGlobal(const std::string& name) { return "pop.v.v $" + name + "$ scope=-11\n"; }
// object.name, the object pushed by the given text.
inline std::string Property(const std::string& object, const std::string& name) {
  return object + "push.v $" + name + "$ scope=-9\n";
}
// object.name = value.
inline std::string SetProperty(const std::string& object, const std::string& name, const std::string& value) {
  return value + object + "pop.v.v $" + name + "$ scope=-9\n";
}
// object[key] and object[key] = value.
inline std::string Element(const std::string& object, const std::string& key) {
  return key + object + "push.v $element$ scope=-10\n";
}
inline std::string SetElement(const std::string& object, const std::string& key, const std::string& value) {
  return value + key + object + "pop.v.v $element$ scope=-10\n";
}
// Arguments pushed for a call: the last first.
inline std::string Arguments(const std::vector<std::string>& args) {
  std::string out;
  for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
  return out;
}
// object.name(args...): this is the object (its code runs once).
inline std::string Method(const std::string& object, const std::string& name, const std::vector<std::string>& args) {
  return Arguments(args) + object + "dup.v 0\n" + Property("", name) + "call.v argc=" + std::to_string(args.size()) +
         "\n";
}
// A global function value called with the global scope as this.
inline std::string CallGlobal(const std::string& name, const std::vector<std::string>& args) {
  return Arguments(args) + Call("@@GlobalScope@@", 0) + Global(name) + "call.v argc=" + std::to_string(args.size()) +
         "\n";
}
// new constructor(args...).
inline std::string New(const std::string& constructor, const std::vector<std::string>& args) {
  return Arguments(args) + constructor + Call("@@new@@", static_cast<int>(args.size()) + 1);
}
// An array literal of the values.
inline std::string ArrayOf(const std::vector<std::string>& values) {
  return Arguments(values) + Call("@@NewArray@@", static_cast<int>(values.size()));
}
// try { body } catch (e) { handler }: the exception lands in local e.
inline std::string TryCatch(const std::string& tag, const std::string& body, const std::string& handler) {
  return "push.i -1\nconv.i.v\npush.i catch_" + tag + "\nconv.i.v\n" + Call("@@try_hook@@", 2) + "popz.v\n" + body +
         Call("@@try_unhook@@", 0) + "popz.v\nb end_" + tag + "\ncatch_" + tag + ":\n" + SetLocal("e") + handler +
         Call("@@finish_catch@@", 0) + "popz.v\nend_" + tag + ":\n";
}
// Runs the code (which must throw) and shows "name: message" of what it
// threw.
inline std::string ShowThrown(const std::string& tag, const std::string& body) {
  return TryCatch(tag, body + "popz.v\n" + Show(Text("no exception")),
                  Show(Property(Local("e"), "name") + Text(": ") + "add.v.v mode=1\n" + Property(Local("e"), "message") +
                       "add.v.v mode=1\n"));
}
inline std::string Throw(const std::string& value) { return value + Call("@@throw@@", 1) + "popz.v\n"; }
// A comparison in the object mode, shown as 1 or 0.
inline std::string ShowCompare(const std::string& left, const std::string& right, int relation) {
  return Show(left + right + "set.v.v cmp=" + std::to_string(relation) + "\nconv.b.i\nconv.i.v\n");
}
inline std::string Undefined() { return Real("0") + Call("@@delete@@", 1); }

}  // namespace jsgame
