// Drawing an instance's own sprite and a sprite frame on its behalf: the
// cores the game's compiled code calls, and draw_self and draw_sprite_ext.
#include "draw/sprite_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/function_table.h"
#include "draw/draw_startup.h"
#include "draw/graphic_functions.h"
#include "draw/sprite.h"
#include "draw/room_draw.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "world/error_report.h"
#include "world/instance.h"

namespace {

// Both the fatal report of the core and the milder one of the script functions carry this text, so
// the tests tell them apart by looking for "FATAL" as well.
const char kMessage[] = "Trying to draw non-existing sprite.";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test starts with exactly one sprite in the table and the graphic functions freshly
// registered, so any index other than sprite_ counts as missing.
class SpriteDrawing : public ::testing::Test {
 protected:
  // The old sprites go before the new one is made, and the function table is emptied before it is
  // filled again, so nothing left by an earlier test is found here.
  void SetUp() override {
    Sprite_DeleteAll();
    sprite_ = Sprite_New();
    Function_FreeTable();
    InitGraphicFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    Sprite_DeleteAll();
  }
  int32_t sprite_ = -1;
  CInstance self_{0, 0, 100001, 0, false};
};

TEST_F(SpriteDrawing, DrawSelfWithoutASpriteIsFatal) {
  ErrorCapture capture;
  // Covers both ways an index can miss: below zero, and past the single sprite that SetUp made.
  for (const int32_t missing : {-1, 7}) {
    self_.spriteIndex = missing;
    Sprite_DrawSelf(&self_);
    EXPECT_TRUE(Error_AbortRequested()) << missing;
    // Take also empties the capture, so each pass sees only the text of its own call.
    const std::string text = capture.Take();
    EXPECT_TRUE(Has(text, "FATAL ERROR in")) << text;
    EXPECT_TRUE(Has(text, kMessage)) << text;
    // The drawn instance must be null after the fatal path too, not just after a normal draw.
    EXPECT_EQ(Sprite_DrawnInstance, nullptr);
  }
}

TEST_F(SpriteDrawing, DrawSelfWithASpriteDrawsWithoutAReport) {
  ErrorCapture capture;
  self_.spriteIndex = sprite_;
  // A negative, fractional image_index must still draw without any report.
  self_.imageIndex = -2.5f;
  Sprite_DrawSelf(&self_);
  EXPECT_FALSE(Error_AbortRequested());
  EXPECT_FALSE(Error_Occurred());
  EXPECT_EQ(capture.Take(), "");
  EXPECT_EQ(Sprite_DrawnInstance, nullptr);  // cleared after the call
}

TEST_F(SpriteDrawing, TheScriptDrawSelfReportsAMissingSpriteAndGoesOn) {
  ErrorCapture capture;
  self_.spriteIndex = 3;
  CallFunction("draw_self", {}, &self_);
  EXPECT_FALSE(Error_AbortRequested());
  const std::string text = capture.Take();
  EXPECT_TRUE(Has(text, kMessage)) << text;
  EXPECT_FALSE(Has(text, "FATAL")) << text;

  self_.spriteIndex = sprite_;
  // The 42 goes in as the result's starting value; getting it back shows that the function left
  // the result alone.
  const TestValue r = CallFunction("draw_self", {}, &self_, nullptr, 42.0);
  EXPECT_EQ(r.Real(), 42.0);  // no result is set
  EXPECT_EQ(capture.Take(), "");
}

// Pairs an instance's image_index and the frame asked for with the frame expected to be drawn.
struct FrameCase {
  float imageIndex;
  int32_t frame;
  int32_t drawn;
};

// A negative frame takes image_index truncated toward zero.
const FrameCase kFrames[] = {
    {2.7f, -1, 2}, {2.7f, -100, 2}, {-1.5f, -1, -1}, {0.99f, -1, 0}, {2.7f, 0, 0}, {2.7f, 5, 5},
    {NAN, 3, 3},
};

TEST_F(SpriteDrawing, DrawExtTakesTheInstancesFrameForANegativeOne) {
  // With image_index 2.7, frame -100 gives 2 just as -1 does, while 0 and 5 are kept. The NAN row
  // asks for frame 3 and gets it, so image_index plays no part once the frame is not negative.
  for (const FrameCase& c : kFrames) {
    self_.imageIndex = c.imageIndex;
    EXPECT_EQ(Sprite_DrawExtFrame(&self_, c.frame), c.drawn) << c.imageIndex << " " << c.frame;
  }
  // Without an instance there is no image_index to take, and a negative frame becomes 0.
  EXPECT_EQ(Sprite_DrawExtFrame(nullptr, -1), 0);
}

TEST_F(SpriteDrawing, DrawExtReportsNothingEvenForAMissingSprite) {
  ErrorCapture capture;
  Sprite_DrawExt(&self_, sprite_, -1, 10.0f, 20.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
  Sprite_DrawExt(&self_, 99, 0, 10.0f, 20.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
  Sprite_DrawExt(nullptr, -5, -1, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0, 1.0f);
  EXPECT_FALSE(Error_Occurred());
  EXPECT_EQ(capture.Take(), "");
}

TEST_F(SpriteDrawing, TheScriptDrawSpriteExtChecksItsSprite) {
  ErrorCapture capture;
  self_.imageIndex = 1.5f;
  const TestValue drawn =
      CallFunction("draw_sprite_ext", {sprite_, -1, 10, 20, 2, 2, 45, 0xFF00FF, 0.5}, &self_, nullptr, 42.0);
  EXPECT_EQ(drawn.Real(), 42.0);
  EXPECT_EQ(capture.Take(), "");
  CallFunction("draw_sprite_ext", {sprite_ + 1, -1, 10, 20, 2, 2, 45, 0xFF00FF, 0.5}, &self_);
  const std::string text = capture.Take();
  EXPECT_TRUE(Has(text, kMessage)) << text;
  EXPECT_FALSE(Has(text, "FATAL")) << text;
}

// The script form's frame comes from the shared reader, which rounds a
// negative image_index down where the direct core truncates it.
TEST_F(SpriteDrawing, TheScriptFormRoundsTheInstancesFrameDown) {
  self_.imageIndex = -1.5f;
  TestValue args[2] = {sprite_, -1};
  RValue raw[2] = {args[0].v, args[1].v};
  // Starts at a value that neither check expects, so a reader that returned true without filling
  // its outputs would fail.
  int32_t sprite = -9;
  int32_t image = -9;
  ASSERT_TRUE(Sprite_ReadDrawArgs(&self_, raw, &sprite, &image));
  EXPECT_EQ(sprite, sprite_);
  // For -1.5, rounding down gives -2 and truncating gives -1.
  EXPECT_EQ(image, -2);
  EXPECT_EQ(Sprite_DrawExtFrame(&self_, -1), -1);
}

TEST_F(SpriteDrawing, TheScriptDrawSpriteExtReportsAMissingArgument) {
  ErrorCapture capture;
  // Only four of the nine arguments are passed; the message counts from 1, so the first one absent
  // is argument 5.
  CallFunction("draw_sprite_ext", {sprite_, 0, 10, 20}, &self_);
  EXPECT_TRUE(Has(capture.Take(), "draw_sprite_ext argument 5 incorrect type"));
}

}  // namespace
