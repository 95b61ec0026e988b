// Virtual keys: the options.ini section, the per-step hit test of the left
// button's touch point against the keys and what it adds to the step tables.
#include "io/virtual_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx/gui.h"
#include "io/ini_file.h"
#include "io/input_events.h"
#include "io/input_state.h"
#include "vm/vm_startup.h"

namespace {

constexpr int kVkLeft = 37;

class VirtualKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    Constant_FreeAll();
    Constant_InitBuiltIns();
    GUI_ResetInverse();  // touch points are GUI pixels
    IO_SetVirtualKeys(std::vector<VirtualKey>());
    IO_SetVirtualKeys(Fresh());
    std::memset(g_touchPoints, 0, sizeof g_touchPoints);
    Step(false, 0, 0);  // no touch: the previous step's hits are forgotten
  }
  void TearDown() override {
    IO_SetVirtualKeys(Fresh());
    std::memset(g_touchPoints, 0, sizeof g_touchPoints);
    Step(false, 0, 0);
    std::memset(&g_stepInput, 0, sizeof g_stepInput);
    Constant_FreeAll();
  }
  static std::vector<VirtualKey> Fresh() {
    std::vector<VirtualKey> keys(kVirtualKeyCount);
    for (int i = 0; i < kVirtualKeyCount; ++i) keys[i].index = static_cast<int16_t>(i);
    return keys;
  }
  // One step with the left button held at (x, y) or not: the step tables
  // start empty, as IO_Update leaves them before the virtual keys.
  static void Step(bool held, int x, int y) {
    std::memset(&g_stepInput, 0, sizeof g_stepInput);
    g_touchPoints[0].flags = held ? kTouchPointDown | 3u : 0u;
    g_touchPoints[0].x = x;
    g_touchPoints[0].y = y;
    IO_UpdateVirtualKeys();
  }
  // "P", "D", "R" for the flags of a key code.
  static std::string KeyFlags(int code) {
    std::string s;
    if (g_stepInput.keyPressed[code]) s += "P";
    if (g_stepInput.keyDown[code]) s += "D";
    if (g_stepInput.keyReleased[code]) s += "R";
    return s;
  }
  static std::string ButtonFlags(int button) {
    std::string s;
    if (g_stepInput.buttonPressed[button - 1]) s += "P";
    if (g_stepInput.buttonDown[button - 1]) s += "D";
    if (g_stepInput.buttonReleased[button - 1]) s += "R";
    return s;
  }
  static VirtualKey* Add(int x, int y, int w, int h, int key, int button = 0) {
    VirtualKey* k = IO_NewVirtualKey();
    if (!k) return nullptr;
    k->x = x;
    k->y = y;
    k->width = w;
    k->height = h;
    k->right = x + w;
    k->bottom = y + h;
    k->key = key;
    k->button = button;
    k->flags = kVirtualKeyInUse;
    return k;
  }
};

TEST_F(VirtualKeys, TheOptionsSectionMakesItsKeys) {
  IniFile ini;
  const std::string text =
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=5\nTEXTURE=pad.png\n"
      "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=1\nV=2\nKEY=VK_LEFT\n"
      "[IO_BUTTON_1]\nKEY=A\n"
      "[IO_BUTTON_2]\nKEY=MB_LEFT\nBUTTON=MB_LEFT\n"
      "[IO_BUTTON_3]\nKEY=VK_NO_SUCH_KEY\nBUTTON=left\n"
      "[IO_BUTTON_4]\nKEY=xyz\nBUTTON=MB_RIGHT\n";
  ASSERT_TRUE(ini.Parse(text.c_str(), text.size()));
  IO_ReadVirtualButtons(ini);
  const std::vector<VirtualKey>& keys = IO_GetVirtualKeys();
  EXPECT_EQ(keys[0].key, kVkLeft);
  EXPECT_EQ(keys[0].x, 10);
  EXPECT_EQ(keys[0].right, 40);
  EXPECT_EQ(keys[0].bottom, 60);
  EXPECT_EQ(keys[0].u, 1);
  EXPECT_EQ(keys[0].v, 2);
  EXPECT_EQ(keys[0].flags, kVirtualKeyInUse);  // in use, not shown
  EXPECT_EQ(keys[1].key, 'A');
  EXPECT_EQ(keys[2].key, 0);
  EXPECT_EQ(keys[2].button, 1);
  EXPECT_EQ(keys[3].key, 0);
  EXPECT_EQ(keys[3].button, 0);
  EXPECT_EQ(keys[4].key, 'x');  // the first character
  EXPECT_EQ(keys[4].button, 2);
  EXPECT_EQ(keys[5].flags, 0);
}

TEST_F(VirtualKeys, AFullTableSkipsTheRestOfTheSection) {
  for (int i = 0; i < kVirtualKeyCount - 1; ++i) ASSERT_NE(Add(0, 0, 1, 1, 65), nullptr);
  IniFile ini;
  const std::string text = "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=3\n[IO_BUTTON_0]\nKEY=B\n[IO_BUTTON_1]\nKEY=C\n";
  ASSERT_TRUE(ini.Parse(text.c_str(), text.size()));
  IO_ReadVirtualButtons(ini);
  EXPECT_EQ(IO_GetVirtualKeys().back().key, 'B');
  EXPECT_EQ(IO_NewVirtualKey(), nullptr);
  IO_DeleteVirtualKey(5);
  IO_DeleteVirtualKey(-1);
  IO_DeleteVirtualKey(kVirtualKeyCount);
  EXPECT_EQ(IO_NewVirtualKey(), &IO_GetVirtualKeys()[5]);
  IO_DeleteAllVirtualKeys();
  EXPECT_EQ(IO_NewVirtualKey(), &IO_GetVirtualKeys()[0]);
}

TEST_F(VirtualKeys, HoldingOverAKeyPressesThenHoldsThenReleasesIt) {
  Add(100, 100, 50, 50, kVkLeft);
  Add(200, 100, 50, 50, 0, 1);  // the left mouse button
  const struct {
    bool held;
    int x, y;
    const char* key;
    const char* button;
  } steps[] = {
      {true, 120, 120, "P", ""},   {true, 149, 149, "D", ""},  {true, 125, 110, "D", ""},
      {false, 0, 0, "R", ""},      {false, 0, 0, "", ""},
      // Moving from one key to the other in one step.
      {true, 100, 100, "P", ""},   {true, 200, 100, "R", "P"}, {true, 210, 120, "", "D"},
      {true, 150, 150, "", "R"},   // the right and bottom edges are outside
  };
  int n = 0;
  for (const auto& s : steps) {
    Step(s.held, s.x, s.y);
    EXPECT_EQ(KeyFlags(kVkLeft), s.key) << "step " << n;
    EXPECT_EQ(ButtonFlags(1), s.button) << "step " << n;
    // The touch point is used up by the hit test.
    EXPECT_EQ(g_touchPoints[0].flags, 0u);
    ++n;
  }
}

TEST_F(VirtualKeys, KeysAddToTheRealKeysTablesAndOddCodesChangeNothing) {
  Add(0, 0, 10, 10, 300);      // no such key code
  Add(0, 0, 10, 10, 0, 4);     // no such button
  Add(0, 0, 10, 10, -5);
  VirtualKey* shownOnly = Add(0, 0, 10, 10, 66);
  shownOnly->flags = kVirtualKeyShown;  // drawn, but not in use
  Step(true, 5, 5);
  uint8_t none[kKeyCodeCount] = {};
  EXPECT_EQ(std::memcmp(g_stepInput.keyPressed, none, sizeof none), 0);
  EXPECT_EQ(std::memcmp(g_stepInput.buttonPressed, none, sizeof g_stepInput.buttonPressed), 0);
  // A real key already down stays so.
  IO_DeleteAllVirtualKeys();
  Add(0, 0, 10, 10, 65);
  Step(false, 0, 0);
  std::memset(&g_stepInput, 0, sizeof g_stepInput);
  g_stepInput.keyDown[65] = 1;
  g_touchPoints[0] = {kTouchPointDown, 5, 5, {0, 0}};
  IO_UpdateVirtualKeys();
  EXPECT_EQ(KeyFlags(65), "PD");
}

TEST_F(VirtualKeys, OnlyTheFirst32RecordsAreHit) {
  for (int i = 0; i < 32; ++i) Add(1000, 1000, 1, 1, 70);
  Add(0, 0, 10, 10, 65);  // record 32
  Step(true, 5, 5);
  EXPECT_EQ(KeyFlags(65), "");
}

}  // namespace
