#include "app/frame_tick.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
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

// A window system whose events the wait can watch without pumping: `g_pending`
// says something came and is not yet taken; a pump takes it. `g_lookedAhead`
// says the wait looked with time still to wait (a busy machine can hold the
// test past the whole wait, which then only takes its look at the end).
bool g_pending = false;
bool g_lookedAhead = false;
enum class Arrival { kNever, kAtOnce, kAsTheWaitEnds } g_arrival = Arrival::kNever;

bool FakeEventWait(int64_t deadlineMicros) {
  if (g_pending) return true;
  if (deadlineMicros > Platform_GetTimeMicros()) {
    g_lookedAhead = true;
    if (g_arrival == Arrival::kAtOnce) {
      g_pending = true;
      return true;
    }
    Platform_SleepUntilMicros(deadlineMicros);
    // Comes just after the wait looked: only the look at the end sees it.
    if (g_arrival == Arrival::kAsTheWaitEnds) g_pending = true;
  }
  return false;
}

// The main loop pumps after every frame, so the frame wait pumps only for
// events that come while it waits: none when nothing comes, one for what
// came as it began, one at its end for what came at the last moment. A wait
// the machine held past its end is taken again.
TEST(FrameTick, SleepPumpsOnlyForEventsThatCameWhileItWaited) {
  const int saved = g_startupSettings.sleepMargin;
  g_startupSettings.sleepMargin = 10;
  Platform_SetEventWait(FakeEventWait);
  for (const Arrival arrival : {Arrival::kNever, Arrival::kAtOnce, Arrival::kAsTheWaitEnds}) {
    g_lookedAhead = false;
    for (int attempt = 0; attempt < 50 && !g_lookedAhead; ++attempt) {
      g_arrival = arrival;
      g_pending = false;
      g_pumps = 0;
      Platform_SetEventPump([] {
        ++g_pumps;
        g_pending = false;
        g_arrival = Arrival::kNever;
      });
      Timing_Sleep(20000);
      Platform_SetEventPump(nullptr);
    }
    EXPECT_TRUE(g_lookedAhead) << static_cast<int>(arrival);
    EXPECT_EQ(g_pumps, arrival == Arrival::kNever ? 0 : 1) << static_cast<int>(arrival);
    EXPECT_FALSE(g_pending) << static_cast<int>(arrival);
  }
  Platform_SetEventWait(nullptr);
  g_startupSettings.sleepMargin = saved;
}

}  // namespace
