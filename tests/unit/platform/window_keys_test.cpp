// Keys reach the message queue with the modifiers that their own event
// carries, not with those held when the queue is read: a short Alt+Enter tap,
// whose Alt is up again by then, still asks for the keyboard menu command.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/window_sdl.h"
#include "support/sdl_input.h"
#include "support/x_server.h"

namespace {

class WindowKeyModifiers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.running()) GTEST_SKIP() << "Xvfb is not installed: the key test needs an X server";
    const char* was = std::getenv("DISPLAY");
    hadDisplay_ = was != nullptr;
    savedDisplay_ = was ? was : "";
    setenv("DISPLAY", server_.display().c_str(), 1);
    changedDisplay_ = true;
    PlatformWindow_SetHeadless(false);
    // The window layer remembers whether it found a display.
    PlatformWindow_Shutdown();
    ASSERT_TRUE(PlatformWindow_VideoAvailable());
    Platform_ClearMessages();
  }
  void TearDown() override {
    if (!changedDisplay_) return;
    sdl_input::SetLiveModifiers(0);
    Platform_ClearMessages();
    PlatformWindow_Shutdown();
    if (hadDisplay_) {
      setenv("DISPLAY", savedDisplay_.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
      // The window layer knows again that there is no display, as in a run
      // without one: a later test that names a display of nobody's does not
      // start the video layer on it.
      PlatformWindow_VideoAvailable();
    }
  }
  // Every message the events waiting now make.
  static std::vector<PlatformMessage> Messages() {
    std::vector<PlatformMessage> out;
    PlatformMessage m;
    while (Platform_PeekMessage(m)) out.push_back(m);
    return out;
  }
  XServer server_;
  bool changedDisplay_ = false;
  bool hadDisplay_ = false;
  std::string savedDisplay_;
};

TEST_F(WindowKeyModifiers, AKeyTakesTheModifiersOfItsOwnEvent) {
  using namespace sdl_input;
  struct Case {
    const char* what;
    uint16_t eventModifiers;
    uint16_t liveModifiers;
    uint32_t keyDown;  // the message of the key's press
    uint32_t keys;     // PLATFORM_KEY_* it carries
    int menuCommands;  // Alt+Enter's keyboard menu commands
  };
  const Case cases[] = {
      {"a tap whose Alt is up when it is read", kModLeftAlt, 0, WM_SYSKEYDOWN, PLATFORM_KEY_ALT, 1},
      {"Alt pressed after Enter, before it is read", 0, kModLeftAlt, WM_KEYDOWN, 0, 0},
      {"Shift held with Enter", kModLeftShift, 0, WM_KEYDOWN, PLATFORM_KEY_SHIFT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLiveModifiers(c.liveModifiers);
    PushKey(kScancodeReturn, true, false, c.eventModifiers);
    PushKey(kScancodeReturn, false, false, c.eventModifiers);
    std::vector<PlatformMessage> keys;
    int menuCommands = 0;
    for (const PlatformMessage& m : Messages()) {
      if (m.message == WM_SYSCOMMAND && m.wparam == SC_KEYMENU && m.lparam == 13) ++menuCommands;
      if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) keys.push_back(m);
    }
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].message, c.keyDown);
    EXPECT_EQ(keys[0].wparam, 13u);
    EXPECT_EQ(keys[0].keys, c.keys);
    EXPECT_EQ(menuCommands, c.menuCommands);
  }
}

}  // namespace
