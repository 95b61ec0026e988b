// Gamepads: the pad's reading rules (threshold, dead zone, crossed-over
// codes, pressed and released), the gamepad_* functions without a pad and
// without a controller layer, and SDL virtual controllers found, read and
// lost through the XInput-style layer.
#include "io/gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/function_table.h"
#include "ds/ds_map.h"
#include "ds/ds_tables.h"
#include "io/async_request.h"
#include "io/io_startup.h"
#include "platform/gamepad_sdl.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/sdl_input.h"

namespace {

constexpr int kFace1 = 32769;
constexpr int kShoulderLB = 32775;
constexpr int kPadU = 32781;
constexpr int kAxisLH = 32785;
constexpr int kAxisLV = 32786;

// A pad that has just been polled with these values (and zeros before).
Gamepad Polled(std::vector<std::pair<int, float>> buttons, std::vector<std::pair<int, float>> axes) {
  Gamepad pad(kGamepadButtons, kGamepadAxes);
  float b[kGamepadButtons] = {};
  float a[kGamepadAxes] = {};
  for (const auto& [slot, value] : buttons) b[slot] = value;
  for (const auto& [slot, value] : axes) a[slot] = value;
  pad.Update(b, a);
  return pad;
}

TEST(Gamepad, AxesThroughTheDeadZoneAndTheMappedCodes) {
  Gamepad pad = Polled({}, {{0, 0.6f}, {1, -1.0f}, {2, 0.1f}, {3, -0.6f}});
  pad.deadZone = 0.2f;
  EXPECT_NEAR(pad.AxisValue(XInput_MapAxisCode(kAxisLH)), 0.5, 1e-6);
  EXPECT_EQ(pad.AxisValue(2), 0.0f);  // inside the dead zone
  EXPECT_NEAR(pad.AxisValue(3), -0.5, 1e-6);
  // XInput's y grows upwards; gp_axislv reads down as positive.
  EXPECT_NEAR(pad.AxisValue(XInput_MapAxisCode(kAxisLV)), 1.0, 1e-6);
  pad.deadZone = 0.0f;
  EXPECT_NEAR(pad.AxisValue(0), 0.6, 1e-6);
  EXPECT_NEAR(pad.AxisValue(2), 0.1, 1e-6);
  // Codes that name nothing.
  EXPECT_EQ(pad.AxisValue(-1), 0.0f);
  EXPECT_EQ(pad.AxisValue(4), 0.0f);
  EXPECT_EQ(XInput_MapAxisCode(32789), 0);
  EXPECT_EQ(XInput_MapAxisCode(7), 7);
}

TEST(Gamepad, TriggersAgainstTheThreshold) {
  Gamepad pad = Polled({{10, 200.0f / 256.0f}}, {});
  const int lb = XInput_MapButtonCode(kShoulderLB);
  EXPECT_EQ(lb, 10);
  EXPECT_TRUE(pad.ButtonDown(lb));
  EXPECT_NEAR(pad.ButtonValue(lb), 200.0 / 256.0, 1e-6);
  pad.threshold = 0.9f;
  EXPECT_FALSE(pad.ButtonDown(lb));
}

TEST(Gamepad, ButtonCodesMapToTheirSlotsAndUnknownOnesToSlotZero) {
  const struct {
    int code;
    int slot;
  } cases[] = {{kFace1, 12}, {kFace1 + 3, 15}, {32773, 8}, {32777, 5}, {32778, 4}, {32779, 6},
               {kPadU, 0},   {32784, 3},       {32785, 0}, {40000, 0}, {5, 5},     {0x1002, 0x1002}};
  for (const auto& c : cases) EXPECT_EQ(XInput_MapButtonCode(c.code), c.slot) << c.code;
}

TEST(Gamepad, AnAxisReadAsAButtonCountsOnlyBeyondTheDeadZoneInItsDirection) {
  Gamepad pad = Polled({{3, 1.0f}}, {{0, 0.7f}, {1, -0.8f}});
  pad.deadZone = 0.25f;
  EXPECT_NEAR(pad.ButtonValue(0x1000 + 0), 0.7, 1e-6);
  EXPECT_EQ(pad.ButtonValue(0x1000 + 0x2000 + 0), 0.0f);
  EXPECT_NEAR(pad.ButtonValue(0x1000 + 0x2000 + 1), 0.8, 1e-6);
  EXPECT_NEAR(pad.ButtonValue(0x1000 + 0x4000 + 0), 0.7, 1e-6);  // 0x4000 has no effect
  EXPECT_TRUE(pad.ButtonDown(0x1000));
  EXPECT_TRUE(pad.ButtonPressed(0x1000));
  // A crossed-over code reads only an axis or a button the pad has.
  EXPECT_EQ(pad.ButtonValue(0x1000 + 4), 0.0f);
  EXPECT_EQ(pad.ButtonValue(0x1000 + 0x2000 + 900), 0.0f);
  EXPECT_EQ(pad.AxisValue(0x1000 + 3), 1.0f);
  EXPECT_EQ(pad.AxisValue(0x1000 + 16), 0.0f);
  EXPECT_EQ(pad.AxisValue(0x1000 + 0x0FFF), 0.0f);
  // Plain codes outside the buttons.
  EXPECT_FALSE(pad.ButtonDown(-1));
  EXPECT_FALSE(pad.ButtonDown(16));
  EXPECT_EQ(pad.ButtonValue(16), 0.0f);
}

TEST(Gamepad, PressedAndReleasedLastOnePoll) {
  Gamepad pad(kGamepadButtons, kGamepadAxes);
  float down[kGamepadButtons] = {};
  float up[kGamepadButtons] = {};
  float axes[kGamepadAxes] = {};
  down[12] = 1.0f;
  pad.Update(down, axes);
  EXPECT_TRUE(pad.ButtonPressed(12));
  EXPECT_FALSE(pad.ButtonReleased(12));
  pad.Update(down, axes);
  EXPECT_TRUE(pad.ButtonDown(12));
  EXPECT_FALSE(pad.ButtonPressed(12));
  pad.Update(up, axes);
  EXPECT_TRUE(pad.ButtonReleased(12));
  EXPECT_FALSE(pad.ButtonDown(12));
  pad.Update(up, axes);
  EXPECT_FALSE(pad.ButtonReleased(12));
}

TEST(Gamepad, VibrationIsClampedAndTheDescriptionCut) {
  Gamepad pad(kGamepadButtons, kGamepadAxes);
  pad.SetVibration(-0.5f, 3.0f);
  EXPECT_EQ(pad.VibrationLeft(), 0.0f);
  EXPECT_EQ(pad.VibrationRight(), 1.0f);
  pad.SetDescription(std::string(600, 'x').c_str());
  EXPECT_EQ(pad.Description().size(), 511u);
  EXPECT_EQ(pad.GetButtonCount(), 0);  // not connected
}

// One posted pad event: its subtype and the map's event_type and pad_index.
struct PadEvent {
  int32_t subtype;
  std::string type;
  int index;
  bool operator==(const PadEvent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PadEvent& e) {
  return out << e.subtype << " " << e.type << " " << e.index;
}

// The events posted since the last call, in order; the list is emptied.
std::vector<PadEvent> TakeEvents() {
  std::vector<HTTP_REQ_CONTEXT*> records;
  for (HTTP_REQ_CONTEXT* r = g_asyncRequests; r; r = r->next) records.insert(records.begin(), r);
  std::vector<PadEvent> events;
  for (HTTP_REQ_CONTEXT* r : records) {
    int32_t map = -1;
    const int32_t subtype = r->completion(r, r->userData, &map);
    PadEvent e{subtype, "", -1};
    if (const CDS_Map* m = DsMap_Lookup(map)) {
      m->ForEach([&](const MapPair* p) {
        const std::string key = RValue_GetString(&p->key);
        if (key == "event_type") e.type = RValue_GetString(&p->value);
        if (key == "pad_index") e.index = static_cast<int>(p->value.real);
      });
    }
    DsMap_Destroy(map);
    events.push_back(e);
  }
  Async_FreeAll();
  return events;
}

class GamepadFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    Async_FreeAll();
    Function_FreeTable();
  }
  void TearDown() override {
    XInput_Free();
    Async_FreeAll();
    Function_FreeTable();
  }
  static double Call(const char* name, std::initializer_list<TestValue> args = {}) {
    return CallFunction(name, std::vector<TestValue>(args), nullptr, nullptr, -7.0).Real();
  }
};

TEST_F(GamepadFunctions, WithoutAPadEveryQueryHasItsFallback) {
  ErrorCapture capture;
  InitGamepadFunctions();
  TakeEvents();
  EXPECT_EQ(Call("gamepad_get_device_count"), 4.0);
  EXPECT_EQ(Call("gamepad_is_supported"), 1.0);  // SDL's controller layer is there
  for (double pad : {0.0, 3.0, 4.0, -1.0}) {
    EXPECT_EQ(Call("gamepad_is_connected", {pad}), 0.0) << pad;
    EXPECT_EQ(Call("gamepad_button_count", {pad}), 0.0) << pad;
    EXPECT_EQ(Call("gamepad_axis_count", {pad}), 0.0) << pad;
    EXPECT_EQ(Call("gamepad_button_check", {pad, kFace1}), 0.0) << pad;
    EXPECT_EQ(Call("gamepad_axis_value", {pad, kAxisLH}), 0.0) << pad;
    EXPECT_EQ(CallFunction("gamepad_get_description", {pad}, nullptr, nullptr, 0).Text(), "") << pad;
  }
  EXPECT_EQ(Call("gamepad_get_button_threshold", {0}), 0.5);
  EXPECT_EQ(Call("gamepad_get_button_threshold", {7}), 0.0);
  capture.Take();
  EXPECT_EQ(Call("gamepad_set_button_threshold", {0, 1.5}), 0.0);
  EXPECT_NE(capture.Take().find("Button threshold is outside the accepted range"), std::string::npos);
  EXPECT_EQ(Call("gamepad_get_button_threshold", {0}), 0.5);
  Call("gamepad_set_button_threshold", {0, 0.75});
  EXPECT_EQ(Call("gamepad_get_button_threshold", {0}), 0.75);
  Call("gamepad_set_axis_deadzone", {1, -0.1});
  EXPECT_NE(capture.Take().find("Axis dead zone is outside the accepted range"), std::string::npos);
  Call("gamepad_set_axis_deadzone", {1, 0.25});
  EXPECT_EQ(Call("gamepad_get_axis_deadzone", {1}), 0.25);
  EXPECT_EQ(Call("gamepad_get_axis_deadzone", {0}), 0.0);
  // The pad's colour: 0x00BBGGRR goes out as 0x01RRGGBB.
  Call("gamepad_set_colour", {0, 0x112233});
  EXPECT_NE(capture.Take().find("setting pad color to 0x1332211\n"), std::string::npos);
  // Nothing was connected, so nothing was posted.
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(GamepadFunctions, WithoutAControllerLayerTheWarningComesOnce) {
  ErrorCapture capture;
  InitGamepadFunctions();
  XInput_Free();
  XInput_Init(false);
  capture.Take();
  EXPECT_EQ(Call("gamepad_is_supported"), 0.0);
  EXPECT_EQ(Call("gamepad_get_device_count"), 4.0);
  EXPECT_EQ(Call("gamepad_button_check", {0, kFace1}), 0.0);
  EXPECT_EQ(Call("gamepad_axis_value", {0, kAxisLH}), 0.0);
  Call("gamepad_set_vibration", {0, 1, 1});
  const std::string printed = capture.Take();
  const std::string warning = "!!!!! xinput1_3.dll not found. Gamepad support disabled";
  const size_t first = printed.find(warning);
  ASSERT_NE(first, std::string::npos) << printed;
  EXPECT_EQ(printed.find(warning, first + 1), std::string::npos) << printed;
}

TEST_F(GamepadFunctions, AVirtualControllerIsFoundReadAndLost) {
  ErrorCapture capture;
  InitGamepadFunctions();
  TakeEvents();
  {
    // SDL's virtual controller: buttons A B X Y back guide start, the stick
    // presses, the shoulders and the d-pad; axes the sticks and triggers.
    sdl_input::VirtualJoystick stick(6, 15, 0);
    ASSERT_TRUE(stick.ok());
    XInput_PollDevices();
    EXPECT_EQ(TakeEvents(), (std::vector<PadEvent>{{75, "gamepad discovered", 0}}));
    EXPECT_EQ(Call("gamepad_is_connected", {0}), 1.0);
    EXPECT_EQ(Call("gamepad_is_connected", {1}), 0.0);
    EXPECT_EQ(Call("gamepad_button_count", {0}), 16.0);
    EXPECT_EQ(Call("gamepad_axis_count", {0}), 4.0);
    EXPECT_FALSE(CallFunction("gamepad_get_description", {0}, nullptr, nullptr, 0).Text().empty());

    stick.SetButton(0, true);      // A
    stick.SetAxis(0, 19661);       // left stick 0.6 right
    stick.SetAxis(1, 32767);       // pushed fully down
    stick.SetAxis(4, 32767);       // left trigger in full
    XInput_PollDevices();
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, kFace1}), 1.0);
    EXPECT_EQ(Call("gamepad_button_check", {0, kFace1}), 1.0);
    EXPECT_EQ(Call("gamepad_button_check", {0, kFace1 + 1}), 0.0);
    EXPECT_NEAR(Call("gamepad_button_value", {0, kShoulderLB}), 255.0 / 256.0, 1e-6);
    EXPECT_NEAR(Call("gamepad_axis_value", {0, kAxisLV}), 1.0, 1e-4);
    Call("gamepad_set_axis_deadzone", {0, 0.2});
    EXPECT_NEAR(Call("gamepad_axis_value", {0, kAxisLH}), 0.5, 1e-4);
    XInput_PollDevices();
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, kFace1}), 0.0);
    stick.SetButton(0, false);
    XInput_PollDevices();
    EXPECT_EQ(Call("gamepad_button_check_released", {0, kFace1}), 1.0);
    EXPECT_TRUE(TakeEvents().empty());

    // A game restart reports it again.
    Gamepad_ReportConnected();
    EXPECT_EQ(TakeEvents(), (std::vector<PadEvent>{{75, "gamepad discovered", 0}}));
  }
  XInput_PollDevices();
  EXPECT_EQ(TakeEvents(), (std::vector<PadEvent>{{75, "gamepad lost", 0}}));
  EXPECT_EQ(Call("gamepad_is_connected", {0}), 0.0);
  EXPECT_EQ(Call("gamepad_button_check", {0, kFace1}), 0.0);
  EXPECT_EQ(Call("gamepad_get_device_count"), 4.0);
  // No warning: the controller layer is there.
  EXPECT_EQ(capture.Take().find("xinput1_3.dll"), std::string::npos);
}

// Loading on first use: the layer waits until a gamepad function reads a pad,
// then reads a held button as a layer loaded at the start would have after
// the polls it missed: none (the pads' cleared values), one (pressed this
// step) or more (held from before).
TEST_F(GamepadFunctions, ALayerLoadedOnFirstUseReadsAsOneLoadedAtTheStart) {
  const struct {
    int polls;
    double down;
    double pressed;
  } cases[] = {{0, 0.0, 0.0}, {1, 1.0, 1.0}, {2, 1.0, 0.0}, {5, 1.0, 0.0}};
  for (const auto& c : cases) {
    PlatformPad_Shutdown();
    XInput_LoadOnFirstUse(true);
    InitGamepadFunctions();
    EXPECT_FALSE(PlatformPad_Loaded()) << c.polls;
    sdl_input::VirtualJoystick stick(6, 15, 0);
    ASSERT_TRUE(stick.ok());
    stick.SetButton(0, true);  // A, held from the start
    for (int i = 0; i < c.polls; ++i) XInput_PollDevices();
    EXPECT_FALSE(PlatformPad_Loaded()) << c.polls;
    EXPECT_TRUE(TakeEvents().empty()) << c.polls;
    EXPECT_EQ(Call("gamepad_button_check", {0, kFace1}), c.down) << c.polls;
    EXPECT_TRUE(PlatformPad_Loaded()) << c.polls;
    EXPECT_EQ(Call("gamepad_is_connected", {0}), 1.0) << c.polls;
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, kFace1}), c.pressed) << c.polls;
    // From here on the polls go on as usual.
    XInput_PollDevices();
    EXPECT_EQ(Call("gamepad_button_check", {0, kFace1}), 1.0) << c.polls;
    EXPECT_EQ(Call("gamepad_button_check_pressed", {0, kFace1}), c.polls == 0 ? 1.0 : 0.0) << c.polls;
    TakeEvents();
    XInput_LoadOnFirstUse(false);
    XInput_Free();
  }
}

// A game that can hear of pads has the layer loaded when its objects are
// read, and a pad there at the start is reported; one that cannot waits.
TEST_F(GamepadFunctions, AGameThatHearsOfPadsLoadsTheLayerAtTheStart) {
  sdl_input::VirtualJoystick stick(6, 15, 0);
  ASSERT_TRUE(stick.ok());
  for (const bool hears : {false, true}) {
    PlatformPad_Shutdown();
    XInput_LoadOnFirstUse(true);
    InitGamepadFunctions();
    XInput_GameLoaded(hears);
    EXPECT_EQ(PlatformPad_Loaded(), hears);
    const std::vector<PadEvent> expected =
        hears ? std::vector<PadEvent>{{75, "gamepad discovered", 0}} : std::vector<PadEvent>{};
    EXPECT_EQ(TakeEvents(), expected) << hears;
    EXPECT_EQ(Call("gamepad_is_connected", {0}), 1.0) << hears;
    TakeEvents();
    XInput_LoadOnFirstUse(false);
    XInput_Free();
  }
}

}  // namespace
