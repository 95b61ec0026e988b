// Window messages reach the input layer as the window procedure makes them,
// and size requests wait for the frame's countdown.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/window.h"
#include "io/input_events.h"
#include "platform/messages.h"

namespace {

// Feeds hand-built platform messages straight to Window_Proc and then reads what they left in the
// globals g_liveInput, g_touchPointsLive and g_mainWindow. Key packs a key message, with the
// virtual key in the second field and the scan code and flag bits in the third. Size and cursor
// requests skip the messages and call their Window functions directly. Because all results sit in
// globals, the fixture clears the input state and the window record on both sides of each test.
PlatformMessage Key(uint32_t message, uint32_t vk, uint32_t lparam, uint32_t keys = 0) {
  return PlatformMessage{message, vk, lparam, keys};
}

class WindowProc : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_ClearLive();
    g_mainWindow = MainWindow{};
  }
  // The mouse moved and the sizes asked for here stay out of later tests.
  void TearDown() override {
    IO_ClearLive();
    g_mainWindow = MainWindow{};
  }
};

TEST_F(WindowProc, ShiftKeysAreToldApartByScanCode) {
  // Both shift keys arrive as virtual key 16; only the scan code in bits 16 to 23 differs, 0x2A
  // ending up at keyDown[160] and 0x36 at keyDown[161].
  const uint32_t left = 0x2A << 16, right = 0x36 << 16;
  Window_Proc(Key(WM_KEYDOWN, 16, left | 1, PLATFORM_KEY_SHIFT));
  EXPECT_TRUE(g_liveInput.keyDown[16]);
  EXPECT_TRUE(g_liveInput.keyDown[160]);
  Window_Proc(Key(WM_KEYDOWN, 16, right | 1, PLATFORM_KEY_SHIFT | PLATFORM_KEY_RSHIFT));
  EXPECT_TRUE(g_liveInput.keyDown[161]);
  // Bits 30 and 31 mark a key that was down and is now going up. The left shift is still held
  // here, so only 161 may clear.
  Window_Proc(Key(WM_KEYUP, 16, right | 0xC0000001u));
  EXPECT_FALSE(g_liveInput.keyDown[161]);
  EXPECT_TRUE(g_liveInput.keyDown[160]);
  Window_Proc(Key(WM_KEYUP, 16, left | 0xC0000001u));
  EXPECT_FALSE(g_liveInput.keyDown[160]);
}

TEST_F(WindowProc, AltAndControlReportTheirSide) {
  const struct {
    uint32_t vk;
    bool extended;
    int side;
  } cases[] = {{18, true, 165}, {18, false, 164}, {17, false, 162}, {17, true, 163}};
  for (const auto& c : cases) {
    IO_ClearLive();
    // Bit 24 is the extended-key flag, which marks the right-hand key: 18 with it set gives 165,
    // without it 164.
    Window_Proc(Key(WM_SYSKEYDOWN, c.vk, 1 | (c.extended ? 1u << 24 : 0u)));
    EXPECT_TRUE(g_liveInput.keyDown[c.vk]);
    EXPECT_TRUE(g_liveInput.keyDown[c.side]) << c.side;
  }
}

TEST_F(WindowProc, RepeatedKeyDownIsNotANewPress) {
  constexpr int kA = 'A';
  Window_Proc(Key(WM_KEYDOWN, kA, 1));
  EXPECT_TRUE(g_liveInput.keyPressed[kA]);
  // Cleared by hand, since the flag from the first message would otherwise still be set and hide
  // whether the repeat, marked by bit 30, sets it again.
  g_liveInput.keyPressed[kA] = 0;
  Window_Proc(Key(WM_KEYDOWN, kA, 1 | 1u << 30));
  EXPECT_FALSE(g_liveInput.keyPressed[kA]);
}

TEST_F(WindowProc, CharactersAndBackspaceEditTheKeyboardString) {
  // The 8 is a backspace and removes the 0x00E9 before it, so h, i, 0x00E9, 8, ! leaves "hi!". The
  // comparison takes in the terminating zero.
  for (uint32_t c : {uint32_t{'h'}, uint32_t{'i'}, 0x00E9u, 8u, uint32_t{'!'}}) Window_Proc(PlatformMessage{WM_CHAR, c, 1, 0});
  const uint16_t expected[] = {'h', 'i', '!', 0};
  EXPECT_EQ(std::vector<uint16_t>(g_liveInput.keyboardString, g_liveInput.keyboardString + 4),
            std::vector<uint16_t>(expected, expected + 4));
  EXPECT_EQ(g_liveInput.lastChar, '!');
}

TEST_F(WindowProc, MouseMovesButtonsAndReleasesOutside) {
  // The low word is x and the high word y, so (20 << 16) | 30 is the point (30, 20).
  Window_Proc(PlatformMessage{WM_MOUSEMOVE, 0, (20 << 16) | 30, 0});
  EXPECT_EQ(g_liveInput.mouseX, 30);
  EXPECT_EQ(g_liveInput.mouseY, 20);
  Window_Proc(PlatformMessage{WM_LBUTTONDOWN, 1, (5 << 16) | 6, 0});
  EXPECT_TRUE(g_liveInput.buttonDown[0]);
  EXPECT_EQ(g_touchPointsLive[0].x, 6);
  EXPECT_EQ(g_touchPointsLive[0].y, 5);
  EXPECT_EQ(g_mainWindow.captureCount, 1);
  Window_Proc(PlatformMessage{WM_NCLBUTTONUP, 0, 0, 0});
  EXPECT_FALSE(g_liveInput.buttonDown[0]);
  EXPECT_TRUE(g_liveInput.buttonReleased[0]);
  EXPECT_EQ(g_mainWindow.captureCount, 0);
  // The wheel delta is a signed high word. Going through uint16_t turns -120 into 0xFF88, so no
  // sign bits spill above bit 31.
  Window_Proc(PlatformMessage{WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(-120)) << 16, 0, 0});
  EXPECT_TRUE(g_liveInput.wheelDown);
}

TEST_F(WindowProc, FocusMessagesSetTheFocusFlag) {
  Window_Proc(PlatformMessage{WM_KILLFOCUS, 0, 0, 0});
  EXPECT_EQ(g_mainWindow.focus, 0);
  Window_Proc(PlatformMessage{WM_SETFOCUS, 0, 0, 0});
  EXPECT_EQ(g_mainWindow.focus, 1);
}

TEST_F(WindowProc, SizeRequestsCountDownAndFullScreenWaitsOneFrame) {
  g_mainWindow.clientWidth = 64;
  g_mainWindow.clientHeight = 48;
  Window_SetSize(64, 48);
  EXPECT_EQ(g_mainWindow.countdown, 0);  // the size it has: recorded only
  EXPECT_EQ(g_mainWindow.requestedWidth, 64);
  Window_SetSize(100, 80);
  EXPECT_EQ(g_mainWindow.countdown, 10);
  // Full screen shortens the running wait from 10 to 1, and the size request after it must not
  // lengthen it again. The zero width is then refused, leaving 120 in place.
  Window_SetFullscreen(true);
  EXPECT_EQ(g_mainWindow.countdown, 1);
  Window_SetSize(120, 90);
  EXPECT_EQ(g_mainWindow.countdown, 1);
  Window_SetSize(0, 90);
  EXPECT_EQ(g_mainWindow.requestedWidth, 120);
}

TEST_F(WindowProc, FirstSizeMessageIsSkipped) {
  g_mainWindow.exists = true;
  g_mainWindow.clientWidth = 64;
  g_mainWindow.clientHeight = 48;
  Window_Proc(PlatformMessage{WM_SIZE, SIZE_RESTORED, (48 << 16) | 64, 0});
  EXPECT_EQ(g_mainWindow.countdown, 0);
  Window_Proc(PlatformMessage{WM_SIZE, SIZE_RESTORED, (48 << 16) | 64, 0});
  EXPECT_EQ(g_mainWindow.countdown, 10);
  EXPECT_TRUE(g_mainWindow.keepPosition);
}

TEST_F(WindowProc, CursorConstantsPickTableEntries) {
  // Entries don't follow the order of the constants, and 0 and -2 share entry 0, so the constant
  // has to be kept beside the entry for Window_GetCursor to return it.
  const struct {
    int constant, entry;
  } cases[] = {{0, 0}, {-2, 0}, {-1, 1}, {-20, 13}, {-21, 10}, {-22, 14}, {-18, 11}};
  for (const auto& c : cases) {
    Window_SetCursor(c.constant);
    EXPECT_EQ(Window_GetCursor(), c.constant);
    EXPECT_EQ(g_mainWindow.cursorShape, c.entry) << c.constant;
  }
}

TEST_F(WindowProc, CloseEndsInAQuitMessage) {
  Platform_ClearMessages();
  Window_Proc(PlatformMessage{WM_CLOSE, 0, 0, 0});
  std::vector<uint32_t> seen;
  PlatformMessage m;
  while (Platform_PeekMessage(m)) {
    seen.push_back(m.message);
    // Handing each message back while draining the queue means that whatever its handling posts is
    // seen too.
    Window_Proc(m);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], WM_DESTROY);
  EXPECT_EQ(seen[1], WM_QUIT);
}

}  // namespace
