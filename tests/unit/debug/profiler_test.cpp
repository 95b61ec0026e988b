/*
 * Drives the profiler with a clock that moves only when a test advances it, so every time can be
 * checked exactly. Tests set the profiler up, open a frame, nest sections inside it and close them
 * in reverse order. The results are then read as the node tree, as the words of a frame record or
 * debugger packet, or as the lines of a text dump. The profiler, function table, settings and
 * clock are global, so the fixture resets them around each test.
 */
#include "debug/profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "debug/profiler_internal.h"
#include "ds/buffer.h"
#include "support/run_process.h"
#include "vm/code_record.h"
#include "vm/vm_jit.h"
#include "core/startup_settings.h"
#include "io/game_data.h"

namespace {

// Microseconds: the dump test advances it by 5000 and 2000 inside two frames and expects a total
// of 7 ms.
int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

void NoOp(RValue*, CInstance*, CInstance*, int, RValue*) {}

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whatever an earlier test set up (the debugger link sets the profiler up).
    Profiler_Free();
    g_now = 1000;
    Profiler_SetClockForTest(FakeClock);
    // An empty table makes the first function a test adds number 0, which the dump test relies on
    // when it opens built-in section 0.
    Function_FreeTable();
    g_startupSettings = StartupSettings{};
    g_startupSettings.headless = true;
    g_startupSettings.debugOutputFileSet = true;
    // Messages about dumps land in this file, where two tests look for them.
    g_startupSettings.debugOutputFile = folder_ / "debug.txt";
    g_gameHeader.gameName = "Prof Game";
  }
  void TearDown() override {
    // The profiler is freed while the fake clock is still in place; only then is the clock taken
    // away.
    Profiler_Free();
    Profiler_SetClockForTest(nullptr);
    Function_FreeTable();
    g_startupSettings = StartupSettings{};
    g_gameHeader = GameHeader{};
  }
  // Opens a section at the current time and closes it after the duration.
  static void Section(int category, int id, int64_t micros) {
    // Since End closes the section opened last, a Section call between another Begin and End
    // becomes a child, and its time counts for the parent as well.
    Profiler_Begin(category, id);
    g_now += micros;
    Profiler_End();
  }
  TempFolder folder_;
};

// Packs the category into the top four bits and the id into the lower 28, as the tree's nodes hold
// it. The words sent to the debugger use another code, category * 100000 + id, so category 6 with
// id 21 appears there as 600021.
uint32_t Key(uint32_t category, uint32_t id) { return category << 28 | id; }

// A reader of the little-endian words of a buffer.
struct Words {
  const IBuffer& buffer;
  int32_t at = 0;
  uint32_t U32() {
    uint32_t v = 0;
    // A read past the used size gives 0, yet the position still moves on. A test that expects
    // zeros should therefore also check the size.
    if (at + 4 <= buffer.GetUsedSize()) std::memcpy(&v, buffer.data + at, 4);
    at += 4;
    return v;
  }
  float F32() {
    const uint32_t v = U32();
    float f;
    // Copies the bits of the word into the float; a cast would convert the number instead.
    std::memcpy(&f, &v, 4);
    return f;
  }
};

TEST_F(ProfilerTest, SectionsFormATreeByPathAndTheFrameRecordCarriesIt) {
  Profiler_Init(nullptr, 0);
  Profiler_SetDebuggerEnabled(true);
  Profiler_BeginFrame();
  ASSERT_TRUE(ProfilingFlag);
  Profiler_BeginStep();
  g_now += 100;
  Profiler_Begin(PROFILE_CODE, 5);
  g_now += 100;
  Section(PROFILE_BUILTIN, 7, 50);
  g_now += 150;
  Profiler_End();
  Profiler_Begin(PROFILE_STAGE, 12);
  Section(PROFILE_BUILTIN, 7, 30);  // the same function under another section: a node of its own
  Section(PROFILE_BUILTIN, 7, 20);  // and again under the same one: the same node
  Profiler_End();
  g_now += 10;
  Profiler_EndStep();
  g_now += 40;
  Profiler_EndFrame();

  const std::vector<ProfilerNode>& nodes = Profiler_Nodes();
  // The count includes the root at index 0. It has to match exactly, because the loop below
  // indexes the expected rows by node number.
  ASSERT_EQ(nodes.size(), 6u);
  struct Expected {
    uint32_t key;
    uint64_t calls, total;
    int32_t child, sibling;
  };
  // Key, calls, total time, first child, next sibling; -1 means no link. Totals include children:
  // node 2 has 100 + 50 + 150 = 300, and the step has 100 + 300 + 50 + 10 = 460. The root's own
  // calls and total stay 0.
  const Expected expected[] = {
      {0, 0, 0, 1, -1},
      {Key(6, 21), 1, 460, 2, -1},
      {Key(1, 5), 1, 300, 3, 4},
      {Key(0, 7), 1, 50, -1, -1},
      {Key(6, 12), 1, 50, 5, -1},
      {Key(0, 7), 2, 50, -1, -1},
  };
  for (size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nodes[i].key, expected[i].key);
    EXPECT_EQ(nodes[i].calls, expected[i].calls);
    EXPECT_EQ(nodes[i].totalTime, expected[i].total);
    EXPECT_EQ(nodes[i].firstChild, expected[i].child);
    EXPECT_EQ(nodes[i].nextSibling, expected[i].sibling);
  }

  // Frame time, step time, node count, then per node: code, frame time and
  // the links' low 16 bits (none is 0xFFFF).
  const std::vector<uint32_t> record = Profiler_FrameRecord();
  // The frame takes 460 + 40 = 500. Each link word holds the child in its low half and the sibling
  // in its high half, so 0x00040003 on the code node means child 3 and sibling 4.
  const std::vector<uint32_t> want = {500,        460, 6,          //
                                      0,          0,   0xFFFF0001, //
                                      600021,     460, 0xFFFF0002, //
                                      100005,     300, 0x00040003, //
                                      7,          50,  0xFFFFFFFF, //
                                      600012,     50,  0xFFFF0005, //
                                      7,          50,  0xFFFFFFFF};
  EXPECT_EQ(record, want);
  // The node frame times went into the record and start again.
  for (const ProfilerNode& n : Profiler_Nodes()) EXPECT_EQ(n.frameTime, 0u);
}

TEST_F(ProfilerTest, TheProfilerBlockCarriesTheTreeOnceAndThenStartsAfresh) {
  Profiler_Init(nullptr, 0);
  Profiler_SetDebuggerEnabled(true);
  for (int frame = 0; frame < 2; ++frame) {
    Profiler_BeginFrame();
    Profiler_BeginStep();
    Section(PROFILE_STAGE, 4, 200);
    Profiler_EndStep();
    g_now += 800;
    Profiler_EndFrame();
    g_now += 15000;
  }
  IBuffer block(4, kBufferGrow, 1);
  // While a frame is open the block is empty.
  Profiler_BeginFrame();
  // Writing during an open frame yields a single zero word and throws nothing away: the next block
  // still reports both earlier frames.
  Profiler_WriteToPacket(&block);
  EXPECT_EQ(block.GetUsedSize(), 4);
  EXPECT_EQ(Words{block}.U32(), 0u);
  Profiler_EndFrame();
  g_now += 1000;

  IBuffer full(4, kBufferGrow, 1);
  Profiler_WriteToPacket(&full);
  Words w{full};
  EXPECT_EQ(w.U32(), 3u);  // frames
  EXPECT_FLOAT_EQ(w.F32(), 2.0f + 0.0f);  // frame ms: two of 1000 and one empty frame
  EXPECT_FLOAT_EQ(w.F32(), 0.4f);         // step ms
  // Frames start at 1000, 17000 and 33000, so the two intervals of 16 ms add up to 32 ms.
  EXPECT_FLOAT_EQ(w.F32(), 32.0f);        // intervals between frame starts
  ASSERT_EQ(w.U32(), 3u);                 // root, DoAStep, HandleStep
  // Code, calls, total time, child and sibling. Links are full 32-bit words here, not 16-bit
  // halves as in the frame record, and both frames' steps of 200 add up to 400.
  const uint32_t nodes[3][5] = {{0, 0, 0, 1, 0xFFFFFFFF},
                                {600021, 2, 400, 2, 0xFFFFFFFF},
                                {600004, 2, 400, 0xFFFFFFFF, 0xFFFFFFFF}};
  for (const auto& node : nodes) {
    for (uint32_t field : node) EXPECT_EQ(w.U32(), field);
  }
  EXPECT_EQ(w.U32(), 1u);  // the frame record follows
  // Three frames of 3 + 3 * 3 words; the tree lasts until a block is sent.
  const int32_t recordWords = (full.GetUsedSize() - w.at) / 4;
  EXPECT_EQ(recordWords, 3 * 12);
  // Skips the records of the first two frames, 12 words each, to reach the empty one. It still
  // lists three nodes because the tree outlives a frame, although no section ran in it.
  w.at += 24 * 4;
  EXPECT_EQ(w.U32(), 0u);  // the empty frame's time
  EXPECT_EQ(w.U32(), 0u);  // its step
  EXPECT_EQ(w.U32(), 3u);  // its nodes
  EXPECT_EQ(w.U32(), 0u);  // the root's code

  // The block emptied the tree: the next one is empty again.
  IBuffer again(4, kBufferGrow, 1);
  Profiler_WriteToPacket(&again);
  EXPECT_EQ(again.GetUsedSize(), 4);
  EXPECT_EQ(Words{again}.U32(), 0u);
  // Only the root is left, as in a tree that has recorded nothing.
  EXPECT_EQ(Profiler_Nodes().size(), 1u);
  EXPECT_TRUE(Profiler_FrameRecord().empty());
}

TEST_F(ProfilerTest, AFrameOfTheRootAloneRecordsNoNodes) {
  Profiler_Init(nullptr, 0);
  Profiler_SetDebuggerEnabled(true);
  Profiler_BeginFrame();
  g_now += 700;
  Profiler_EndFrame();
  // The count says 1 for the root, but no node words follow it. A reader must not expect three
  // more words in this case.
  EXPECT_EQ(Profiler_FrameRecord(), (std::vector<uint32_t>{700, 0, 1}));
  IBuffer block(4, kBufferGrow, 1);
  Profiler_WriteToPacket(&block);
  Words w{block};
  EXPECT_EQ(w.U32(), 1u);
  // Steps over the three floats: frame, step and interval times.
  w.at += 12;
  EXPECT_EQ(w.U32(), 1u);  // node count, no nodes
  EXPECT_EQ(w.U32(), 1u);  // the record
  EXPECT_EQ(w.U32(), 700u);
  // One word for the frame count, three floats, the node count, the record flag and the record's
  // three words make nine.
  EXPECT_EQ(block.GetUsedSize(), 9 * 4);
}

TEST_F(ProfilerTest, OnlyASetUpUnpausedProfilerWithTheDebuggersRequestProfiles) {
  // Before set-up the debugger's request does nothing.
  Profiler_SetDebuggerEnabled(true);
  Profiler_BeginFrame();
  EXPECT_FALSE(ProfilingFlag);
  Profiler_EndFrame();

  Profiler_Init(nullptr, 0);
  Profiler_BeginFrame();
  // The request made before set-up was not remembered, so it has to be made again after
  // Profiler_Init.
  EXPECT_FALSE(ProfilingFlag) << "not asked for";
  Profiler_SetDebuggerEnabled(true);
  Profiler_BeginFrame();
  EXPECT_TRUE(ProfilingFlag);
  Profiler_SetPaused(true);
  EXPECT_FALSE(ProfilingFlag) << "pausing stops at once";
  Profiler_EndFrame();
  Profiler_BeginFrame();
  EXPECT_FALSE(ProfilingFlag);
  Profiler_EndFrame();
  // A frame that was paused before its end isn't counted, nor is one begun while paused.
  EXPECT_EQ(Profiler_FrameCount(), 0u);
  Profiler_SetPaused(false);
  Profiler_BeginFrame();
  Profiler_End();  // nothing open: nothing happens
  Profiler_SetDebuggerEnabled(false);
  EXPECT_FALSE(ProfilingFlag);
  Profiler_EndFrame();
  // Turning the request off in mid-frame drops that frame too, even though it began with profiling
  // on.
  EXPECT_EQ(Profiler_FrameCount(), 0u);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Padded(const std::string& text, size_t width) {
  // The comparison guards the unsigned subtraction: a text longer than the width is returned
  // unchanged instead of asking for a huge count of spaces.
  return text + std::string(text.size() < width ? width - text.size() : 0, ' ');
}

TEST_F(ProfilerTest, TheMachinesWordForNativeCallsFollowsTheFlagAtOnce) {
  // Native code reads the flag through the machine's word before each
  // script call; every change the profiler makes reaches it straight away.
  const auto flagInWord = [] { return (g_vmNativeCalls >> 32 & 0xFF) != 0; };
  Profiler_Init(nullptr, 0);
  EXPECT_FALSE(flagInWord());
  Profiler_SetDebuggerEnabled(true);
  Profiler_BeginFrame();
  ASSERT_TRUE(ProfilingFlag);
  EXPECT_TRUE(flagInWord());
  Profiler_SetPaused(true);
  EXPECT_FALSE(ProfilingFlag);
  EXPECT_FALSE(flagInWord());
  Profiler_SetPaused(false);
  Profiler_BeginFrame();
  EXPECT_TRUE(flagInWord());
  Profiler_SetDebuggerEnabled(false);
  EXPECT_FALSE(flagInWord());
  Profiler_BeginFrame();
  EXPECT_FALSE(flagInWord());
  Profiler_SetDebuggerEnabled(true);
  Profiler_BeginFrame();
  EXPECT_TRUE(flagInWord());
  Profiler_Free();
  EXPECT_FALSE(flagInWord());
}

TEST_F(ProfilerTest, TheDumpListsMergedRowsLargestTimeFirst) {
  Function_Add("array_length", NoOp, 1);
  CCode walk(2, 0);
  // The row for code section 2 takes its name from this record.
  walk.name = "gml_Script_walk";
  const std::string file = folder_ / "prof.txt";
  Profiler_Init(file.c_str(), 0);
  EXPECT_EQ(Profiler_DumpFileName(), file) << "a name with a folder is used as it is";

  Profiler_BeginFrame();  // dumping profiles from the first frame
  Profiler_BeginStep();
  g_now += 100;
  Section(PROFILE_BUILTIN, 0, 300);
  g_now += 100;
  Section(PROFILE_CODE, 2, 1000);
  g_now += 500;
  Profiler_EndStep();  // 2000
  g_now += 1000;
  Profiler_Begin(PROFILE_STAGE, 12);
  g_now += 100;
  Section(PROFILE_BUILTIN, 0, 200);
  g_now += 900;
  Profiler_End();  // 1200
  g_now += 800;
  Profiler_EndFrame();  // 5000

  // Time between frames belongs to no frame, so these 11 ms are missing from the frame total of 7
  // ms.
  g_now += 11000;
  Profiler_BeginFrame();
  Profiler_BeginStep();
  g_now += 200;
  Section(2, 3, 100);  // a category without names
  g_now += 700;
  Profiler_EndStep();  // 1000
  g_now += 1000;
  Profiler_EndFrame();  // 2000

  // Finishing writes the dump by itself; the test makes no call to Profiler_Dump.
  Profiler_Finish();
  const std::vector<std::string> lines = Lines(ReadFileText(file));
  const std::vector<std::string> head = {
      "Prof Game (Win32)",
      "",
      Padded("Frame Count:", 30) + " 2",
      Padded("Frame total ms:", 30) + " 7",
      Padded("Average frame time(ms):", 30) + " 3.50",
      Padded("Average step time(ms):", 30) + " 1.50",
      "",
      Padded("CALL", 50) + " " + Padded("MS/FRAME", 12) + " " + Padded("MS/CALL", 12) + " CALLS/FRAME",
  };
  ASSERT_EQ(lines.size(), head.size() + 5) << ReadFileText(file);
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]);
  struct Row {
    const char* name;
    const char* values;
  };
  // Ms per frame, ms per call and calls per frame over two frames. array_length ran 300 under the
  // step and 200 under the draw stage: 500 in two calls gives 0.250, 0.250 and 1.000. Rows are
  // ordered by total time with children included, so the step's 3000 comes first.
  const Row rows[] = {
      {"[DoAStep]", "1.500        1.500        1.000"},
      {"[DrawRoom]", "0.600        1.200        0.500"},
      {"gml_Script_walk", "0.500        1.000        0.500"},
      {"array_length", "0.250        0.250        1.000"},  // two nodes, one row
      {"<?>", "0.050        0.100        0.500"},
  };
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(lines[head.size() + i], Padded(rows[i].name, 50) + " " + rows[i].values);
  }
  EXPECT_NE(ReadFileText(folder_ / "debug.txt").find("Dumping profile data to " + file + "\n"), std::string::npos);
}

TEST_F(ProfilerTest, ADumpAfterNoFramePrintsZeroAverages) {
  const std::string file = folder_ / "empty.txt";
  Profiler_Init(file.c_str(), 0);
  Profiler_Dump();
  const std::vector<std::string> lines = Lines(ReadFileText(file));
  // Only the eight heading lines appear. With a frame count of 0 the averages must print as 0.00,
  // not as the result of dividing by zero.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], Padded("Frame Count:", 30) + " 0");
  EXPECT_EQ(lines[3], Padded("Frame total ms:", 30) + " 0");
  EXPECT_EQ(lines[4], Padded("Average frame time(ms):", 30) + " 0.00");
  EXPECT_EQ(lines[5], Padded("Average step time(ms):", 30) + " 0.00");
}

TEST_F(ProfilerTest, TheIntervalDumpsWhenMoreThanItsSecondsHavePassed) {
  const std::string file = folder_ / "interval.txt";
  Profiler_Init(file.c_str(), 1);
  auto frame = [] {
    Profiler_BeginFrame();
    g_now += 1000;
    Profiler_EndFrame();
  };
  frame();  // the clock of the interval starts here
  g_now += 999000;
  // The first frame ended at 2000 and this one ends at 1002000, exactly 1000000 microseconds
  // later. The interval has to be exceeded, so no file exists yet.
  frame();  // exactly one second later: not yet
  EXPECT_EQ(std::fopen(file.c_str(), "r"), nullptr);
  frame();
  // A count of 3 shows that the dump comes after the closing frame has been counted.
  EXPECT_EQ(Lines(ReadFileText(file)).at(2), Padded("Frame Count:", 30) + " 3");
}

TEST_F(ProfilerTest, AFileThatCannotBeOpenedIsReportedAndTheProfileGoesOn) {
  ASSERT_TRUE(WriteFileBytes(folder_ / "plain", "x"));
  // "plain" is an ordinary file, so no path below it can be opened.
  const std::string file = folder_ / "plain/prof.txt";
  Profiler_Init(file.c_str(), 0);
  Profiler_BeginFrame();
  Profiler_EndFrame();
  Profiler_Finish();
  EXPECT_NE(ReadFileText(folder_ / "debug.txt").find("Dumping profile data to " + file + "\n...FAILED to open file\n"),
            std::string::npos);
  EXPECT_EQ(Profiler_FrameCount(), 1u);
}

}  // namespace
