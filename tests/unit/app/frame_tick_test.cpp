#include "app/frame_tick.h"

#include <gtest/gtest.h>

#include "platform/messages.h"
#include "core/startup_settings.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

TEST(FrameTick, RoomSpeedBelowOneIsForcedToOne) {
  CRoom room;
  room.speed = 0;
  g_runState.currentRoom = &room;
  g_runState.running = false;
  g_framePacing = false;  // no waiting in a test
  EXPECT_EQ(Runner_Tick(), 60);  // not running: nothing more happens
  EXPECT_EQ(room.speed, 1);
  g_runState.currentRoom = nullptr;
  g_framePacing = true;
}

TEST(FrameTick, SleepReturnsAtOnceForNothingToWait) {
  const int64_t before = Timing_Time();
  Timing_Sleep(0);
  Timing_Sleep(-5);
  EXPECT_GE(Timing_Time(), before);
}

int g_pumps = 0;

// The wait keeps the window's messages flowing through its margin, but pumps
// them at most once a millisecond (not on every turn of its last stretch),
// and never ends before its time. Sleep margins of the default, of more than
// the wait, and of none.
TEST(FrameTick, SleepPumpsMessagesAtMostOnceAMillisecondAndEndsOnTime) {
  const int saved = g_startupSettings.sleepMargin;
  for (const int margin : {10, 30, 0}) {
    g_startupSettings.sleepMargin = margin;
    g_pumps = 0;
    Platform_SetEventPump([] { ++g_pumps; });
    const int64_t before = Timing_Time();
    Timing_Sleep(20000);
    const int64_t elapsed = Timing_Time() - before;
    Platform_SetEventPump(nullptr);
    EXPECT_GE(elapsed, 20000) << margin;
    EXPECT_GE(g_pumps, 1) << margin;
    EXPECT_LE(g_pumps, elapsed / 1000 + 1) << margin << ": " << g_pumps << " pumps in " << elapsed << " us";
  }
  g_startupSettings.sleepMargin = saved;
}

}  // namespace
