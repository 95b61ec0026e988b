// The live keyboard and mouse tables that the window messages write, and the
// step tables that IO_Update makes of them once a step.
#include "io/input_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/input_events.h"
#include "core/startup_settings.h"

namespace {

class InputState : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's first merge hands the step tables to the live ones once;
    // it is spent here so that every test starts from the same place.
    Reset();
    IO_StartFrame();
    Reset();
  }
  void TearDown() override { Reset(); }
  static void Reset() {
    g_startupSettings.record = g_startupSettings.playback = false;
    IO_ClearLive();
    std::memset(&g_stepInput, 0, sizeof g_stepInput);
    IO_ResetKeyMap();
  }
  static void Step() { IO_Update(); }
  static void Type(const std::vector<uint16_t>& units) {
    for (uint16_t u : units) IO_OnChar(u);
  }
};

struct KeyState {
  bool down, pressed, released;
  bool operator==(const KeyState&) const = default;
};
KeyState Key(uint32_t key) { return {IO_KeyDown(key), IO_KeyPressed(key), IO_KeyReleased(key)}; }
std::ostream& operator<<(std::ostream& os, const KeyState& k) {
  return os << "{down " << k.down << ", pressed " << k.pressed << ", released " << k.released << "}";
}

TEST_F(InputState, AHeldKeyIsPressedInItsFirstStepAndReleasedAfterItGoesUp) {
  IO_OnKeyDown('A', 0, false);
  Step();
  EXPECT_EQ(Key('A'), (KeyState{true, true, false}));
  // The keyboard repeats while it is held: no new press.
  IO_OnKeyDown('A', 0, true);
  Step();
  EXPECT_EQ(Key('A'), (KeyState{true, false, false}));
  Step();
  EXPECT_EQ(Key('A'), (KeyState{true, false, false}));
  IO_OnKeyUp('A', 0);
  Step();
  EXPECT_EQ(Key('A'), (KeyState{false, false, true}));
  Step();
  EXPECT_EQ(Key('A'), (KeyState{false, false, false}));
  EXPECT_EQ(IO_GetLastKey(), 'A');  // a key going up leaves the last key
}

TEST_F(InputState, ATapBetweenStepsIsPressedAndReleasedButAClickIsOnlyReleased) {
  IO_OnKeyDown('B', 0, false);
  IO_OnKeyUp('B', 0);
  IO_OnMouseDown(1, 3, 4);
  IO_OnMouseUp(1, 3, 4);
  Step();
  EXPECT_EQ(Key('B'), (KeyState{false, true, true}));
  EXPECT_FALSE(IO_MouseDown(1, 0));
  EXPECT_FALSE(IO_MousePressed(1, 0));
  EXPECT_TRUE(IO_MouseReleased(1, 0));
  EXPECT_EQ(IO_GetLastMouseButton(0), 1);
  EXPECT_EQ(IO_GetMouseButton(0), 0);
}

TEST_F(InputState, TheCurrentKeyFallsBackToTheKeyHeldBefore) {
  struct Case {
    const char* what;
    bool repeatB;       // B auto-repeats before it goes up
    bool releaseAFirst;
    int32_t expected;   // keyboard_key after the last message
  } cases[] = {
      {"B released before it repeats: back to A", false, false, 'A'},
      {"B released after it repeated: nothing to fall back to", true, false, 0},
      {"A released while B is held: B stays", false, true, 'B'},
  };
  for (const Case& c : cases) {
    Reset();
    IO_OnKeyDown('A', 0, false);
    IO_OnKeyDown('B', 0, false);
    if (c.repeatB) IO_OnKeyDown('B', 0, true);
    IO_OnKeyUp(c.releaseAFirst ? 'A' : 'B', 0);
    Step();
    EXPECT_EQ(IO_GetCurrentKey(), c.expected) << c.what;
    EXPECT_EQ(IO_GetLastKey(), 'B') << c.what;
  }
}

TEST_F(InputState, TheKeyMapTurnsOneKeyIntoAnother) {
  IO_SetKeyMap('A', 'B');
  EXPECT_EQ(IO_OnKeyDown('A', 0, false), 'B');
  Step();
  EXPECT_EQ(Key('B'), (KeyState{true, true, false}));
  EXPECT_EQ(Key('A'), (KeyState{false, false, false}));
  EXPECT_EQ(IO_GetCurrentKey(), 'B');
  // Mapped past the tables, a key does nothing at all.
  IO_SetKeyMap('C', 256);
  EXPECT_EQ(IO_OnKeyDown('C', 0, false), 256);
  IO_SetKeyMap(300, 'D');  // no such key: ignored
  EXPECT_EQ(IO_MapKey(300), 300u);
  Step();
  EXPECT_EQ(IO_GetCurrentKey(), 'B');
  // A key mapped to 0 or to itself, and keys never mapped.
  IO_SetKeyMap('E', 0);
  IO_SetKeyMap('F', 'F');
  EXPECT_EQ(IO_MapKey('E'), 0u);
  EXPECT_EQ(IO_MapKey('F'), static_cast<uint32_t>('F'));
  for (const uint32_t key : {0u, 1u, static_cast<uint32_t>('Z'), 255u}) EXPECT_EQ(IO_MapKey(key), key) << key;
  IO_ResetKeyMap();
  for (const uint32_t key : {'A', 'C', 'E', 'F'}) EXPECT_EQ(IO_MapKey(key), key) << key;
  // And mapped again after the reset.
  IO_SetKeyMap('A', 'C');
  EXPECT_EQ(IO_MapKey('A'), static_cast<uint32_t>('C'));
  IO_ResetKeyMap();
  EXPECT_EQ(IO_MapKey('A'), static_cast<uint32_t>('A'));
}

TEST_F(InputState, TypedTextEditsKeyboardString) {
  Type({'h', 'i', 0xE9, 8, '!'});
  Step();
  EXPECT_STREQ(IO_GetKeyboardString(), "hi!");
  // Control characters are not stored but are the last character.
  Type({13});
  Step();
  EXPECT_STREQ(IO_GetKeyboardString(), "hi!");
  EXPECT_EQ(IO_GetLastChar(), 13);
  // Backspace on an empty string still becomes the last character.
  IO_SetKeyboardString("");
  Type({8});
  Step();
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  EXPECT_EQ(IO_GetLastChar(), 8);
}

TEST_F(InputState, AFullStringStartsAgainFromItsLastCharacter) {
  IO_SetKeyboardString(std::string(1022, 'a').append("z").c_str());
  Type({'q'});
  Step();
  EXPECT_STREQ(IO_GetKeyboardString(), "zq");
  // Set from the game: at most 1024 units are kept.
  IO_SetKeyboardString(std::string(2000, 'b').c_str());
  Step();
  EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'b'));
  Type({'c'});
  Step();
  EXPECT_STREQ(IO_GetKeyboardString(), "bc");
}

TEST_F(InputState, CharactersBeyondTheBasicPlaneTravelAsPairs) {
  // U+1F600 as the window delivers it, and as the game sets it.
  Type({0xD83D, 0xDE00, 'x'});
  Step();
  EXPECT_STREQ(IO_GetKeyboardString(), "\xF0\x9F\x98\x80x");
  IO_SetKeyboardString("\xF0\x9F\x98\x80\xC3\xA9");
  Step();
  EXPECT_STREQ(IO_GetKeyboardString(), "\xF0\x9F\x98\x80\xC3\xA9");
  // A lone half of a pair is no character.
  IO_SetKeyboardString("");
  Type({0xDE00, 'y'});
  Step();
  EXPECT_STREQ(IO_GetKeyboardString(), "\xEF\xBF\xBDy");
}

TEST_F(InputState, MouseButtonsAndTheWheel) {
  IO_SetLiveMousePosition(40, 30);
  IO_OnMouseDown(2, 40, 30);
  bool handled = false;
  IO_OnMouseWheelUp(0, 0, 0, &handled);
  IO_OnMouseWheelUp(0, 0, 0, &handled);
  EXPECT_TRUE(handled);
  Step();
  EXPECT_TRUE(IO_MouseDown(2, 0));
  EXPECT_TRUE(IO_MousePressed(2, 0));
  EXPECT_TRUE(IO_MouseWheelUp(0));
  EXPECT_FALSE(IO_MouseWheelDown(0));
  EXPECT_EQ(IO_GetDeviceMouseX(0), 40);
  EXPECT_EQ(IO_GetDeviceMouseY(0), 30);
  EXPECT_EQ(IO_GetMouseButton(0), 2);
  // Any and none look at every button; only the right one is held.
  EXPECT_TRUE(IO_MouseCheckButton(-1, 0));
  EXPECT_FALSE(IO_MouseCheckButton(0, 0));
  EXPECT_FALSE(IO_MouseCheckButton(1, 0));
  EXPECT_TRUE(IO_MouseCheckButton(2, 0));
  EXPECT_FALSE(IO_MouseCheckButton(4, 0));
  EXPECT_FALSE(IO_MouseCheckButton(2, 10));
  Step();
  EXPECT_TRUE(IO_MouseDown(2, 0));
  EXPECT_FALSE(IO_MousePressed(2, 0));
  EXPECT_FALSE(IO_MouseWheelUp(0));
  // Setting a button of none, or past the buttons, does nothing.
  IO_SetMouseButton(0, 0);
  IO_SetMouseButton(4, 0);
  IO_SetMouseButton(1, 10);
  EXPECT_EQ(IO_GetMouseButton(0), 2);
  IO_SetMouseButton(3, 9);
  EXPECT_EQ(IO_GetMouseButton(9), 3);
  IO_MouseClear(2, 0);
  EXPECT_FALSE(IO_MouseDown(2, 0));
  Step();
  EXPECT_FALSE(IO_MouseDown(2, 0));  // the live table was cleared too
}

TEST_F(InputState, ClearingEmptiesKeysTextAndDeviceZero) {
  IO_OnKeyDown('K', 0, false);
  IO_OnMouseDown(1, 0, 0);
  Type({'a'});
  Step();
  g_stepInput.buttonDown[3] = 1;  // device 1, button 1
  IO_Clear();
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  EXPECT_EQ(Key('K'), (KeyState{false, false, false}));
  EXPECT_EQ(IO_GetLastKey(), 0);
  EXPECT_FALSE(IO_MouseDown(1, 0));
  EXPECT_EQ(IO_GetLastMouseButton(0), 0);
  EXPECT_TRUE(IO_MouseDown(1, 1));  // other devices are kept
  Step();
  EXPECT_EQ(Key('K'), (KeyState{false, false, false}));
  EXPECT_FALSE(IO_MouseDown(1, 0));
  EXPECT_STREQ(IO_GetKeyboardString(), "");
}

TEST_F(InputState, AccessorsOutsideTheirTablesAnswerNothing) {
  EXPECT_FALSE(IO_KeyDown(256));
  EXPECT_FALSE(IO_KeyPressed(0xFFFFFFFFu));
  IO_KeyClear(1000);
  IO_SetCurrentKey(256);
  IO_SetCurrentKey(-1);
  EXPECT_EQ(IO_GetCurrentKey(), 0);
  EXPECT_EQ(IO_GetLastMouseButton(10), 0);
  EXPECT_FALSE(IO_MouseWheelUp(-1));
  EXPECT_EQ(IO_GetDeviceMouseX(10), 0);
  IO_OnMouseDown(0, 0, 0);
  IO_OnMouseDown(4, 0, 0);
  Step();
  EXPECT_EQ(IO_GetLastMouseButton(0), 0);
}

TEST_F(InputState, TheLeftButtonIsTouchPointZero) {
  IO_OnMouseDown(1, 12, 34);
  EXPECT_EQ(g_touchPointsLive[0].flags, 0x80000003u);
  IO_CopyTouchPoints();
  EXPECT_EQ(g_touchPoints[0].x, 12);
  IO_OnMouseUp(1, 15, 35);
  EXPECT_EQ(g_touchPointsLive[0].flags, 0u);
  EXPECT_EQ(g_touchPointsLive[0].x, 15);
  IO_SetLiveMousePosition(99, 98);
  Step();
  EXPECT_EQ(g_touchPointsLive[0].x, 99);
  EXPECT_EQ(g_touchPoints[0].x, 12);  // the frame copy waits for the next frame
}

}  // namespace
