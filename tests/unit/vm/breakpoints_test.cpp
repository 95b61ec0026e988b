// The breakpoint table and its arming, the break word's stop and resume, the
// step and pause rules of the debugging loop, and the array-index check.
#include "vm/breakpoints.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_handles.h"
#include "debug/debug_link.h"
#include "debug/profiler.h"
#include "debug/debug_startup.h"
#include "support/vm_fixture.h"
#include "vm/vm_exec.h"

namespace {

using mkgame::CodeEntry;
using mkgame::ScriptEntry;

// Bytes of operand after a word, by its first type field.
constexpr int kOperandBytes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// Walks the bytecode from one instruction to the next and lists their byte offsets. A word with
// bit 0x40000000 set carries an operand, whose size comes from the type in bits 16 to 19. So a
// push.i at 0 takes 4 + 4 bytes and the next word is at 8; a push.d there takes 4 + 8 and the next
// is at 20. The loop ends when no whole word is left.
std::vector<int32_t> InstructionOffsets(const VMBuffer* code) {
  std::vector<int32_t> out;
  for (int32_t pc = 0; pc + 4 <= code->length;) {
    out.push_back(pc);
    uint32_t word;
    std::memcpy(&word, code->words + pc, 4);
    pc += 4 + ((word & 0x40000000u) ? kOperandBytes[(word >> 16) & 0xF] : 0);
  }
  return out;
}

uint32_t WordAt(const VMBuffer* code, int32_t offset) {
  uint32_t word;
  std::memcpy(&word, code->words + offset, 4);
  return word;
}

// What Hold saw at one stop. Without a running context the code is empty and the numbers are -1;
// recordedCalls tells how many test_record calls had run by then.
struct Stop {
  std::string code;
  int32_t pc;
  int line;
  int32_t depth;
  int recordedCalls;
};

// Runs games with a debugger feigned as connected. When the loop stops it calls Hold, which notes
// the place in stops_ and plays the matching entry of actions_, so a test sets up its actions,
// runs the code and then compares the stops.
class BreakpointTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    DebuggerConnected = true;
    VM_SetWaitHook(&Hold);
    // Both lists are static and outlive the fixture object, so they are emptied before each test.
    stops_.clear();
    actions_.clear();
  }
  void TearDown() override {
    // Breakpoints, the hook and the requests are global and would reach the next test if left set.
    // The table is cleared before the base class tears down its own state.
    VM_ClearBreakpoints();
    VM_SetWaitHook(nullptr);
    DebuggerConnected = false;
    Profiler_SetPaused(false);  // a stop pauses the profiler
    DebugStepRequest = DebugStepRequestState{};
    DebugPauseRequest.store(0);
    DebugHandles_Reset();
    VMTest::TearDown();
  }

  // Gives every loaded code record of a name a source of lines "L1", "L2", ...
  // and a line table putting its instructions on them, by count per line.
  void SetLines(const std::string& name, const std::vector<int>& perLine) {
    // On the heap because the code records keep a bare pointer to its text, which must not move.
    auto source = std::make_unique<std::string>();
    std::vector<size_t> lineStart;
    for (size_t i = 0; i < perLine.size(); ++i) {
      // Where each line starts in the text: "L1\n" is 3 bytes, so the starts are 0, 3, 6 and so
      // on.
      lineStart.push_back(source->size());
      *source += "L" + std::to_string(i + 1) + "\n";
    }
    for (CCode* c = Code_ListHead(); c; c = c->next) {
      if (!c->name || name != c->name || !c->code) continue;
      const std::vector<int32_t> offsets = InstructionOffsets(c->code);
      std::vector<uint32_t> entries;
      size_t at = 0;
      for (size_t line = 0; line < perLine.size(); ++line) {
        for (int k = 0; k < perLine[line] && at < offsets.size(); ++k, ++at) {
          // An entry is two words: the instruction's byte offset, then the position in the source
          // where its line starts.
          entries.push_back(static_cast<uint32_t>(offsets[at]));
          entries.push_back(static_cast<uint32_t>(lineStart[line]));
        }
      }
      auto* table = new VMBuffer;
      table->words = new uint8_t[entries.size() * 4];
      std::memcpy(table->words, entries.data(), entries.size() * 4);
      table->length = static_cast<int32_t>(entries.size() * 4);
      table->ownsWords = true;
      // The record's earlier table is freed before it is replaced, so each matching record needs a
      // table of its own, while the source text is shared.
      delete c->lineTable;
      c->lineTable = table;
      c->source = source->c_str();
    }
    // Moves the owner, not the string, so the pointers handed out above stay good for as long as
    // the fixture lives.
    sources_.push_back(std::move(source));
  }

  // A code address is the handle of the bytecode plus a byte offset, not a pointer into memory.
  uint64_t Address(CCode* code, int32_t offset) { return Debug_CodeHandle(code->code) + static_cast<uint32_t>(offset); }

  // Goes in two steps: the table gives the entry for pc, and the source text turns that entry into
  // a line number.
  static int LineOf(const VMExec* ctx) {
    return Code_GetLineNumber(Code_FindLineEntry(VM_LineTable(ctx), ctx->pc), VM_Source(ctx), nullptr);
  }

  // The stand-in for the link's hold: records where the game stopped and
  // does the next action (none: resume).
  static int Hold() {
    const VMExec* ctx = VM_CurrentContext;
    stops_.push_back(Stop{ctx && VM_CodeName(ctx) ? VM_CodeName(ctx) : "", ctx ? ctx->pc : -1, ctx ? LineOf(ctx) : -1,
                          ctx ? ctx->callDepth : -1, g_recorded.count});
    const size_t n = stops_.size();
    // The stop is already recorded, so the first one plays actions_[0]. With no action left it
    // returns 0 and the game runs on.
    return n <= actions_.size() && actions_[n - 1] ? actions_[n - 1]() : 0;
  }

  // The link's step command, from the current context.
  static int StepFromHere(int kind) {
    // Needs a running context, so it is for use from an action during a stop. In the cases below
    // kind 0 steps into, 1 over and 2 out; the line and depth noted here are where the step starts
    // from. The 1 goes back to the loop as Hold's result.
    const VMExec* ctx = VM_CurrentContext;
    DebugStepRequest.kind = kind;
    DebugStepRequest.code = VM_Source(ctx);
    DebugStepRequest.line = LineOf(ctx);
    DebugStepRequest.depth = ctx->callDepth;
    return 1;
  }

  // Static because the wait hook is a plain function pointer and Hold has no fixture object to
  // reach.
  static inline std::vector<Stop> stops_;
  static inline std::vector<std::function<int()>> actions_;
  std::vector<std::unique_ptr<std::string>> sources_;
};

// Gives the first record of that name, or null if none has it.
CCode* CodeNamed(const char* name) {
  for (CCode* c = Code_ListHead(); c; c = c->next) {
    if (c->name && std::strcmp(c->name, name) == 0) return c;
  }
  return nullptr;
}

TEST_F(BreakpointTest, OnlyInstructionStartsOfLiveCodeAreArmed) {
  LoadGame({{"main", "push.i 1\npush.d 2.5\npopz.d\npopz.i\npush.i 0\nconv.i.v\nret.v\n"}});
  CCode* main = codes_[0];
  VMBuffer* code = main->code;
  // A copy of the untouched bytecode, to show that neither a refused address nor a disarmed
  // breakpoint leaves a trace.
  const std::vector<uint8_t> before(code->words, code->words + code->length);
  const uint64_t base = Debug_CodeHandle(code);
  ASSERT_NE(base, 0u);

  // push.i 1 takes bytes 0 to 7; push.d at 8 carries its double in 12 to 19.
  ASSERT_EQ(InstructionOffsets(code)[1], 8);
  const uint64_t refused[] = {
      base + 4,                                         // push.i's operand
      base + 12,                                        // push.d's operand, first word
      base + 16,                                        // its second word
      base + 10,                                        // inside a word
      base + static_cast<uint32_t>(code->length),       // past the end
      0,
      ~0ull,
      reinterpret_cast<uintptr_t>(code->words) + 8,     // the address as a pointer
      base + (1ull << 40) + 8,                          // a code id never handed out
      DebugHandle_ForObject(g_globalObject) + 8,        // a reference of another kind
  };
  // Arms after each attempt, so an address wrongly taken in would show in the bytes as well as in
  // the count.
  for (const uint64_t address : refused) {
    VM_AddBreakpoint(address);
    VM_ArmBreakpoints();
    EXPECT_EQ(VM_BreakpointCount(), 0) << std::hex << address;
    EXPECT_EQ(std::memcmp(before.data(), code->words, before.size()), 0) << std::hex << address;
    VM_DisarmBreakpoints();
  }

  VM_AddBreakpoint(base + 8);
  EXPECT_EQ(VM_BreakpointCount(), 1);
  EXPECT_EQ(std::memcmp(before.data(), code->words, before.size()), 0) << "adding writes nothing";
  // Only arming writes the break word, and only over the 4-byte instruction word at 8; the double
  // in bytes 12 to 19 is left alone.
  VM_ArmBreakpoints();
  EXPECT_EQ(WordAt(code, 8), kVMBreakpointWord);
  EXPECT_EQ(std::memcmp(before.data() + 12, code->words + 12, 8), 0) << "the operand stays";
  VM_DisarmBreakpoints();
  EXPECT_EQ(std::memcmp(before.data(), code->words, before.size()), 0);
}

TEST_F(BreakpointTest, TableKeepsOneEntryPerAddressAndAtMost255) {
  // The code only holds the breakpoints: it never runs.
  verifyCode_ = false;
  std::string text;
  // Each popz.i is a bare 4-byte word, so instruction i is at 4 * i.
  for (int i = 0; i < 260; ++i) text += "popz.i\n";
  LoadGame({{"main", text + "ret.i\n"}});
  CCode* main = codes_[0];
  VM_AddBreakpoint(Address(main, 0));
  VM_AddBreakpoint(Address(main, 0));
  EXPECT_EQ(VM_BreakpointCount(), 1);
  // Together with offset 0 this offers 256 different addresses, one more than the table holds.
  for (int i = 1; i < 256; ++i) VM_AddBreakpoint(Address(main, 4 * i));
  EXPECT_EQ(VM_BreakpointCount(), 255);
  // Read before arming. The popz.i words are all alike, so this one value serves to check any of
  // them later.
  const uint32_t plain = WordAt(main->code, 4 * 255);
  VM_ArmBreakpoints();
  EXPECT_EQ(WordAt(main->code, 4 * 254), kVMBreakpointWord);
  EXPECT_EQ(WordAt(main->code, 4 * 255), plain) << "the 256th was ignored";

  // A removed one gives its word back at once and its slot to the next.
  VM_RemoveBreakpoint(Address(main, 0));
  EXPECT_EQ(WordAt(main->code, 0), plain);
  VM_AddBreakpoint(Address(main, 4 * 255));
  EXPECT_EQ(VM_BreakpointCount(), 255);
  // No new arming call was made: while breakpoints are armed, an added one is written at once.
  EXPECT_EQ(WordAt(main->code, 4 * 255), kVMBreakpointWord);

  VM_ClearBreakpoints();
  EXPECT_EQ(VM_BreakpointCount(), 0);
  for (int i = 0; i < 260; ++i) ASSERT_EQ(WordAt(main->code, 4 * i), plain) << i;
}

TEST_F(BreakpointTest, RecordsSharingBytecodeShareItsNameAndDyingCodeGivesItsWordsBack) {
  // Neither buffer owns these bytes, so they can still be read after one of the buffers is
  // deleted.
  std::vector<uint8_t> words(16, 0);
  auto* first = new VMBuffer;
  auto* second = new VMBuffer;
  for (VMBuffer* b : {first, second}) {
    b->words = words.data();
    b->length = 16;
  }
  const uint64_t base = Debug_CodeHandle(first);
  EXPECT_EQ(Debug_CodeHandle(second), base);
  VM_AddBreakpoint(base + 4);
  VM_ArmBreakpoints();
  ASSERT_EQ(WordAt(second, 4), kVMBreakpointWord);

  delete second;  // armed: its word comes back before it goes
  EXPECT_EQ(WordAt(first, 4), 0u);
  // The entry goes as well, although the first buffer still uses the same bytes.
  EXPECT_EQ(VM_BreakpointCount(), 0);
  VMBuffer* found = nullptr;
  int32_t offset = 0;
  EXPECT_FALSE(Debug_ResolveCodeAddress(base + 4, &found, &offset)) << "a stale reference names nothing";
  VM_DisarmBreakpoints();
  delete first;

  // This buffer does own its bytes, which are freed with it. Its breakpoint must leave the table
  // by then, or the arming below would write into freed memory.
  auto* owned = new VMBuffer;
  owned->words = new uint8_t[16]();
  owned->length = 16;
  owned->ownsWords = true;
  const uint64_t address = Debug_CodeHandle(owned) + 8;
  VM_AddBreakpoint(address);
  ASSERT_EQ(VM_BreakpointCount(), 1);
  delete owned;
  EXPECT_EQ(VM_BreakpointCount(), 0);
  VM_ArmBreakpoints();  // writes nowhere (the sanitizer build watches)
  VM_DisarmBreakpoints();
}

TEST_F(BreakpointTest, StopsBeforeItsInstructionWhichRunsOnceAfterResume) {
  LoadGame({{"main", "push.i 7\nconv.i.v\ncall.i test_record argc=1\npopz.v\npush.i 3\nconv.i.v\nret.v\n"}});
  CCode* main = codes_[0];
  VM_AddBreakpoint(Address(main, 8));  // the call, which has an operand
  VM_ArmBreakpoints();

  // No actions are set, so Hold returns 0 at the stop and the code runs on to its own result.
  EXPECT_EQ(Run(0).real, 3.0);
  ExpectNoErrors();
  ASSERT_EQ(stops_.size(), 1u);
  EXPECT_EQ(stops_[0].pc, 8);
  EXPECT_EQ(stops_[0].recordedCalls, 0) << "stopped before the call";
  ASSERT_EQ(g_recorded.count, 1);
  EXPECT_EQ(g_recorded.args[0].real, 7.0);

  // Still set, and armed again after the stop.
  EXPECT_EQ(WordAt(main->code, 8), kVMBreakpointWord);
  EXPECT_EQ(Run(0).real, 3.0);
  EXPECT_EQ(stops_.size(), 2u);
  // One call for each run: the stop neither skips an instruction nor runs one twice.
  EXPECT_EQ(g_recorded.count, 2);
}

TEST_F(BreakpointTest, ABreakWordInTheGamesOwnCodeDoesNothing) {
  DebuggerConnected = false;
  VM_SetWaitHook(nullptr);
  LoadGame({{"main", "push.i 4\n00000008 : 0000ffff break\nconv.i.v\nret.v\n"}});
  // The 4 pushed before the break word comes back unchanged, so the word takes nothing from the
  // stack and adds nothing.
  EXPECT_EQ(Run(0).real, 4.0);
  ExpectNoErrors();
}

// The first entry of stops is the breakpoint itself, where the step is asked for; the second is
// where that step must end.
struct StepCase {
  const char* name;
  const char* breakIn;  // code of the breakpoint, on its first instruction
  int kind;
  std::vector<std::pair<std::string, int>> stops;  // code and line
};

class DebugStepTest : public BreakpointTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(DebugStepTest, StopsWhereTheStepRulesSay) {
  const StepCase& c = GetParam();
  // main: line 1 calls scr_inner, line 2 calls test_record, line 3 returns.
  LoadGame({{"main", "push.i 5\nconv.i.v\ncall.i scr_inner argc=1\npopz.v\n"
                     "push.i 7\nconv.i.v\ncall.i test_record argc=1\npopz.v\n"
                     "push.i 1\nconv.i.v\nret.v\n"},
            {"gml_Script_scr_inner", "push.v $argument0$\ncall.i test_record argc=1\npopz.v\n"
                                     "push.i 2\nconv.i.v\nret.v\n", 1}},
           {{true, "scr_inner", 1}});
  // Main has 11 instructions, 4 + 4 + 3. The popz.v after each call shares the call's line, which
  // matters when a step comes back from the script.
  SetLines("main", {4, 4, 3});
  SetLines("gml_Script_scr_inner", {3, 3});
  VM_AddBreakpoint(Address(CodeNamed(c.breakIn), 0));
  VM_ArmBreakpoints();
  // Only the first stop asks for a step; at the second there is no action left and the game runs
  // to its end.
  actions_ = {[&] { return StepFromHere(c.kind); }};

  EXPECT_EQ(Run(0).real, 1.0);
  ExpectNoErrors();
  EXPECT_EQ(g_recorded.count, 2);
  ASSERT_EQ(stops_.size(), c.stops.size());
  for (size_t i = 0; i < stops_.size(); ++i) {
    EXPECT_EQ(stops_[i].code, c.stops[i].first) << "stop " << i;
    EXPECT_EQ(stops_[i].line, c.stops[i].second) << "stop " << i;
  }
  EXPECT_EQ(DebugStepRequest.kind, -1) << "a stop ends the step";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DebugStepTest,
    ::testing::Values(
        StepCase{"OverPassesTheCalledScript", "main", 1, {{"main", 1}, {"main", 2}}},
        StepCase{"IntoStopsInTheCalledScript", "main", 0, {{"main", 1}, {"gml_Script_scr_inner", 1}}},
        StepCase{"OverInsideTheScriptGoesToItsNextLine", "gml_Script_scr_inner", 1,
                 {{"gml_Script_scr_inner", 1}, {"gml_Script_scr_inner", 2}}},
        StepCase{"OutStopsBackInTheCaller", "gml_Script_scr_inner", 2,
                 {{"gml_Script_scr_inner", 1}, {"main", 1}}}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// No breakpoint is set here. The request alone stops the run at pc 0, and the stop sets it back to
// 0, so the following instructions run without another stop.
TEST_F(BreakpointTest, APauseRequestStopsAtTheNextInstructionOnce) {
  LoadGame({{"main", "push.i 2\nconv.i.v\ncall.i test_record argc=1\npopz.v\npush.i 9\nconv.i.v\nret.v\n"}});
  DebugPauseRequest.store(1);
  EXPECT_EQ(Run(0).real, 9.0);
  ASSERT_EQ(stops_.size(), 1u);
  EXPECT_EQ(stops_[0].pc, 0);
  EXPECT_EQ(DebugPauseRequest.load(), 0);
  EXPECT_EQ(g_recorded.count, 1);
}

// Runs the same index check with and without a debugger. The allowed range is 0 to 31999: -1 and
// 32000 each give their own message, while 0 and 31999 pass.
TEST_F(BreakpointTest, ArrayIndexCheckInBothLoops) {
  struct Case {
    int index;
    const char* message;  // null: no error
  };
  const Case cases[] = {
      {-1, "Array index must be +'ve"}, {32000, "Array index must be < 32000"}, {31999, nullptr}, {0, nullptr}};
  for (const bool debugging : {false, true}) {
    DebuggerConnected = debugging;
    for (const Case& c : cases) {
      LoadGame({{"main", "push.i " + std::to_string(c.index) + "\n00000008 : ffff0fff break\nconv.i.v\nret.v\n"}});
      const RValue v = Run(0);
      const std::string errors = Errors();
      if (c.message) {
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.index << " debugging " << debugging << errors;
      } else {
        EXPECT_EQ(errors.find("Array index"), std::string::npos) << c.index << errors;
        EXPECT_EQ(errors.find("ERROR"), std::string::npos) << c.index << errors;
        // The check reads the index without taking it, so conv.i.v and ret.v hand the same number
        // back.
        EXPECT_EQ(v.real, c.index) << "the index stays on the stack";
      }
    }
  }
  // The index check is also a break instruction, yet with the debugger connected it must not count
  // as a breakpoint and call Hold.
  EXPECT_TRUE(stops_.empty());
}

}  // namespace
