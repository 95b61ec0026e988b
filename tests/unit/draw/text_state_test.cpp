// The text state: the current font and the two alignments, their script
// functions and the entries the game's compiled code calls, and Text_Reset.
#include "draw/text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/function_table.h"
#include "draw/draw_startup.h"
#include "draw/graphic_functions.h"
#include "gfx/primitives.h"
#include "support/error_capture.h"
#include "support/function_call.h"

namespace {

// Drives the one shared text state by three routes, the Text_ setters, the Graphics_ entries and
// the script functions called by name, and reads it back through the Text_ getters. SetUp resets
// that state before it rebuilds the function table, so each test starts from the built-in font and
// zero alignments and CallFunction can find its names.
class TextState : public ::testing::Test {
 protected:
  void SetUp() override {
    Text_Reset();
    Function_FreeTable();
    InitGraphicFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    // The built-in font made here (without a device) goes with the state.
    Text_Shutdown();
    // Text_Shutdown leaves black as the drawing colour, so white and full alpha have to be set
    // after it; the other way round black would stay behind for later tests.
    Graphics_SetColour(0xFFFFFF);
    Graphics_SetAlpha(1.0f);
  }
};

struct AlignCase {
  int32_t value;
  int32_t stored;
};

const AlignCase kAligns[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {1000, 0}};

TEST_F(TextState, AlignmentsKeepZeroOneAndTwoAndTakeZeroForAnythingElse) {
  for (const AlignCase& c : kAligns) {
    // Starting from 2 tells "stores 0" from "ignores the call": for 3 the getter must return 0,
    // and an ignored call would still show 2.
    Text_SetHAlign(2);
    Text_SetVAlign(2);
    Text_SetHAlign(c.value);
    EXPECT_EQ(Text_GetHAlign(), c.stored) << c.value;
    Text_SetVAlign(c.value);
    EXPECT_EQ(Text_GetVAlign(), c.stored) << c.value;
  }
}

TEST_F(TextState, TheScriptFunctionsAndTheDirectEntriesSetTheSameState) {
  for (const AlignCase& c : kAligns) {
    CallFunction("draw_set_halign", {c.value});
    EXPECT_EQ(Text_GetHAlign(), c.stored) << c.value;
    CallFunction("draw_set_valign", {c.value});
    EXPECT_EQ(Text_GetVAlign(), c.stored) << c.value;
    // The script call above has already stored the expected value, so 1 goes in between; otherwise
    // a direct entry that did nothing would pass for 0 and 2.
    Text_SetHAlign(1);
    Graphics_DrawSetHAlign(c.value);
    EXPECT_EQ(Text_GetHAlign(), c.stored) << c.value;
  }
  // Rounding would give 2, also a valid alignment, so the value separates the two conversions.
  CallFunction("draw_set_halign", {1.9});  // truncated
  EXPECT_EQ(Text_GetHAlign(), 1);
}

TEST_F(TextState, FontsThatNameNoFontLeaveTheBuiltInFont) {
  EXPECT_EQ(Text_GetFont(), -1);
  for (const int32_t font : {0, 3, -1, -7, 1 << 30}) {
    Text_SetFont(font);
    EXPECT_EQ(Text_GetFont(), -1) << font;
    Graphics_DrawSetFont(font);
    EXPECT_EQ(Text_GetFont(), -1) << font;
    CallFunction("draw_set_font", {font});
    EXPECT_EQ(Text_GetFont(), -1) << font;
  }
}

TEST_F(TextState, TheFunctionsSetNoResult) {
  for (const char* name : {"draw_set_font", "draw_set_halign", "draw_set_valign"}) {
    // The 42.0 is what the result holds before the call; getting it back shows that the function
    // wrote nothing there.
    const TestValue r = CallFunction(name, {1}, nullptr, nullptr, 42.0);
    EXPECT_EQ(r.Real(), 42.0) << name;
  }
}

TEST_F(TextState, AnArgumentThatIsNoNumberIsReported) {
  ErrorCapture capture;
  Text_SetHAlign(2);
  CallFunction("draw_set_halign", {TestValue()});
  EXPECT_NE(capture.Take().find("draw_set_halign argument 1 incorrect type (5) expecting a Number"),
            std::string::npos);
  EXPECT_EQ(Text_GetHAlign(), 0);  // the reader's fallback
}

TEST_F(TextState, ResetAndShutdownPutBackTheFontTheAlignmentsAndOpaqueBlack) {
  for (void (*reset)() : {Text_Reset, Text_Shutdown}) {
    Text_SetHAlign(2);
    Text_SetVAlign(1);
    Graphics_SetColour(0x00FF00);
    Graphics_SetAlpha(0.5f);
    reset();
    EXPECT_EQ(Text_GetFont(), -1);
    EXPECT_EQ(Text_GetHAlign(), 0);
    EXPECT_EQ(Text_GetVAlign(), 0);
    EXPECT_EQ(Graphics_Colour, 0xFF000000u);
    EXPECT_EQ(Graphics_AlphaByte, 255);
    EXPECT_EQ(Graphics_GetColour() & 0xFFFFFF, 0u);
    EXPECT_EQ(Graphics_GetAlpha(), 1.0f);
  }
}

}  // namespace
