// The debugger's state record, field by field: without running code, while
// held at a breakpoint inside nested script calls, and the instance view.
#include "debug/debug_state.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/debug_handles.h"
#include "debug/debug_link.h"
#include "debug/profiler.h"
#include "ds/buffer.h"
#include "support/view_reader.h"
#include "support/vm_fixture.h"
#include "vm/breakpoints.h"
#include "vm/vm_exec.h"

namespace {

using mkgame::CodeEntry;
using mkgame::ScriptEntry;

// Writes the debugger's state record into a growing buffer and reads it back in the order sent, so
// one read too many or too few shifts every check after it. Instance views are decoded by a shared
// reader, and the sections that follow the globals by a shared helper when their flags are off.
// The position and call stack are there only while code runs, so one test stops at a breakpoint
// and writes its records from the wait hook. Breakpoints, hook and handles are global and are
// reset after each test.
constexpr int kInstanceFields = 79;  // before the instance's own variables

// The 79 fixed fields of an instance view as raw words, then its variables.
struct InstanceView {
  std::vector<uint32_t> fields;
  std::map<int32_t, double> variables;  // real variables by id

  // Field n sits at index n - 1. A field number of 0 or above 79 makes at() throw instead of
  // reading a neighbouring word.
  uint32_t U(int n) const { return fields.at(n - 1); }  // field numbers from 1
  int32_t S(int n) const { return static_cast<int32_t>(fields.at(n - 1)); }
  float F(int n) const {
    float f;
    std::memcpy(&f, &fields.at(n - 1), 4);
    return f;
  }
};

// Consumes exactly one view, so views written back to back can be read by calling it again. The
// variable count is followed by id, kind and an eight-byte real for each. The kind check does not
// stop the read, so a variable of another kind with a different payload size would put the reader
// out of step.
InstanceView ReadInstance(ViewReader& r) {
  InstanceView view;
  for (int i = 0; i < kInstanceFields; ++i) view.fields.push_back(r.U32());
  const uint32_t n = r.U32();
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t id = r.S32();
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
    view.variables[id] = r.F64();
  }
  return view;
}

// The sections after the globals: console text, six counts, and the
// instance list, graphics state and texture list when not asked for.
void ExpectTailOfUnaskedSections(ViewReader& r) {
  // The console text and the six counts are present whatever the flags and vary with the run, so
  // they are read only to move past them.
  r.Text();
  for (int i = 0; i < 6; ++i) r.U32();
  EXPECT_EQ(r.U32(), 0u) << "instance list";
  EXPECT_EQ(r.U32(), 0u) << "graphics state";
  EXPECT_EQ(r.U32(), 0u) << "texture list";
  EXPECT_EQ(r.Text(), "") << "output text";
  // Nothing may follow the output text. This also catches a section that was longer than the reads
  // above assumed.
  EXPECT_EQ(r.Left(), 0);
}

class DebugStateTest : public VMTest {
 protected:
  // These settings outlive the test object, so a breakpoint or hook left behind would act on the
  // next test that runs code. They are undone before the base fixture takes the VM down.
  void TearDown() override {
    VM_ClearBreakpoints();
    VM_SetWaitHook(nullptr);
    DebuggerConnected = false;
    Profiler_SetPaused(false);  // a stop pauses the profiler
    DebugHandles_Reset();
    VMTest::TearDown();
  }
  // Starts empty and grows as it is written. Alignment 1 leaves no padding between fields, which
  // the sequential reads rely on.
  Buffer_Standard out_{0, kBufferGrow, 1};
};

TEST_F(DebugStateTest, WithoutRunningCodeTheRecordStartsWithAllOnesAndTheGlobals) {
  LoadGame({{"main", "push.i 0\nconv.i.v\nret.v\n"}});
  Variable_FreeGlobalObject();
  // Five slots with only 1 and 4 filled: the record must hold two entries, each led by its slot
  // number, and not five.
  g_globalObject = QZObjectBase::Alloc(5, VALUE_UNSET);
  g_globalVariableCount = 5;
  RValue_SetReal(&g_globalObject->slots[1], 2.5);
  RValue_SetString(&g_globalObject->slots[4], "abc");
  ASSERT_EQ(VM_CurrentContext, nullptr);

  Debug_WriteState(&out_, kDebugStateGlobals);
  ViewReader r(out_);
  // With no current context the position is a single all-ones u64, and no locals, self or call
  // stack follow: the next word is already the globals count.
  EXPECT_EQ(r.U64(), 0xFFFFFFFFFFFFFFFFull);
  ASSERT_EQ(r.U32(), 2u) << "slots never set are left out";
  EXPECT_EQ(r.S32(), 1);
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(r.F64(), 2.5);
  EXPECT_EQ(r.S32(), 4);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.Text(), "abc");
  ExpectTailOfUnaskedSections(r);

  // The short record: globals, counts, instances.
  Buffer_Standard brief(0, kBufferGrow, 1);
  Debug_WriteStateShort(&brief, 0);
  ViewReader s(brief);
  // The short record has no position and no console text. Its flags are 0 here, so the globals
  // count is 0 although two globals are set.
  EXPECT_EQ(s.U32(), 0u);
  for (int i = 0; i < 6; ++i) s.U32();
  EXPECT_EQ(s.U32(), 0u);
  EXPECT_EQ(s.Left(), 0);
}

TEST_F(DebugStateTest, InstanceViewFieldByField) {
  AddObject(3, "obj_thing");
  const int32_t sprite = AddSprite(16, 8, 8, 4);
  CInstance* with = AddInstance(100001, 3, 40.0f, 50.0f);
  with->SetSpriteIndex(sprite);
  with->SetImageXScale(2.0f);
  with->SetAlarm(2, 7);
  RValue_SetReal(&with->slots[0], 11.0);
  CInstance* without = AddInstance(100002, 3, 1.0f, 2.0f);
  without->SetSpriteIndex(-1);

  // Both views go into one buffer, so the second reads correctly only if the first has exactly the
  // expected length.
  Debug_WriteInstance(&out_, with);
  Debug_WriteInstance(&out_, without);
  ViewReader r(out_);
  const InstanceView a = ReadInstance(r);
  const InstanceView b = ReadInstance(r);
  EXPECT_EQ(r.Left(), 0);

  EXPECT_EQ(a.U(1), 100001u);
  EXPECT_EQ(a.U(2), 3u);
  EXPECT_EQ(a.F(3), 40.0f);
  EXPECT_EQ(a.F(4), 50.0f);
  EXPECT_EQ(a.U(14), static_cast<uint32_t>(sprite));
  EXPECT_EQ(a.U(19), 1u) << "image_number";
  EXPECT_EQ(a.F(21), 2.0f);
  // The alarms take one field each from 23 on, so alarm 2 is field 25. An alarm that was not set
  // reads -1.
  EXPECT_EQ(a.S(23 + 2), 7) << "alarm[2]";
  EXPECT_EQ(a.S(23), -1) << "alarm[0]";
  // Size and offset are scaled: width 16 * 2 = 32 and x offset 8 * 2 = 16, while the y scale of 1
  // leaves 8 and 4.
  EXPECT_EQ(a.F(53), 32.0f) << "sprite_width";
  EXPECT_EQ(a.F(54), 8.0f) << "sprite_height";
  EXPECT_EQ(a.F(55), 16.0f) << "sprite_xoffset";
  EXPECT_EQ(a.F(56), 4.0f) << "sprite_yoffset";
  // The box is brought up to date: 16 pixels at scale 2 from x 40 - 16.
  EXPECT_EQ(a.S(51), 24) << "bbox_left";
  // The top edge is y 50 less the y offset of 4.
  EXPECT_EQ(a.S(49), 46) << "bbox_top";
  for (int n = 57; n <= 74; ++n) EXPECT_EQ(a.U(n), 0u) << "physics field " << n;
  EXPECT_EQ(a.S(75), -1) << "timeline_index";
  ASSERT_EQ(a.variables.size(), 1u);
  // Slot 0 of the instance is sent under variable id 100000, not under its slot number.
  EXPECT_EQ(a.variables.at(100000), 11.0);

  // No sprite is sent as -1, and the four size and offset fields then become 0 instead of keeping
  // stale values.
  EXPECT_EQ(b.U(14), 0xFFFFFFFFu);
  for (int n = 53; n <= 56; ++n) EXPECT_EQ(b.F(n), 0.0f) << n;
  EXPECT_TRUE(b.variables.empty());
}

// What the hold at the breakpoint saw.
Buffer_Standard* g_full = nullptr;
// The wait hook takes no arguments, so the test hands it its two buffers through these pointers.
// Both must be set before the code is run.
Buffer_Standard* g_bare = nullptr;
// Writes the same stop twice, with the low seven flags set and with none, so the two records
// differ only by what was asked for.
int HoldAndWrite() {
  Debug_WriteState(g_full, 0x7F);
  Debug_WriteState(g_bare, 0);
  return 0;
}

CCode* DebugStateCodeNamed(const char* name) {
  for (CCode* c = Code_ListHead(); c; c = c->next) {
    if (c->name && std::strcmp(c->name, name) == 0) return c;
  }
  return nullptr;
}

TEST_F(DebugStateTest, HeldInsideNestedScriptsTheRecordShowsPositionLocalsAndCallStack) {
  // main calls scr_a(5) with self 100011 and other 100012; scr_a keeps a
  // local and calls scr_b(6, 7), which holds at its first instruction.
  LoadGame({{"main", "push.i 5\nconv.i.v\ncall.i scr_a argc=1\npopz.v\npush.i 0\nconv.i.v\nret.v\n"},
            {"gml_Script_scr_a", "push.i 3\nconv.i.v\npop.v.v $kept$ scope=local\n"
                                 "push.i 7\nconv.i.v\npush.i 6\nconv.i.v\ncall.i scr_b argc=2\nret.v\n", 1},
            {"gml_Script_scr_b", "push.i 1\nconv.i.v\nret.v\n", 2}},
           {{true, "scr_a", 1}, {true, "scr_b", 2}});
  AddObject(0, "obj");
  CInstance* self = AddInstance(100011, 0, 3.0f, 4.0f);
  CInstance* other = AddInstance(100012, 0);
  CCode* main = codes_[0];
  CCode* scrA = DebugStateCodeNamed("gml_Script_scr_a");
  CCode* scrB = DebugStateCodeNamed("gml_Script_scr_b");
  ASSERT_TRUE(scrA && scrB);

  Buffer_Standard full(0, kBufferGrow, 1);
  Buffer_Standard bare(0, kBufferGrow, 1);
  g_full = &full;
  g_bare = &bare;
  DebuggerConnected = true;
  VM_SetWaitHook(&HoldAndWrite);
  // The breakpoint names scr_b by the handle of its code. It must be added and armed before
  // Code_Execute, as the whole run happens inside that call.
  VM_AddBreakpoint(Debug_CodeHandle(scrB->code));
  VM_ArmBreakpoints();
  RValue result = {};
  RValue_MarkEmpty(&result);
  Code_Execute(self, other, main, &result, 0);
  ExpectNoErrors();
  // Shows that the hook ran. Without the stop the buffer would be empty and the reads below would
  // mean nothing.
  ASSERT_GT(full.position, 0);

  ViewReader r(full);
  EXPECT_EQ(r.U64(), Debug_CodeHandle(scrB->code));
  EXPECT_EQ(r.U32(), 0u) << "pc";
  EXPECT_EQ(r.U32(), 100011u);
  EXPECT_EQ(r.U32(), 100012u);
  EXPECT_EQ(r.U32(), 0u) << "scr_b has set no local";
  EXPECT_EQ(r.U32(), 1u);
  const InstanceView view = ReadInstance(r);
  EXPECT_EQ(view.U(1), 100011u);
  EXPECT_EQ(view.F(3), 3.0f);
  // The call stack: scr_b's arguments, then scr_a's frame and main's.
  ASSERT_EQ(r.U32(), 2u);
  // Each argument is a kind word, 0 for a real, and the value. scr_a pushes 7 before 6, so the
  // last value pushed is the first argument and the record gives 6, then 7.
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.F64(), 6.0);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.F64(), 7.0);
  // scr_b is not among the frames: its position opens the record and its arguments stand just
  // before this count.
  ASSERT_EQ(r.U32(), 2u) << "two frames; the root ends the walk";
  EXPECT_EQ(r.U64(), Debug_CodeHandle(scrA->code));
  EXPECT_GT(r.U32(), 0u) << "return pc inside scr_a";
  EXPECT_EQ(r.U32(), 100011u);
  EXPECT_EQ(r.U32(), 100012u);
  ASSERT_EQ(r.U32(), 1u) << "scr_a's argument";
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.F64(), 5.0);
  ASSERT_EQ(r.U32(), 1u) << "scr_a's local";
  EXPECT_GE(r.S32(), 200000);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.F64(), 3.0);
  EXPECT_EQ(r.U64(), Debug_CodeHandle(main->code));
  // The push, the conversion and the call come first in main, so 20 is the offset of the popz.v
  // that follows them.
  EXPECT_EQ(r.U32(), 20u) << "main goes on after its call";
  EXPECT_EQ(r.U32(), 100011u);
  EXPECT_EQ(r.U32(), 100012u);
  EXPECT_EQ(r.U32(), 0u) << "main had no arguments";
  r.U32();  // main's locals
  EXPECT_EQ(r.U32(), 0u) << "no globals in this game";
  r.Text();
  for (int i = 0; i < 6; ++i) r.U32();
  // Each instance in the list is its id and one more word, 0 here, not a full view.
  ASSERT_EQ(r.U32(), 2u) << "the room's instances";
  EXPECT_EQ(r.U32(), 100011u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 100012u);
  EXPECT_EQ(r.U32(), 0u);
  ASSERT_EQ(r.U32(), 35u) << "graphics state";
  for (int i = 0; i < 35; ++i) r.U32();
  r.U32();  // the texture list's slot count
  EXPECT_GT(r.Left(), 0);

  // Flags 0: position and ids, every list u32 0, the call stack all ones.
  ViewReader b(bare);
  EXPECT_EQ(b.U64(), Debug_CodeHandle(scrB->code));
  EXPECT_EQ(b.U32(), 0u);
  EXPECT_EQ(b.U32(), 100011u);
  EXPECT_EQ(b.U32(), 100012u);
  EXPECT_EQ(b.U32(), 0u) << "locals";
  EXPECT_EQ(b.U32(), 0u) << "self";
  // All ones tells a call stack that was not asked for from one with no frames, while the other
  // lists send a plain 0.
  EXPECT_EQ(b.U32(), 0xFFFFFFFFu) << "call stack";
  EXPECT_EQ(b.U32(), 0u) << "globals";
  ExpectTailOfUnaskedSections(b);
  g_full = g_bare = nullptr;
}

}  // namespace
