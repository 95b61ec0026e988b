/*
 * Checks the lower limit on room speed and that a sleep of zero or less comes back.
 */
#include "world/frame_tick.h"

#include <gtest/gtest.h>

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
  // room is a local, so the global pointer is cleared before it goes away.
  g_runState.currentRoom = nullptr;
  g_framePacing = true;
}

TEST(FrameTick, SleepReturnsAtOnceForNothingToWait) {
  const int64_t before = Timing_Time();
  Timing_Sleep(0);
  Timing_Sleep(-5);
  EXPECT_GE(Timing_Time(), before);
}

}  // namespace
