/*
 * Checks how events are named in reports, and how code records run native functions and are kept
 * in the room code table. The name test needs no setup, while the others share a fixture that
 * stands in for a game with one native code entry. Those tests make code records by index into
 * that entry list, then run them or look them up by slot. The state they touch is global, so the
 * fixture takes it down after each test.
 */
#include "world/event.h"

#include <gtest/gtest.h>

#include "vm/code.h"
#include "vm/code_record.h"
#include "core/value.h"
#include "vm/builtin_variables.h"
#include "core/startup_settings.h"
#include "io/game_data.h"

namespace {

// Type 7 has two prefixes, chosen by subtype: 58 reads as Other Event, while 62 and 64 read as
// Async Event. The leading space of types 3 and 4 is part of the expected text.
TEST(EventNames, ReportTexts) {
  struct Case {
    int type, subtype;
    const char* text;
  } cases[] = {
      {0, 0, "Create Event"},
      {1, 0, "Destroy Event"},
      {2, 11, "Alarm Event for alarm 11"},
      {3, 1, " Step Event1"},
      {4, 9999, " Step Event<undefined>"},
      {5, 65, "Keyboard Event for A-key Key"},
      {5, 0, "Keyboard Event for <no key> Key"},
      {9, 113, "Key Press Event for F2 Key"},
      {10, 99, "Key Release Event for Keypad-3 Key"},
      {10, 200, "Key Release Event for <unknown> Key"},
      {6, 25, "Mouse Event for Joystick 1 Button 5"},
      {6, 33, "Mouse Event for Joystick 2 Up"},
      {6, 12, "Mouse Event for <unknown>"},
      {6, 58, "Mouse Event for Glob Middle Released"},
      {7, 62, "Async Event: HTTP"},
      {7, 64, "Async Event: <unknown>"},
      {7, 58, "Other Event: Animation Update"},
      {7, 25, "Other Event: User Defined 15"},
      {7, 47, "Other Event: Outside View 7"},
      {8, 0, "Draw Event"},
      {11, 0, "<Unknown Event>"},
      {-1, 0, "<Unknown Event>"},
  };
  for (const Case& c : cases) EXPECT_STREQ(Event_GetName(c.type, c.subtype), c.text) << c.type << "," << c.subtype;
}

int g_calls = 0;
void CountingEvent(CInstance*, CInstance*) {
  ++g_calls;
  g_argumentRelative = 1;  // the code may change it; the event puts it back
}

class NativeCode : public ::testing::Test {
 protected:
  void SetUp() override {
    entries_[0].name = "twl_Object_obj_a_Create_0";
    entries_[0].event = CountingEvent;
    link_.code = entries_;
    link_.codeEntryCount = 1;
    g_gameData.link = &link_;
    g_gameData.codeCount = 1;
    g_nativeCodeMode = true;
    g_calls = 0;
  }
  void TearDown() override {
    // Dropping the table lets slot numbers start at 0 again in the next test.
    Code_FreeRoomTable();
    // link_ dies with the fixture object, so the global pointer must not outlive it.
    g_gameData.link = nullptr;
    g_gameData.codeCount = 0;
    g_nativeCodeMode = false;
    g_startupSettings = StartupSettings{};
  }
  LinkCodeEntry entries_[1];
  GameLinkRecord link_;
};

TEST_F(NativeCode, EventRunsItsNativeFunctionAndKeepsArgumentRelative) {
  CEvent event;
  event.code = new CCode(0, 0);
  EXPECT_STREQ(event.code->name, "twl_Object_obj_a_Create_0");
  g_argumentRelative = 0;
  EXPECT_TRUE(event.Execute(nullptr, nullptr));
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_argumentRelative, 0);
  delete event.code;
}

TEST_F(NativeCode, OldExecRunsNothingButAnswersTrue) {
  CCode code(0, 0);
  g_startupSettings.newExecution = false;
  RValue result{};
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result, 0));
  EXPECT_EQ(g_calls, 0);
}

TEST_F(NativeCode, CodeListCountsOnlyRecordsWithAnIndex) {
  const int before = Code_ListCount();
  {
    CCode listed(0, 0);
    CCode unlisted(-1, 0);
    EXPECT_EQ(Code_ListCount(), before + 1);
    // The record built last has index -1 and stays out of the list, so the head is still the one
    // before it.
    EXPECT_EQ(Code_ListHead(), &listed);
  }
  EXPECT_EQ(Code_ListCount(), before);
}

TEST_F(NativeCode, RoomCodeTableGrowsFromTheEntryCount) {
  g_gameData.codeCount = 40;
  int slot = -1;
  // Slots count from 0, so the 41st call answers 40, one past what 40 entries would fill. Index -1
  // also keeps these calls off entries_, which really holds one record.
  for (int i = 0; i < 41; ++i) slot = Code_Create(-1, 0);
  EXPECT_EQ(slot, 40);
  EXPECT_EQ(Code_Get(40), nullptr);  // index -1: no record
  EXPECT_EQ(Code_Get(41), nullptr);
  EXPECT_EQ(Code_Get(-1), nullptr);
  const int withCode = Code_Create(0, 1);
  ASSERT_NE(Code_Get(withCode), nullptr);
  EXPECT_EQ(Code_Get(withCode)->kind, 2);
}

TEST_F(NativeCode, NoEntriesMeansNoRoomCode) {
  g_gameData.codeCount = 0;
  // 0 is also the first valid slot number, so the null record below is what tells the two apart.
  EXPECT_EQ(Code_Create(0, 0), 0);
  EXPECT_EQ(Code_Get(0), nullptr);
}

}  // namespace
