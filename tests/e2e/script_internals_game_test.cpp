// Games that reach for the run-time's internals: the compiler's internal
// built-ins ("@@...@@") called where its code never calls them, and the
// internal properties ("[[...]]") of script objects given values the game
// made. A plain game is refused when it is loaded; a JavaScript-mode game
// gets the script errors a game sees for what is not there, and nothing that
// a game made is ever followed as a pointer or a code address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/js_game.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace jsgame;

// A pointer value of the number (ptr()).
std::string Pointer(const std::string& number) { return Real(number) + Call("ptr", 1); }
// An object literal of one property.
std::string ObjectOf(const std::string& name, const std::string& value) {
  return value + Text(name) + Call("@@NewObject@@", 2);
}
// The function value called with the global scope as this.
std::string CallValue(const std::string& function, const std::vector<std::string>& args) {
  return Arguments(args) + Call("@@GlobalScope@@", 0) + function + "call.v argc=" + std::to_string(args.size()) +
         "\n";
}
std::string TypeOf(const std::string& push) { return push + Call("@@typeof@@", 1); }

TEST(ScriptInternalsGame, APlainGameThatCallsTheCompilersInternalsIsRefusedAtLoad) {
  const std::string before = "push.s \"before\"\nconv.s.v\n" + Call("show_debug_message", 1) + "popz.v\n";
  const struct {
    const char* name;
    std::string code;
    const char* called;
  } kCases[] = {
      // A handler at an address the code works out, then a throw of a
      // number that the handler would read as a text.
      {"a handler at a computed address",
       before + "push.i -1\nconv.i.v\npush.i 8\npush.i 4\nadd.i.i\nconv.i.v\n" + Call("@@try_hook@@", 2) +
           "popz.v\npush.l 4702111234474983745\nconv.l.v\n" + Call("@@throw@@", 1) + "popz.v\n",
       "@@try_hook@@"},
      {"a constructor at a forged address",
       before + ObjectOf("[[Construct]]", Pointer("1111638594")) + Call("@@new@@", 1) + "popz.v\n", "@@NewObject@@"},
      {"a throw", before + Real("5") + Call("@@throw@@", 1) + "popz.v\n", "@@throw@@"},
      {"the running instance as an object", before + Call("@@This@@", 0) + "popz.v\n", "@@This@@"},
      {"the global scope", before + Call("@@GlobalScope@@", 0) + "popz.v\n", "@@GlobalScope@@"},
      {"a value released", before + Real("1") + Call("@@delete@@", 1) + "popz.v\n", "@@delete@@"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    JsGame game;
    game.flags = 0;
    game.code = {{"gml_RoomCC_rm_0_Create", c.code}};
    const Played p = Play(game);
    EXPECT_EQ(p.result.exitCode, 1) << p.result.out << p.result.err;
    EXPECT_FALSE(p.result.timedOut);
    EXPECT_NE(p.output.find("Error on load\nCode entry gml_RoomCC_rm_0_Create is invalid at 0x"), std::string::npos)
        << p.output;
    EXPECT_NE(p.output.find(std::string(": calls ") + c.called + ", which only games in object mode have\n"),
              std::string::npos)
        << p.output;
    EXPECT_EQ(p.output.find("before"), std::string::npos) << p.output;
  }
}

// The internal built-ins are called by the compiler's code itself: no name
// a game reads gives one as a function value, so a handler is never set at an
// address the game picks.
TEST(ScriptInternalsGame, TheInternalBuiltinsAreNoFunctionValues) {
  JsGame game;
  std::string a;
  // The handler's call through a value, with a finally address the code
  // works out, and then a throw of a number: the throw lands in the catch
  // around it, as any other.
  a += ShowThrown("hook", CallValue(Global("@@try_hook@@"), {Real("-1"), Real("12")}) + "popz.v\n" +
                              "push.l 4702111234474983745\nconv.l.v\n" + Call("@@throw@@", 1));
  a += ShowThrown("tw", CallValue(Element(Global("tw"), Text("@@try_hook@@")), {Real("12"), Real("-1")}));
  a += Show(TypeOf(Element(Global("tw"), Text("@@new@@"))));
  a += Show(TypeOf(Element(Global("tw"), Text("@@NewObject@@"))));
  // The run-time's public built-ins stay function values.
  a += Show(TypeOf(Element(Global("tw"), Text("show_debug_message"))));
  a += Show(Text("after"));
  game.code = {{"gml_RoomCC_rm_0_Create", a}};
  const Played p = Play(game);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"ReferenceError: Invalid callv target",
                                             "ReferenceError: Invalid callv target",
                                             "undefined",
                                             "undefined",
                                             "function",
                                             "after"};
  EXPECT_EQ(Lines(p.output), expected) << p.output;
}

// Internal properties are set by the run-time alone: a game's object literal,
// property store, element store or global variable of such a name sets none,
// so a pointer the game made is never called.
TEST(ScriptInternalsGame, AGameNeverSetsAnInternalProperty) {
  JsGame game;
  std::string a;
  a += ShowThrown("construct", ObjectOf("[[Construct]]", Pointer("1111638594")) + Call("@@new@@", 1));
  a += ShowThrown("cpp", CallValue(ObjectOf("[[Call_Cpp]]", Pointer("1094795585")), {}));
  a += ShowThrown("script", CallValue(ObjectOf("[[Call_Script]]", Pointer("1094795585")), {}));
  a += ShowThrown("instanceof",
                  Arguments({ObjectOf("[[HasInstance]]", Pointer("1094795585")), Call("@@NewObject@@", 0)}) +
                      Call("@@instanceof@@", 2));
  // o["[[Call_Cpp]]"] = ptr, then o().
  a += Call("@@NewObject@@", 0) + SetLocal("o");
  a += SetElement(Local("o"), Text("[[Call_Cpp]]"), Pointer("1094795585"));
  a += ShowThrown("element", CallValue(Local("o"), {}));
  // o.[[Construct]] = ptr (a property of the game's variable name), then new o.
  a += SetProperty(Local("o"), "[[Construct]]", Pointer("1111638594"));
  a += ShowThrown("property", Local("o") + Call("@@new@@", 1));
  // Object.defineProperty(o, "[[Construct]]", {value: ptr}).
  a += ShowThrown("define", Method(Global("Object"), "defineProperty",
                                   {Local("o"), Text("[[Construct]]"), ObjectOf("value", Pointer("1111638594"))}));
  // A global variable of an internal property's name: the global object's
  // own lookup stays the run-time's.
  a += Pointer("1094795585") + SetGlobal("[[GetOwnProperty]]");
  a += Show(TypeOf(Global("Math")));
  a += Show(Text("after"));
  game.code = {{"gml_RoomCC_rm_0_Create", a}};
  const Played p = Play(game);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {
      "TypeError: Trying to construct something that isn't a function",
      "TypeError: Invalid callv target #1",
      "TypeError: Invalid callv target #1",
      "TypeError: Trying to find instances of something which isn't a function (2)",
      "TypeError: Invalid callv target #1",
      "TypeError: Trying to construct something that isn't a function",
      "TypeError: NoMessage",
      "object",
      "after"};
  EXPECT_EQ(Lines(p.output), expected) << p.output;
}

}  // namespace

}  // namespace QZ_UNITY_ID
