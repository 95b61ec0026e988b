// Games whose code is bytecode, built by mkgame from assembler text and run
// by the real runner.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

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

// A game of one room. Code entry 0 is the room's creation code; objects,
// instances and scripts are recipe JSON lists. The objects, rooms and code
// are written in the layout of the bytecode version.
struct BytecodeGame {
  std::vector<Code> code;
  std::string objects = "[]";
  std::string instances = "[]";
  std::string scripts = "[]";
  std::string timeLines;  // a TMLN list when set
  int version = 15;
  int roomSpeed = 0;  // the room's default when 0

  std::string Recipe() const {
    std::string entries;
    for (const Code& c : code) {
      if (!entries.empty()) entries += ",\n";
      entries += R"({"name": )" + Quoted(c.name) + R"(, "arguments": )" + std::to_string(c.arguments) +
                 R"(, "asm": )" + Quoted(c.assembly) + "}";
    }
    const std::string v = std::to_string(version);
    return R"({"chunks": [{"tag": "GEN8", "name": "Bytecode", "room_order": [0], "version": )" + v + "},\n" +
           R"({"tag": "OBJT", "objects": )" + objects + "},\n" + R"({"tag": "SCPT", "scripts": )" + scripts +
           "},\n" + (timeLines.empty() ? "" : R"({"tag": "TMLN", "timelines": )" + timeLines + "},\n") +
           R"({"tag": "CODE", "entries": [)" + entries + "]},\n" + R"({"tag": "ROOM", "version": )" + v +
           R"(, "rooms": [{"name": "rm", "creation_code": 0, )" +
           (roomSpeed > 0 ? R"("speed": )" + std::to_string(roomSpeed) + ", " : std::string()) +
           R"("instances": )" + instances + "}]}]}";
  }
};

void MakeGame(const RunFolder& run, const std::string& recipe) {
  WriteFileBytes(run / "recipe.json", recipe);
  RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
  ASSERT_EQ(made.exitCode, 0) << made.err << "\n" << recipe;
}

// -headless ends the run after the first room's creation code (or at the
// first error, which is fatal).
RunResult RunHeadless(const RunFolder& run, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"-game", "game.win", "-headless", "-output", "o.txt", "-debugoutput", "log.txt"};
  args.insert(args.end(), extra.begin(), extra.end());
  return run.Run(kRunner, {.args = args});
}

// show_debug_message of the value that the instructions push.
std::string Show(const std::string& push) { return push + "call.i show_debug_message argc=1\npopz.v\n"; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The body of the first chunk with the tag in a container.
size_t ChunkBody(const std::string& bytes, const char* tag) {
  for (size_t at = 8; at + 8 <= bytes.size();) {
    uint32_t length;
    std::memcpy(&length, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, tag) == 0) return at + 8;
    at += 8 + length;
  }
  return std::string::npos;
}

TEST(Bytecode, RoomCreationCodeShowsDebugMessagesInBothLayouts) {
  for (int version : {15, 14}) {
    SCOPED_TRACE(version);
    RunFolder run;
    BytecodeGame game;
    game.version = version;
    // Old code has no popz: the call's result is stored away instead.
    std::string text = Show("push.d 2.5\nconv.d.v\ncall.i string argc=1\n") +
                       Show("push.i 3\nconv.i.v\ncall.i string argc=1\n");
    if (version < 15) {
      for (size_t at; (at = text.find("popz.v")) != std::string::npos;) {
        text.replace(at, 6, "pop.v.v $discarded$ scope=global");
      }
    }
    game.code = {{"gml_Room_rm_Create", text}};
    MakeGame(run, game.Recipe());
    RunResult r = RunHeadless(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFileText(run / "o.txt"), "2.50\n3\n");
    EXPECT_EQ(r.out, "");  // headless: the log only
  }
}

TEST(Bytecode, DebugMessagesGoToTheStandardOutputToo) {
  RunFolder run;
  BytecodeGame game;
  game.code = {{"gml_Room_rm_Create", Show("push.s \"hello\"\nconv.s.v\n")}};
  MakeGame(run, game.Recipe());
  // Not headless: the game runs on until it is ended from outside.
  RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-output", "o.txt"},
                                  .terminateWhenFile = "o.txt",
                                  .terminateText = "hello\n"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("hello\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFileText(run / "o.txt"), "hello\n");
}

TEST(Bytecode, ReadingAnUnsetInstanceVariableIsFatal) {
  RunFolder run;
  BytecodeGame game;
  game.code = {{"gml_Room_rm_Create", Show("push.s \"not reached\"\nconv.s.v\n")},
               {"gml_Object_obj_reader_Create_0", Show("push.v $hp$\n")}};
  game.objects = R"([{"name": "obj_reader", "events": {"create": 1}}])";
  game.instances = R"([{"x": 0, "y": 0, "object": 0, "id": 100001}])";
  MakeGame(run, game.Recipe());
  RunResult r = RunHeadless(run);
  EXPECT_EQ(r.exitCode, 255);
  const std::string out = ReadFileText(run / "o.txt");
  EXPECT_EQ(out.rfind("ERROR!!! :: ", 0), 0u) << out;
  EXPECT_NE(out.find("Variable obj_reader.hp(100000, -2147483648) not set before reading it."), std::string::npos)
      << out;
  EXPECT_EQ(out.find("not reached"), std::string::npos);
}

// Not headless: the game reaches its step events, and the fatal report ends
// the main loop by itself.
TEST(Bytecode, GoingToARoomThatDoesNotExistReportsTheStepEventAndStopsTheGame) {
  RunFolder run;
  BytecodeGame game;
  game.code = {{"gml_Room_rm_Create", Show("push.s \"start\"\nconv.s.v\n")},
               {"gml_Object_obj_leaper_Step_0", "push.i 99\nconv.i.v\ncall.i room_goto argc=1\npopz.v\n" +
                                                    Show("push.s \"after\"\nconv.s.v\n")}};
  game.objects = R"([{"name": "obj_leaper", "events": {"step": 1}}])";
  game.instances = R"([{"x": 0, "y": 0, "object": 0, "id": 100001}])";
  MakeGame(run, game.Recipe());
  RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-output", "o.txt"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(r.timedOut);
  const std::string hashes(92, '#');
  const std::string report = "ERROR!!! :: " + hashes + "\nFATAL ERROR in\naction number 1\nof  Step Event0\n" +
                             "for object obj_leaper:\n\n\nUnexisting room number: 99\n" +
                             "at gml_Object_obj_leaper_Step_0\n" + hashes + "\n" + std::string(92, '-') + "\n" +
                             "called from - room_goto\n\n";
  // The code runs on to its end; the game stops after the frame.
  EXPECT_EQ(ReadFileText(run / "o.txt"), "start\n" + report + "after\n");
  EXPECT_NE(r.out.find(report), std::string::npos) << r.out;
}

// A time line started in the create event: its moments at 0 and 5 run in
// the time-line stage of steps 1 and 6, before the step events.
TEST(Bytecode, TimeLineMomentsAtZeroAndFiveRunInStepsOneAndSix) {
  RunFolder run;
  BytecodeGame game;
  game.code = {{"gml_Room_rm_Create", "push.i 0\npop.v.i $steps$ scope=global\n"},
               {"gml_Object_obj_clock_Create_0",
                "push.i 0\npop.v.i $timeline_index$\npush.i 1\npop.v.i $timeline_running$\n"},
               {"gml_Object_obj_clock_Step_0",
                "push.v $steps$ scope=global\npush.i 1\nadd.i.v\npop.v.v $steps$ scope=global\n" +
                    Show("push.v $steps$ scope=global\n") +
                    "push.v $steps$ scope=global\npush.i 8\nset.i.v cmp=eq\nbf done\n"
                    "call.i game_end argc=0\npopz.v\ndone:\n"},
               {"gml_Timeline_tl_two_0", Show("push.s \"moment 0\"\nconv.s.v\n")},
               {"gml_Timeline_tl_two_5", Show("push.s \"moment 5\"\nconv.s.v\n")}};
  game.objects = R"([{"name": "obj_clock", "events": {"create": 1, "step": 2}}])";
  game.instances = R"([{"x": 0, "y": 0, "object": 0, "id": 100001}])";
  game.timeLines = R"([{"name": "tl_two", "moments": [{"time": 0, "code": 3}, {"time": 5, "code": 4}]}])";
  MakeGame(run, game.Recipe());
  RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-output", "o.txt"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(ReadFileText(run / "o.txt")),
            (std::vector<std::string>{"moment 0", "1", "2", "3", "4", "5", "moment 5", "6", "7", "8"}));
}

// The frame tick waits for the room speed: the milliseconds from the first step
// to the twenty-first, as current_time sees them. Lower bounds only: a slow
// machine takes longer, never shorter.
double MillisecondsForTwentySteps(int roomSpeed) {
  RunFolder run;
  BytecodeGame game;
  game.roomSpeed = roomSpeed;
  game.code = {{"gml_Room_rm_Create", "push.i 0\npop.v.i $steps$ scope=global\n"},
               {"gml_Object_obj_clock_Step_0",
                "push.v $steps$ scope=global\npush.i 1\nadd.i.v\npop.v.v $steps$ scope=global\n"
                "push.v $steps$ scope=global\npush.i 1\nset.i.v cmp=eq\nbf later\n"
                "push.v $current_time$\npop.v.v $t0$ scope=global\n"
                "later:\n"
                "push.v $steps$ scope=global\npush.i 21\nset.i.v cmp=eq\nbf done\n" +
                    Show("push.v $current_time$\npush.v $t0$ scope=global\nsub.v.v\n") +
                    "call.i game_end argc=0\npopz.v\ndone:\n"}};
  game.objects = R"([{"name": "obj_clock", "events": {"step": 1}}])";
  game.instances = R"([{"x": 0, "y": 0, "object": 0, "id": 100001}])";
  MakeGame(run, game.Recipe());
  RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-output", "o.txt"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(ReadFileText(run / "o.txt"));
  EXPECT_EQ(lines.size(), 1u) << ReadFileText(run / "o.txt");
  return lines.empty() ? 0.0 : std::stod(lines[0]);
}

TEST(Bytecode, StepsArePacedAtTheRoomSpeed) {
  // 20 frames of 100 ms, and of 33.3 ms: far more than the little work they do.
  EXPECT_GE(MillisecondsForTwentySteps(10), 1800.0);
  EXPECT_GE(MillisecondsForTwentySteps(30), 600.0);
}

TEST(Bytecode, IntegerDivisionByZeroIsAnErrorButRealDivisionGivesInfinity) {
  RunFolder run;
  BytecodeGame game;
  game.code = {{"gml_Room_rm_Create", Show("push.d 1\npush.d 0\ndiv.d.d\nconv.d.v\n") +
                                          Show("push.i 1\npush.i 0\ndiv.i.i\nconv.i.v\n")}};
  MakeGame(run, game.Recipe());
  RunResult r = RunHeadless(run);
  EXPECT_EQ(r.exitCode, 255);
  const std::vector<std::string> lines = Lines(ReadFileText(run / "o.txt"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "inf");
  EXPECT_EQ(lines[1].rfind("ERROR!!! :: ", 0), 0u);
  EXPECT_NE(ReadFileText(run / "o.txt").find("\nDoDiv :: Divide by zero\n"), std::string::npos);
}

TEST(Bytecode, WithAllVisitsTheInstancesFromTheLastToTheFirst) {
  RunFolder run;
  BytecodeGame game;
  game.code = {{"gml_Room_rm_Create",
                "push.i -3\npushenv done\nbody:\n" + Show("push.v $name$\n") + "done:\npopenv body\n"},
               {"gml_Object_A_Create_0", "push.s \"A\"\npop.v.s $name$\n"},
               {"gml_Object_B_Create_0", "push.s \"B\"\npop.v.s $name$\n"},
               {"gml_Object_C_Create_0", "push.s \"C\"\npop.v.s $name$\n"}};
  game.objects = R"([{"name": "A", "events": {"create": 1}}, {"name": "B", "events": {"create": 2}},
                     {"name": "C", "events": {"create": 3}}])";
  game.instances = R"([{"x": 0, "y": 0, "object": 0, "id": 100001}, {"x": 0, "y": 0, "object": 1, "id": 100002},
                       {"x": 0, "y": 0, "object": 2, "id": 100003}])";
  MakeGame(run, game.Recipe());
  RunResult r = RunHeadless(run);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFileText(run / "o.txt"), "C\nB\nA\n");
}

TEST(Bytecode, MultiplyingATextRepeatsItOnlyWithTheCountOnTheLeft) {
  RunFolder run;
  BytecodeGame game;
  game.code = {{"gml_Room_rm_Create", Show("push.i 3\npush.s \"ab\"\nmul.s.i\nconv.s.v\n") +
                                          Show("push.s \"ab\"\npush.i 3\nmul.i.s\nconv.s.v\n")}};
  MakeGame(run, game.Recipe());
  RunResult r = RunHeadless(run);
  EXPECT_EQ(r.exitCode, 255);
  const std::string out = ReadFileText(run / "o.txt");
  EXPECT_EQ(out.rfind("ababab\nERROR!!! :: ", 0), 0u) << out;
  EXPECT_NE(out.find("\nDoMul :: Execution Error\n"), std::string::npos) << out;
}

// An object whose create event calls a script; the room's code shows the
// script's result.
BytecodeGame ScriptGame() {
  BytecodeGame game;
  game.code = {{"gml_Room_rm_Create", Show("push.v $result$ scope=global\n")},
               {"gml_Object_obj_a_Create_0",
                "push.d 4\nconv.d.v\ncall.i scr_twice argc=1\npop.v.v $result$ scope=global\n"},
               {"gml_Script_scr_twice", "push.v $argument0$\npush.i 2\nmul.i.v\nret.v\n", 1}};
  game.objects = R"([{"name": "obj_a", "events": {"create": 1}}])";
  game.instances = R"([{"x": 0, "y": 0, "object": 0, "id": 100001}])";
  game.scripts = R"([{"name": "scr_twice", "code": "gml_Script_scr_twice"}])";
  return game;
}

TEST(Bytecode, TraceNamesEveryCodeRunAndEveryScriptCall) {
  RunFolder run;
  MakeGame(run, ScriptGame().Recipe());
  RunResult r = RunHeadless(run, {"-trace"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFileText(run / "o.txt"), "8\n");
  const std::string log = ReadFileText(run / "log.txt");
  const size_t create = log.find("script = gml_Object_obj_a_Create_0\n");
  const size_t call = log.find("script call = scr_twice\n");
  const size_t room = log.find("script = gml_Room_rm_Create\n");
  ASSERT_NE(create, std::string::npos) << log;
  ASSERT_NE(call, std::string::npos) << log;
  ASSERT_NE(room, std::string::npos) << log;
  EXPECT_LT(create, call);
  EXPECT_LT(call, room);
  // Without -trace nothing of it.
  RunFolder quiet;
  MakeGame(quiet, ScriptGame().Recipe());
  EXPECT_EQ(RunHeadless(quiet).exitCode, 0);
  EXPECT_EQ(ReadFileText(quiet / "log.txt").find("script = "), std::string::npos);
}

TEST(Bytecode, OldExecutionRunsNoCode) {
  RunFolder run;
  MakeGame(run, ScriptGame().Recipe());
  RunResult r = RunHeadless(run, {"-oldexec", "-trace"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFileText(run / "o.txt"), "");
  EXPECT_EQ(ReadFileText(run / "log.txt").find("script = "), std::string::npos);
}

// A call through script_execute, and a runaway recursion that ends with an
// error instead of exhausting the machine.
TEST(Bytecode, ScriptExecuteAndRunawayRecursion) {
  RunFolder run;
  BytecodeGame game;
  game.code = {{"gml_Room_rm_Create", Show("push.d 5\nconv.d.v\npush.d 0\nconv.d.v\ncall.i script_execute argc=2\n") +
                                          Show("call.i scr_forever argc=0\n")},
               {"gml_Script_scr_twice", "push.v $argument0$\npush.i 2\nmul.i.v\nret.v\n", 1},
               {"gml_Script_scr_forever", "call.i scr_forever argc=0\nret.v\n"}};
  game.scripts = R"([{"name": "scr_twice", "code": "gml_Script_scr_twice"},
                     {"name": "scr_forever", "code": "gml_Script_scr_forever"}])";
  MakeGame(run, game.Recipe());
  RunResult r = RunHeadless(run);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_FALSE(r.timedOut);
  const std::string out = ReadFileText(run / "o.txt");
  EXPECT_EQ(out.rfind("10\nERROR!!! :: ", 0), 0u) << out;
  EXPECT_NE(out.find("Stack overflow"), std::string::npos) << out;
}

TEST(Bytecode, AFunctionThatDoesNotExistStopsTheLoadWithExitOne) {
  RunFolder run;
  BytecodeGame game;
  game.code = {{"gml_Room_rm_Create", "call.i no_such_fn argc=0\npopz.v\n"}};
  MakeGame(run, game.Recipe());
  RunResult r = RunHeadless(run);
  EXPECT_EQ(r.exitCode, 1);
  const std::string out = ReadFileText(run / "o.txt");
  EXPECT_NE(out.find("Error on load\nUnable to find function no_such_fn\n"), std::string::npos) << out;
  EXPECT_EQ(ReadFileText(run / "log.txt").find("Run_Start"), std::string::npos);
}

// A reference chain that leaves the code would patch bytes elsewhere in the
// game data: it is refused as a load error.
TEST(Bytecode, AReferenceChainThatLeavesTheCodeIsALoadError) {
  struct Case {
    const char* tag;
    size_t firstField;  // offset of the first entry's "first" word in the chunk body
    const char* message;
  } cases[] = {
      {"FUNC", 4 + 8, "Error on load\nA reference to function show_debug_message lies outside the code\n"},
      {"VARI", 12 + 16, "Error on load\nA reference to variable hp lies outside the code\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    RunFolder run;
    BytecodeGame game;
    game.code = {{"gml_Room_rm_Create", Show("push.v $hp$\n")}};
    MakeGame(run, game.Recipe());
    std::string bytes = ReadFileText(run / "game.win");
    const size_t body = ChunkBody(bytes, c.tag);
    ASSERT_NE(body, std::string::npos);
    // The first reference now points at the header chunk.
    const uint32_t outside = 8;
    std::memcpy(bytes.data() + body + c.firstField, &outside, 4);
    WriteFileBytes(run / "game.win", bytes);
    RunResult r = RunHeadless(run);
    EXPECT_EQ(r.exitCode, 1);
    const std::string out = ReadFileText(run / "o.txt");
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

}  // namespace

// Code that would make the machine read one kind of stack item as another
// (a number taken for a with-block's record or a text, a branch into the
// operand of an instruction, a stack that runs empty, a call given more
// arguments than were pushed) is refused when the game is loaded, naming the
// code entry, the offset and the reason: nothing of the game runs, and the
// process ends with exit code 1 instead of crashing.
TEST(Bytecode, CodeThatMisreadsTheStackIsRefusedAtLoad) {
  const std::string before = Show("push.s \"before\"\nconv.s.v\n");  // 24 bytes
  const struct {
    const char* name;
    std::string code;
    const char* reason;
  } kCases[] = {
      {"a number as a with-block's record", before + "body:\npush.l 4096\npopenv body\n",
       "at 0x24: pops a with-block record where an int64 lies"},
      {"a number as a queue of instances", before + "push.l 4096\npush.l 4096\nbody:\npopenv body\n",
       "at 0x30: pops a with-block record where an int64 lies"},
      {"a number as a text", before + "push.l 4096\npopz.s\n", "at 0x24: pops a text where an int64 lies"},
      {"an operator on the wrong kinds", before + "push.i 1\npush.i 2\nadd.s.s\npopz.s\n",
       "at 0x28: pops a text where an int32 lies"},
      {"a branch into an operand", before + "b 0x00000020\npush.d 1\npopz.d\n",
       "at 0x18: branches into the middle of an instruction"},
      {"a stack that runs empty", before + "popz.v\n", "at 0x18: pops a value from an empty stack"},
      {"a call of more arguments than were pushed",
       before + "push.d 1\nconv.d.v\ncall.i show_debug_message argc=2\npopz.v\n",
       "at 0x28: calls with 2 arguments where the stack holds 1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RunFolder run;
    BytecodeGame game;
    game.code = {{"gml_Room_rm_Create", c.code}};
    MakeGame(run, game.Recipe());
    RunResult r = RunHeadless(run);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_FALSE(r.timedOut);
    const std::string out = ReadFileText(run / "o.txt");
    EXPECT_NE(out.find(std::string("Error on load\nCode entry gml_Room_rm_Create is invalid ") + c.reason + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("before"), std::string::npos) << out;
    EXPECT_EQ(ReadFileText(run / "log.txt").find("Run_Start"), std::string::npos);
  }
}

}  // namespace QZ_UNITY_ID
