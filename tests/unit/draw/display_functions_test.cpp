// The display and window functions' effects on the device and the frame:
// display_reset takes the low byte of the level and asks for a reset on the
// next frame, the batch method flushes whatever it is given, and the draw
// event switch is the run state's.
#include <gtest/gtest.h>

#include "core/function_table.h"
#include "draw/draw_startup.h"
#include "gfx/display.h"
#include "gfx/vertex_batch.h"
#include "gfx/window.h"
#include "support/function_call.h"
#include "unit/gfx/gfx_fixture.h"
#include "world/run_state.h"

namespace {

class DisplayFunctions : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    ASSERT_TRUE(StartDevice());
    saved_ = g_display;
    Function_FreeTable();
    InitGraphicFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    g_display = saved_;
    Graphics_SetVertexBufferMethod(0);
    Window_SetDisplayCountdown(0);
    g_runState.drawEnabled = true;
    GfxTest::TearDown();
  }
  DisplayDevice saved_;
};

TEST_F(DisplayFunctions, ResetTakesTheLowByteOfTheLevelAndWaitsForTheNextFrame) {
  CallFunction("display_reset", {258, 1});
  EXPECT_EQ(g_display.antiAliasLevel, 2);
  EXPECT_TRUE(g_display.vsync);
  EXPECT_EQ(Window_GetDisplayCountdown(), 1);
  CallFunction("display_reset", {3, 0});  // not a level the device offers
  EXPECT_EQ(g_display.antiAliasLevel, 0);
  EXPECT_FALSE(g_display.vsync);
}

TEST_F(DisplayFunctions, TheBatchMethodFlushesEvenWhenRefused) {
  for (const int method : {3, 1}) {
    CallFunction("draw_rectangle", {0, 0, 4, 4, 0});
    const int calls = Graphics_DrawCallCount;
    EXPECT_EQ(CallReal("display_set_windows_vertex_buffer_method", {method}), 0);
    EXPECT_GT(Graphics_DrawCallCount, calls) << method;
  }
  EXPECT_EQ(CallReal("display_get_windows_vertex_buffer_method", {}), 1);
  CallFunction("display_set_windows_alternate_sync", {1});
  EXPECT_TRUE(g_display.alternateSync);
  EXPECT_EQ(Window_GetDisplayCountdown(), 1);
}

TEST_F(DisplayFunctions, TheDrawEventSwitchIsTheRunStates) {
  CallFunction("draw_enable_drawevent", {0});
  EXPECT_FALSE(g_runState.drawEnabled);
  CallFunction("draw_enable_drawevent", {1});
  EXPECT_TRUE(g_runState.drawEnabled);
}

}  // namespace
