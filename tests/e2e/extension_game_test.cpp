// Extension libraries as a bytecode game uses them on the real runner: the
// test library copied into the game's folder, defined and called with
// external_define and external_call or through the game's EXTN packages, the
// callbacks it is handed, and the names that must never load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/audio_game.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;

const std::string kRunner = QZ_RUNNER_PATH;
const std::string kLibrary = QZ_TEST_EXTENSION_PATH;
// Tests match this text both ways: its absence shows that a define worked, and the number of times
// it appears gives the number of defines refused.
constexpr const char* kDefineError = "Error defining an external function.";

// One finished run: `run` keeps the exit code and the process's own output, while `log` joins the
// two text files the runner was told to write.
struct Played {
  RunResult run;
  std::string log;
};

// Builds and runs the game inside the given folder, so libraries must be copied there before this
// call. It uses EXPECT because the ASSERT macros need a function returning void; after a failed
// write or a timeout it still returns, and the caller's checks run on whatever was logged. The
// exit code is left to the caller.
Played Play(const RunFolder& run, AudioGame& game, std::vector<std::string> extraArgs = {}) {
  Played p;
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.args.insert(options.args.end(), extraArgs.begin(), extraArgs.end());
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  p.run = run.Run(kRunner, options);
  EXPECT_FALSE(p.run.timedOut);
  // Positions in the log follow the files, with out.txt first, not the time of printing. A message
  // written to both files would be counted twice by Count.
  p.log = ReadFileText(run / "out.txt") + ReadFileText(run / "debug.txt");
  return p;
}

void CopyLibrary(const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(kLibrary, to, std::filesystem::copy_options::overwrite_existing);
}

// Counts matches that do not overlap, so "aa" is found once in "aaa". The part must not be empty,
// because the search moves on by its length.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Produces the code for a define, which leaves the new function's id as its value and so can be
// nested inside another call. Define("ext.so", "add", 0, {0, 0}) becomes external_define("ext.so",
// "add", 0, 0, 2, 0, 0): the count comes from the list, then one type follows per argument. Type 0
// is a real and 1 a string.
std::string Define(const std::string& dll, const std::string& name, int resultType, std::vector<int> types) {
  std::vector<std::string> args = {Text(dll), Text(name), Real("0"), Real(std::to_string(resultType)),
                                   Real(std::to_string(types.size()))};
  for (int t : types) args.push_back(Real(std::to_string(t)));
  return CallWith("external_define", args);
}

// The Other event the library's posts raise: one line per event.
std::string EventPrinter() {
  // The key is pushed before the map because the last value pushed is the first argument. The
  // result goes through string so that the numeric field can be joined to text by add.v.v.
  auto field = [](const std::string& key) {
    return Text(key) + Read("async_load") + Call("ds_map_find_value", 2) + Call("string", 1);
  };
  // Joins the pieces from left to right, giving lines such as "event call 7 from the library" from
  // source "call", number 7 and the extra text. The tests count events by the leading "event ", so
  // other output must not contain it.
  return Text("event ") + field("source") + "add.v.v\n" + Text(" ") + "add.v.v\n" + field("number") + "add.v.v\n" +
         Text(" ") + "add.v.v\n" + field("extra") + "add.v.v\n" + Call("show_debug_message", 1) + "popz.v\n";
}

// Defines and calls functions of each shape, hands the callbacks over and
// frees the library.
AudioGame CallingGame() {
  AudioGame game;
  game.newAudio = false;
  game.steps = 5;
  std::string& c = game.create;
  c += WriteGlobal("add", Define("ext.so", "add", 0, {0, 0}));
  c += WriteGlobal("greet", Define("ext.so", "greet", 1, {1}));
  // The numbered form takes no count: the three argument types 1, 0, 1 come first and the result
  // type 0 last. They must match the string, real, string passed in case 2, whose expected 5.50
  // equals 2 + 0.5 + 3.
  c += WriteGlobal("measure", CallWith("external_define3", {Text("ext.so"), Text("measure"), Real("1"), Real("0"),
                                                            Real("1"), Real("0")}));
  // Only a result type is given here, and case 3 passes eight reals. The expected 36 is 1 + 2 +
  // ... + 8 with every argument 1.
  c += WriteGlobal("weigh", CallWith("external_define8", {Text("ext.so"), Text("weigh8"), Real("0")}));
  c += WriteGlobal("none", CallWith("external_define0", {Text("ext.so"), Text("no_text"), Real("1")}));
  // Declared as taking a string, yet case 8 passes it a buffer address; the text it returns must
  // be what was written into that buffer.
  c += WriteGlobal("peek", Define("ext.so", "peek", 1, {1}));
  c += WriteGlobal("post", Define("ext.so", "post_event", 0, {0}));
  c += WriteGlobal("posttw", Define("ext.so", "post_from_thread", 0, {0}));
  c += WriteGlobal("buf", CallWith("buffer_create", {Real("16"), Real("1"), Real("1")}));
  c += Discard(CallWith("buffer_write", {ReadGlobal("buf"), Real("11"), Text("inbuf")}));
  // Only defined, not called: the define itself hands the callbacks over, so it stands ahead of
  // both calls that post events.
  c += Discard(Define("ext.so", "RegisterCallbacks", 0, {}));
  c += Discard(CallWith("external_call", {ReadGlobal("posttw"), Real("9")}));
  // The order matters. Cases 0 to 9 need the library loaded, case 10 frees it, case 11 uses an id
  // from before the free, and case 12 defines the function afresh. The positions are the indexes
  // both tests read, so a new case belongs at the end. In cases 10 and 13 the discarded call
  // leaves nothing behind, and the text beside it is the value printed.
  c += PrintCases({
      CallWith("external_call", {ReadGlobal("add"), Real("2"), Real("3")}),                          // 0
      CallWith("external_call", {ReadGlobal("greet"), Text("bob")}),                                 // 1
      CallWith("external_call3", {ReadGlobal("measure"), Text("ab"), Real("0.5"), Text("xyz")}),     // 2
      CallWith("external_call8", {ReadGlobal("weigh"), Real("1"), Real("1"), Real("1"), Real("1"), Real("1"),
                                  Real("1"), Real("1"), Real("1")}),                                  // 3
      CallWith("external_call0", {ReadGlobal("none")}),                                              // 4
      CallWith("external_call", {ReadGlobal("add"), Real("2")}),                                     // 5
      CallWith("external_call", {Real("9999"), Real("1"), Real("2")}),                               // 6
      Define("ext.so", "add", 0, {0, 1, 0, 0, 0}),                                                   // 7
      CallWith("external_call", {ReadGlobal("peek"), CallWith("buffer_get_address", {ReadGlobal("buf")})}),  // 8
      CallWith("external_call", {ReadGlobal("post"), Real("7")}),                                    // 9
      Text("free") + Discard(CallWith("external_free", {Text("ext.so")})),                           // 10
      CallWith("external_call", {ReadGlobal("add"), Real("2"), Real("3")}),                          // 11
      CallWith("external_call", {Define("ext.so", "add", 0, {0, 0}), Real("2"), Real("3")}),         // 12
      // n = 2 with three types after it.
      Discard(CallWith("external_define", {Text("ext.so"), Text("add"), Real("0"), Real("0"), Real("2"), Real("0"),
                                           Real("0"), Real("0")})) +
          Text("wrong count"),                                                                      // 13
  });
  game.other[70] = EventPrinter();
  return game;
}

TEST(ExtensionGame, DefinedFunctionsAreCalledWithEveryArgumentShape) {
  RunFolder run;
  CopyLibrary(run / "ext.so");
  AudioGame game = CallingGame();
  const Played p = Play(run, game);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  const auto values = PrintedCases(p.log);
  EXPECT_EQ(values.at(0), "5");
  EXPECT_EQ(values.at(1), "hello, bob");
  EXPECT_EQ(values.at(2), "5.50");
  EXPECT_EQ(values.at(3), "36");
  EXPECT_EQ(values.at(4), "");
  EXPECT_EQ(values.at(5), "0") << "the wrong number of arguments calls nothing";
  EXPECT_EQ(values.at(6), "0");
  EXPECT_EQ(values.at(7), "-1");
  EXPECT_NE(p.log.find("DLL functions with more than 4 arguments cannot have string arguments"), std::string::npos);
  EXPECT_EQ(values.at(8), "inbuf") << "a buffer's address reaches the library as its memory";
  EXPECT_NE(values.at(9), "0");
  EXPECT_EQ(values.at(11), "0") << "a freed library answers nothing";
  EXPECT_EQ(values.at(12), "5") << "defining again loads it again";
  EXPECT_NE(p.log.find("Wrong number of arguments to external_define()"), std::string::npos);
  // RegisterCallbacks posted one event while it was defined, post_event one more
  // and post_from_thread one from a thread of its own.
  EXPECT_TRUE(InOrder(p.log, {"event register 42 from the library", "event call 7 from the library"})) << p.log;
  // Looked for on its own, since an event posted from another thread has no fixed place among the
  // other two.
  EXPECT_NE(p.log.find("event thread 9 from the library"), std::string::npos) << p.log;
  EXPECT_EQ(Count(p.log, "event "), 3u);
}

// Runs the same game as the test above, so the differences come from the option alone. Even greet,
// which returns a string, gives 0. The one event left is the one from defining RegisterCallbacks;
// the two posting calls add none.
TEST(ExtensionGame, WithTheExtOptionEveryCallGivesZeroButCallbacksAreHanded) {
  RunFolder run;
  CopyLibrary(run / "ext.so");
  AudioGame game = CallingGame();
  const Played p = Play(run, game, {"-ext"});
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  const auto values = PrintedCases(p.log);
  for (size_t i : {0u, 2u, 3u, 9u, 12u}) EXPECT_EQ(values.at(i), "0") << "case " << i;
  EXPECT_EQ(values.at(1), "0");
  EXPECT_NE(p.log.find("event register 42 from the library"), std::string::npos) << p.log;
  EXPECT_EQ(Count(p.log, "event "), 1u);
}

// A C library that calls sin without having named the maths library when it
// was linked loads and answers: it finds the function among the program's own
// libraries, with the define as the game's first act.
TEST(ExtensionGame, ALibraryThatLeavesTheMathsLibraryUnnamedFindsItsFunctions) {
  RunFolder run;
  // Copied directly because CopyLibrary only copies the main test library.
  std::filesystem::copy_file(QZ_MATHS_EXTENSION_PATH, run / "maths.so");
  AudioGame game;
  game.newAudio = false;
  game.create += PrintCases({CallWith("external_call", {Define("maths.so", "ext_sine", 0, {0}), Real("0.5")})});
  const Played p = Play(run, game, {"-headless"});
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  // The sine of 0.5 is about 0.4794, which prints with two decimals as 0.48.
  EXPECT_EQ(PrintedCases(p.log).at(0), "0.48") << p.log;
  EXPECT_EQ(p.log.find(kDefineError), std::string::npos) << p.log;
}

TEST(ExtensionGame, LibrariesLoadOnlyFromTheProgramFolder) {
  RunFolder run;
  CopyLibrary(run / "ext.so");
  CopyLibrary(run / "lib/inner.so");
  // A library the game could have written itself: in its save area only.
  CopyLibrary(run.dataHome() + "/Test Game/saved.so");
  ASSERT_TRUE(WriteFileBytes(run / "junk.so", "not a library"));
  AudioGame game;
  game.newAudio = false;
  game.steps = 2;
  game.create = PrintCases({
      Define("saved.so", "add", 0, {0, 0}),               // 0
      Define("missing.so", "add", 0, {0, 0}),             // 1
      Define("libc.so.6", "abs", 0, {0}),                 // 2
      Define(run / "ext.so", "add", 0, {0, 0}),           // 3
      Define("lib/../ext.so", "add", 0, {0, 0}),          // 4
      Define("ext.so", "no_such_function", 0, {0, 0}),    // 5
      Define("lib/inner.so", "add", 0, {0, 0}),           // 6
      Define("lib\\inner.so", "add", 0, {0, 0}),          // 7
      Define("junk.so", "add", 0, {0, 0}),                // 8
  });
  const Played p = Play(run, game);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  const auto values = PrintedCases(p.log);
  // A name fails if the library is only in the save area (0), absent (1), a system library (2),
  // given by a path built from the run folder (3) or reached through ".." (4), though 3 and 4
  // point at a file that does exist there. In case 5 the library is present but the function is
  // not.
  for (size_t i = 0; i <= 5; ++i) EXPECT_EQ(values.at(i), "-1") << "case " << i;
  // Ids start at 0 and refused defines use none up, so the first success after six failures gets
  // 0.
  EXPECT_EQ(values.at(6), "0");
  // The backslash works as a folder separator, and defining the same function again gives a new
  // id.
  EXPECT_EQ(values.at(7), "1");
  EXPECT_EQ(values.at(8), "-1");
  EXPECT_NE(p.log.find("LoadLibraryA failed with error code"), std::string::npos);
  // Seven refusals: cases 0 to 5 and case 8.
  EXPECT_EQ(Count(p.log, kDefineError), 7u) << p.log;
}

// A package of the test library whose init and final functions are its own.
mkgame::ExtensionPackageFields Package(const std::string& init) {
  mkgame::ExtensionPackageFields package;
  package.name = "ext_pkg";
  mkgame::ExtensionFileFields file;
  file.fileName = "ext.so";
  file.initFunction = init;
  file.finalFunction = "ext_final_fn";
  // Each entry starts with the name the game calls, then the library's own name and a distinct id;
  // the result type and the argument types come last. A real is 2 here, not 0 as in
  // external_define, while a string is 1 in both. The init and final functions are named by the
  // first column.
  file.functions = {{"ext_add", "add", 0, 12, 2, {2, 2}},
                    {"ext_init_fn", "ext_init", 1, 12, 2, {}},
                    {"ext_final_fn", "ext_final", 2, 12, 2, {}},
                    {"ext_inits", "init_count", 3, 12, 2, {}},
                    {"ext_greet", "greet", 4, 12, 1, {1}}};
  package.files = {file};
  return package;
}

TEST(ExtensionGame, PackageFunctionsAreCalledByNameAndInitAndFinalRun) {
  RunFolder run;
  CopyLibrary(run / "ext.so");
  AudioGame game;
  game.newAudio = false;
  game.steps = 2;
  game.extensions = {Package("ext_init_fn")};
  game.create = PrintCases({CallWith("ext_add", {Real("2"), Real("3")}), CallWith("ext_inits", {}),
                            CallWith("ext_greet", {Text("pkg")})});
  const Played p = Play(run, game);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  const auto values = PrintedCases(p.log);
  EXPECT_EQ(values.at(0), "5");
  EXPECT_EQ(values.at(1), "1") << "the init function ran once before the first room";
  EXPECT_EQ(values.at(2), "hello, pkg");
  // Searched for in the process's own output, not in the log files the other checks use.
  EXPECT_NE(p.run.out.find("ext_final ran 1"), std::string::npos) << p.run.out;
}

TEST(ExtensionGame, AMissingInitFunctionStopsTheStart) {
  RunFolder run;
  CopyLibrary(run / "ext.so");
  AudioGame game;
  game.newAudio = false;
  game.steps = 2;
  game.extensions = {Package("missing_init")};
  game.create = Discard(CallWith("show_debug_message", {Text("the first room started")}));
  const Played p = Play(run, game);
  // Finding this message also shows that the log was written, without which the absence checked
  // next would prove nothing.
  EXPECT_NE(p.log.find("Could not locate initialization function missing_init"), std::string::npos) << p.log;
  EXPECT_EQ(p.log.find("the first room started"), std::string::npos);
}

}  // namespace

}  // namespace QZ_UNITY_ID
