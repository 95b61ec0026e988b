// The keyboard, mouse and joystick functions of the "Interaction.." group
// over the step tables and the joystick layer.
#include "io/keyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "core/function_table.h"
#include "gameplay/gameplay_startup.h"
#include "gfx/window.h"
#include "io/input_state.h"
#include "world/run_state.h"
#include "platform/messages.h"
#include "support/function_call.h"
#include "support/sdl_input.h"

namespace {

// Tests the input functions by setting up the state they read and then asking them. Most tests
// write flags straight into g_stepInput; others post messages to the program's queue or move a
// virtual joystick. The table of KeyCase rows is used twice, once on Keyboard_Check itself and
// once through the script function by name, so both must give the same answers. KeyboardCheck
// resets the shared input state around each test, and InputFunctions builds on it with the
// function table and an empty message queue.
struct KeyCase {
  std::initializer_list<int> held;  // keys held in the frame
  int key;
  bool expected;
};

// Codes 0 and 1 ask about the table as a whole, codes 2 to 255 read their own flag, and a code
// outside 0..255 answers false whatever is held.
const KeyCase kCases[] = {
    {{}, 0, true},                // no key held: vk_nokey
    {{}, 1, false},               // nor vk_anykey
    {{}, 65, false},
    {{65}, 0, false},
    {{65}, 1, true},
    {{65}, 65, true},
    {{65}, 68, false},
    {{2}, 2, true},               // the first ordinary code
    {{255}, 255, true},           // the last
    {{255}, 1, true},
    {{0}, 0, false},              // a held code 0 is still a held key for the scans
    {{1}, 1, true},
    {{65}, 256, false},           // outside 0..255
    {{65}, 300, false},
    {{65}, -5, false},
    {{65, 87}, 87, true},
};

// The input tables are globals, so they are cleared both before and after each test; otherwise a
// held key or a key mapping would reach the next one.
class KeyboardCheck : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    std::memset(&g_stepInput, 0, sizeof g_stepInput);
    IO_ClearLive();
    IO_ResetKeyMap();
  }
  // Replaces the held keys instead of adding to them, so each row starts clean. The codes index
  // the table directly and must lie in 0..255.
  void Hold(std::initializer_list<int> keys) {
    std::memset(g_stepInput.keyDown, 0, sizeof g_stepInput.keyDown);
    for (int k : keys) g_stepInput.keyDown[k] = 1;
  }
};

TEST_F(KeyboardCheck, AnswersFromTheHeldTable) {
  for (const KeyCase& c : kCases) {
    Hold(c.held);
    EXPECT_EQ(Keyboard_Check(c.key), c.expected) << "key " << c.key << " with " << c.held.size() << " held";
  }
}

TEST_F(KeyboardCheck, PressedAndReleasedFlagsAreNotHeldKeys) {
  g_stepInput.keyPressed[65] = 1;
  g_stepInput.keyReleased[66] = 1;
  EXPECT_FALSE(Keyboard_Check(65));
  EXPECT_FALSE(Keyboard_Check(66));
  EXPECT_FALSE(Keyboard_Check(1));
  // Key 65 was pressed and 66 released in this step, yet neither is held, so the question for no
  // key is answered yes.
  EXPECT_TRUE(Keyboard_Check(0));
}

TEST_F(KeyboardCheck, TheScansCountOnlyFlagsThatAreOne) {
  // A flag of 2 separates the two ways of reading: the scans look for exactly 1 and miss it, so
  // "any key" is false and "no key" true, while asking for code 70 accepts any nonzero flag.
  g_stepInput.keyDown[70] = 2;
  EXPECT_FALSE(Keyboard_Check(1));
  EXPECT_TRUE(Keyboard_Check(0));
  EXPECT_TRUE(Keyboard_Check(70));  // the key's own flag is read as a truth
}

class InputFunctions : public KeyboardCheck {
 protected:
  // The base clears the input state first; the table is then emptied before registering, so it
  // holds just the interaction functions.
  void SetUp() override {
    KeyboardCheck::SetUp();
    Function_FreeTable();
    InitInteractionFunctions();
    Platform_ClearMessages();
  }
  void TearDown() override {
    Platform_ClearMessages();
    Function_FreeTable();
    KeyboardCheck::TearDown();
  }
  // The -7.0 is a number that no test here expects as an answer, so it cannot pass for a real
  // result.
  static double Call(const char* name, std::initializer_list<TestValue> args = {}) {
    return CallFunction(name, std::vector<TestValue>(args), nullptr, nullptr, -7.0).Real();
  }
};

TEST_F(InputFunctions, KeyboardCheckAnswersOneOrZero) {
  for (const KeyCase& c : kCases) {
    Hold(c.held);
    // Written out instead of using Call, because the kind of the result is checked as well as its
    // number.
    const TestValue r = CallFunction("keyboard_check", {c.key}, nullptr, nullptr, -7.0);
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.Real(), c.expected ? 1.0 : 0.0) << "key " << c.key;
  }
  Hold({83});
  EXPECT_EQ(Call("keyboard_check", {83.9}), 1.0);  // truncated to 83
}

TEST_F(InputFunctions, PressedAndReleasedChecksScanTheirOwnFlags) {
  g_stepInput.keyPressed[65] = 1;
  g_stepInput.keyReleased[66] = 1;
  const struct {
    // Codes 1 and 0 mean any key and no key here too, but each function looks at its own flags: 65
    // counts as pressed and not as released, 66 the other way round.
    const char* name;
    int key;
    double expected;
  } cases[] = {
      {"keyboard_check_pressed", 65, 1},  {"keyboard_check_pressed", 66, 0},
      {"keyboard_check_pressed", 1, 1},   {"keyboard_check_pressed", 0, 0},
      {"keyboard_check_pressed", 300, 0}, {"keyboard_check_pressed", -5, 0},
      {"keyboard_check_released", 66, 1}, {"keyboard_check_released", 65, 0},
      {"keyboard_check_released", 1, 1},  {"keyboard_check_released", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.name, {c.key}), c.expected) << c.name << " " << c.key;
  // The released flag of 66 is still set, so this shows that the "no key" answer for pressed keys
  // ignores it.
  g_stepInput.keyPressed[65] = 0;
  EXPECT_EQ(Call("keyboard_check_pressed", {0}), 1.0);
}

TEST_F(InputFunctions, TheKeyMapFunctions) {
  Call("keyboard_set_map", {65, 66});
  EXPECT_EQ(Call("keyboard_get_map", {65}), 66.0);
  // Codes outside the map, such as 300 and -1, come back unchanged.
  EXPECT_EQ(Call("keyboard_get_map", {300}), 300.0);
  EXPECT_EQ(Call("keyboard_get_map", {-1}), -1.0);
  Call("keyboard_unset_map");
  EXPECT_EQ(Call("keyboard_get_map", {65}), 65.0);
}

TEST_F(InputFunctions, PressingAKeyPostsItToThisProgramsQueue) {
  Call("keyboard_key_press", {65.5});  // rounds to the even 66
  Call("keyboard_key_release", {66});
  std::vector<uint32_t> seen;
  PlatformMessage m;
  // Empties the queue, noting the message and the key of each entry in turn.
  while (Platform_PeekMessage(m)) {
    seen.push_back(m.message);
    seen.push_back(static_cast<uint32_t>(m.wparam));
  }
  // A press posts the key and then its character, here a small 'b' for key 66; a release posts a
  // single message.
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_KEYDOWN, 66, WM_CHAR, 'b', WM_KEYUP, 66}));
}

TEST_F(InputFunctions, NumLockIsThisProgramsOwnState) {
  // The starting state is read, not assumed. 1.0 - before is then the opposite state from either
  // start.
  const double before = Call("keyboard_get_numlock");
  Call("keyboard_set_numlock", {before});  // as it is: nothing happens
  PlatformMessage m;
  EXPECT_FALSE(Platform_PeekMessage(m));
  Call("keyboard_set_numlock", {1.0 - before});
  EXPECT_EQ(Call("keyboard_get_numlock"), 1.0 - before);
  ASSERT_TRUE(Platform_PeekMessage(m));
  EXPECT_EQ(m.message, static_cast<uint32_t>(WM_KEYDOWN));
  EXPECT_EQ(m.wparam, 144u);
  Platform_ClearMessages();
  // Puts the state back, since the fixture's reset does not call for it.
  Call("keyboard_set_numlock", {before});
  EXPECT_EQ(Call("keyboard_get_numlock"), before);
}

TEST_F(InputFunctions, WaitsEndWithAKeyAButtonOrTheQuitMessage) {
  // The waits pass queued messages to the window procedure, which records them in the live input;
  // without it no key or button would arrive.
  Platform_SetWindowProc(Window_Proc);
  g_runState.running = true;
  g_runState.quitReceived = false;
  // An older last key must not end the wait: the result has to be the 'K' from the queue.
  IO_SetLastKey('Q');
  // Posted before the call because the wait holds up this thread, and nothing else here would post
  // a message.
  Platform_PostMessage(PlatformMessage{WM_KEYDOWN, 'K', 1, 0});
  Call("keyboard_wait");
  EXPECT_EQ(g_liveInput.lastKey, 'K');
  EXPECT_EQ(IO_GetLastKey(), 0);  // the step sees the key from the next step on
  Platform_PostMessage(PlatformMessage{WM_RBUTTONDOWN, 0, 0, 0});
  Call("mouse_wait");
  EXPECT_EQ(g_liveInput.lastButton, 2);
  // Nothing pressed, but the run is ending: the waits return.
  Platform_PostQuit();
  Call("keyboard_wait");
  EXPECT_TRUE(g_runState.quitReceived);
  // The quit message was used up by the wait above, so this one returns because quitReceived stays
  // set.
  Call("mouse_wait");
  // The fixture does not reset the window procedure or the run flags, so the test does it itself.
  Platform_SetWindowProc(nullptr);
  g_runState.running = false;
  g_runState.quitReceived = false;
}

TEST_F(InputFunctions, MouseChecks) {
  // Script button numbers are one higher than the index: index 1 is button 2.
  g_stepInput.buttonDown[1] = 1;      // right button of device 0
  g_stepInput.buttonReleased[1] = 1;
  g_stepInput.wheelDown[0] = 1;
  // For buttons, -1 asks for any and 0 for none. The held check cuts 1.6 down to button 1, which
  // is up, while the released check rounds it to button 2, which was let go.
  const struct {
    const char* name;
    double arg;
    double expected;
  } cases[] = {
      {"mouse_check_button", -1, 1},          {"mouse_check_button", 0, 0},
      {"mouse_check_button", 2, 1},           {"mouse_check_button", 1, 0},
      {"mouse_check_button", 1.6, 0},         // truncated to 1
      {"mouse_check_button_released", 1.6, 1},  // rounded to 2
      {"mouse_check_button_released", 2.5, 1},  // halves go to the even 2
      {"mouse_check_button_pressed", -1, 0},  {"mouse_check_button_pressed", 0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.name, {c.arg}), c.expected) << c.name << " " << c.arg;
  EXPECT_EQ(Call("mouse_wheel_down"), 1.0);
  EXPECT_EQ(Call("mouse_wheel_up"), 0.0);
  // Clearing -1 covers all buttons and wipes the released flags along with the held ones.
  Call("mouse_clear", {-1});
  EXPECT_EQ(Call("mouse_check_button", {-1}), 0.0);
  EXPECT_EQ(Call("mouse_check_button_released", {2}), 0.0);
}

TEST_F(InputFunctions, JoysticksWithoutADevice) {
  EXPECT_EQ(Call("joystick_exists", {1}), 0.0);
  // A missing joystick gives the same direction as a centred stick, 101, while its hat reads -1,
  // for no direction.
  EXPECT_EQ(Call("joystick_direction", {1}), 101.0);
  EXPECT_EQ(Call("joystick_pov", {1}), -1.0);
  EXPECT_EQ(Call("joystick_xpos", {2}), 0.0);
  EXPECT_EQ(Call("joystick_buttons", {1}), 0.0);
  EXPECT_EQ(CallText("joystick_name", {1}), "");
}

TEST_F(InputFunctions, AVirtualJoystickReadsAsTheFirstJoystick) {
  // Six axes, twelve buttons and one hat, which the count functions below must report.
  sdl_input::VirtualJoystick stick(6, 12, 1);
  ASSERT_TRUE(stick.ok());
  stick.SetAxis(0, 32767);   // right
  stick.SetAxis(1, -32768);  // up
  stick.SetAxis(2, -32768);
  stick.SetButton(0, true);
  stick.SetButton(11, true);
  stick.SetHat(0, 2);  // right
  EXPECT_EQ(Call("joystick_exists", {1}), 1.0);
  EXPECT_EQ(Call("joystick_exists", {2}), 0.0);
  EXPECT_EQ(Call("joystick_axes", {1}), 6.0);
  EXPECT_EQ(Call("joystick_buttons", {1}), 12.0);
  EXPECT_EQ(Call("joystick_has_pov", {1}), 1.0);
  EXPECT_FALSE(CallText("joystick_name", {1}).empty());
  // The direction is 96 plus the digit on the keypad: 9 for up-right gives 105, 5 for the centre
  // 101 and 4 for left 100.
  EXPECT_EQ(Call("joystick_direction", {1}), 105.0);  // up-right on the keypad
  EXPECT_EQ(Call("joystick_direction", {2}), 101.0);
  // Axis values run from -32768 to 32767. The negative end must come out as exactly -1, while the
  // positive end has a small tolerance.
  EXPECT_NEAR(Call("joystick_xpos", {1}), 1.0, 1e-4);
  EXPECT_EQ(Call("joystick_ypos", {1}), -1.0);
  EXPECT_EQ(Call("joystick_zpos", {1}), -1.0);
  EXPECT_NEAR(Call("joystick_rpos", {1}), 0.0, 1e-4);  // at rest
  EXPECT_EQ(Call("joystick_pov", {1}), 90.0);
  // Script buttons count from 1, so the device's buttons 0 and 11 are 1 and 12 here. Numbers
  // outside the range, such as 0 and 33, read as not pressed.
  EXPECT_EQ(Call("joystick_check_button", {1, 1}), 1.0);
  EXPECT_EQ(Call("joystick_check_button", {1, 2}), 0.0);
  EXPECT_EQ(Call("joystick_check_button", {1, 12}), 1.0);
  EXPECT_EQ(Call("joystick_check_button", {1, 0}), 0.0);
  EXPECT_EQ(Call("joystick_check_button", {1, 33}), 0.0);
  stick.SetHat(0, 0);  // centred
  EXPECT_EQ(Call("joystick_pov", {1}), -1.0);
  // Made without a hat, unlike the first, so joystick_has_pov shows which of the two answered.
  sdl_input::VirtualJoystick second(2, 1, 0);
  ASSERT_TRUE(second.ok());
  second.SetAxis(0, -32768);  // left
  EXPECT_EQ(Call("joystick_exists", {2}), 1.0);
  // An id of 2.5 reaches different joysticks: here it falls to the first, which has a hat, while
  // joystick_direction cuts it to 2 and reads the second, held left.
  EXPECT_EQ(Call("joystick_has_pov", {2.5}), 1.0);  // only exactly 2 is the second
  EXPECT_EQ(Call("joystick_has_pov", {2}), 0.0);
  EXPECT_EQ(Call("joystick_direction", {2.5}), 100.0);  // truncated to 2
}

}  // namespace
