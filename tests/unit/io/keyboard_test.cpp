// Keyboard_Check over the frame's key tables, and keyboard_check through the
// "Interaction.." group answering from the same core.
#include "io/keyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "core/function_table.h"
#include "gameplay/gameplay_startup.h"
#include "io/io_startup.h"
#include "support/function_call.h"

namespace {

struct KeyCase {
  std::initializer_list<int> held;  // keys held in the frame
  int key;
  bool expected;
};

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

class KeyboardCheck : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(&KeyTables, 0, sizeof KeyTables); }
  void TearDown() override { std::memset(&KeyTables, 0, sizeof KeyTables); }
  void Hold(std::initializer_list<int> keys) {
    std::memset(&KeyTables, 0, sizeof KeyTables);
    for (int k : keys) KeyTables.held[k] = 1;
  }
};

TEST_F(KeyboardCheck, AnswersFromTheHeldTable) {
  for (const KeyCase& c : kCases) {
    Hold(c.held);
    EXPECT_EQ(Keyboard_Check(c.key), c.expected) << "key " << c.key << " with " << c.held.size() << " held";
  }
}

TEST_F(KeyboardCheck, PressedAndReleasedFlagsAreNotHeldKeys) {
  KeyTables.pressed[65] = 1;
  KeyTables.released[66] = 1;
  EXPECT_FALSE(Keyboard_Check(65));
  EXPECT_FALSE(Keyboard_Check(66));
  EXPECT_FALSE(Keyboard_Check(1));
  EXPECT_TRUE(Keyboard_Check(0));
}

TEST_F(KeyboardCheck, TheScansCountOnlyFlagsThatAreOne) {
  KeyTables.held[70] = 2;
  EXPECT_FALSE(Keyboard_Check(1));
  EXPECT_TRUE(Keyboard_Check(0));
  EXPECT_TRUE(Keyboard_Check(70));  // the key's own flag is read as a truth
}

TEST_F(KeyboardCheck, TheScriptFunctionAnswersOneOrZero) {
  Function_FreeTable();
  InitInteractionFunctions();
  for (const KeyCase& c : kCases) {
    Hold(c.held);
    const TestValue r = CallFunction("keyboard_check", {c.key}, nullptr, nullptr, -7.0);
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.Real(), c.expected ? 1.0 : 0.0) << "key " << c.key;
  }
  Hold({83});
  EXPECT_EQ(CallFunction("keyboard_check", {83.9}).Real(), 1.0);  // truncated to 83
  Function_FreeTable();
}

}  // namespace
