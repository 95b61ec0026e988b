// Games that feed the input layer from below: keyboard and mouse events
// pushed onto SDL's queue (the window layer reads them like the display's
// own), and SDL's virtual joysticks. Each step writes what the game's checks
// answer as "<step> ..." to the output console.
#include <memory>
#include <string>

#include "core/console.h"
#include "ds/ds_map.h"
#include "ds/ds_tables.h"
#include "vm/builtin_variables.h"
#include "io/input_state.h"
#include "platform/gamepad_sdl.h"
#include "support/native_game.h"
#include "support/sdl_input.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Call;
using native_game::Event;
using native_game::Game;
using native_game::Get;

namespace {

int StepNumber() { return g_runState.stepCounter + 1; }

std::string Flags(CInstance* self, const char* down, const char* pressed, const char* released, double what) {
  std::string s;
  s += Call(down, self, nullptr, {what}) != 0.0 ? 'd' : '-';
  s += Call(pressed, self, nullptr, {what}) != 0.0 ? 'p' : '-';
  s += Call(released, self, nullptr, {what}) != 0.0 ? 'r' : '-';
  return s;
}

std::string Key(CInstance* self, int key) {
  return Flags(self, "keyboard_check", "keyboard_check_pressed", "keyboard_check_released", key);
}

// What the step sees, then what happens between this step and the next.
void LiveStep(CInstance* self, CInstance*) {
  using namespace sdl_input;
  const int step = StepNumber();
  // The display's own pointer may move the mouse before the game moves it
  // in step 7; from then on it is where the game put it.
  const std::string mouse = step < 8 ? std::string("-") : std::to_string(static_cast<int>(Get(self, "mouse_x"))) +
                                                             "," + std::to_string(static_cast<int>(Get(self, "mouse_y")));
  OutputConsole->Output(
      "%d A=%s B=%s shift=%s/%s/%s left=%s key=%g last=%g char=%u str=[%s] mouse=%s\n", step,
      Key(self, 65).c_str(), Key(self, 66).c_str(), Key(self, 16).c_str(), Key(self, 160).c_str(),
      Key(self, 161).c_str(),
      Flags(self, "mouse_check_button", "mouse_check_button_pressed", "mouse_check_button_released", 1).c_str(),
      Get(self, "keyboard_key"), Get(self, "keyboard_lastkey"), static_cast<unsigned>(IO_GetLastChar()),
      IO_GetKeyboardString(), mouse.c_str());
  switch (step) {
    case 1: PushKey(kScancodeA, true); break;  // held over steps 2 and 3
    case 3: PushKey(kScancodeA, false); break;
    case 5:  // tapped between two steps
      PushKey(kScancodeB, true);
      PushKey(kScancodeB, false);
      break;
    case 7:  // a click between two steps
      PushMotion(30, 20);
      PushButton(1, true, 30, 20);
      PushButton(1, false, 30, 20);
      break;
    case 9: PushKey(kScancodeBackspace, true); break;  // on an empty string
    case 11:
      PushKey(kScancodeBackspace, false);
      PushText("hi");
      break;
    case 13:
      Call("keyboard_set_map", self, nullptr, {65, 66});
      PushKey(kScancodeA, true);
      break;
    case 15:
      PushKey(kScancodeA, false);
      PushKey(kScancodeLeftShift, true);
      break;
    case 17: Game_End(); break;
    default: break;
  }
}

}  // namespace

// Live keyboard and mouse through SDL's event queue; needs a display.
NATIVE_GAME(live_input) {
  Game g;
  g.objects = {{.name = "probe", .events = {{EVENT_STEP, STEP_NORMAL, LiveStep}}}};
  // Short enough that the window with its frame fits the test display
  // unshrunk, so the room's pixels are the window's.
  g.windowHeight = 400;
  g.rooms = {{.name = "only", .speed = 60, .height = 400, .instances = {{.object = 0}}}};
  g.functions = {"keyboard_check",     "keyboard_check_pressed",     "keyboard_check_released",
                 "mouse_check_button", "mouse_check_button_pressed", "mouse_check_button_released",
                 "keyboard_set_map"};
  return g;
}

namespace {

std::unique_ptr<sdl_input::VirtualJoystick>& Stick() {
  static std::unique_ptr<sdl_input::VirtualJoystick> stick;
  return stick;
}

// Pushed to the left with button 1 held and the hat to the right.
void AttachJoystick(CInstance*, CInstance*) {
  Stick() = std::make_unique<sdl_input::VirtualJoystick>(4, 8, 1);
  sdl_input::VirtualJoystick& s = *Stick();
  s.SetAxis(0, -32768);
  s.SetAxis(1, 0);
  s.SetButton(0, true);
  s.SetHat(0, 2);
  OutputConsole->Output("attached %d\n", s.ok() ? 1 : 0);
}

void JoystickStep(CInstance* self, CInstance*) {
  const int step = StepNumber();
  auto call = [self](const char* name, std::initializer_list<double> args) {
    return Call(name, self, nullptr, args);
  };
  OutputConsole->Output("%d exists=%g/%g axes=%g buttons=%g pov=%g direction=%g x=%g button1=%g button2=%g\n",
                        step, call("joystick_exists", {1}), call("joystick_exists", {2}), call("joystick_axes", {1}),
                        call("joystick_buttons", {1}), call("joystick_pov", {1}), call("joystick_direction", {1}),
                        call("joystick_xpos", {1}), call("joystick_check_button", {1, 1}),
                        call("joystick_check_button", {1, 2}));
  if (step == 1) Stick()->SetAxis(0, 32767);  // to the right from step 2
  if (step == 2) Game_End();
}

void JoystickEvent(const char* what) { OutputConsole->Output("%d joystick %s\n", StepNumber(), what); }
void JoystickLeft(CInstance*, CInstance*) { JoystickEvent("left"); }
void JoystickRight(CInstance*, CInstance*) { JoystickEvent("right"); }
void JoystickButton1(CInstance*, CInstance*) { JoystickEvent("button 1"); }

}  // namespace

// A virtual joystick attached by the room's creation code.
NATIVE_GAME(joystick_input) {
  Game g;
  g.objects = {{.name = "probe",
                .events = {{EVENT_STEP, STEP_NORMAL, JoystickStep},
                           {EVENT_MOUSE, 16, JoystickLeft},
                           {EVENT_MOUSE, 17, JoystickRight},
                           {EVENT_MOUSE, 21, JoystickButton1}}}};
  g.rooms = {{.name = "only", .speed = 60, .creationCode = AttachJoystick, .instances = {{.object = 0}}}};
  g.functions = {"joystick_exists", "joystick_axes",         "joystick_buttons",     "joystick_pov",
                 "joystick_direction", "joystick_xpos", "joystick_check_button"};
  return g;
}

namespace {

std::unique_ptr<sdl_input::VirtualJoystick>& Pad() {
  static std::unique_ptr<sdl_input::VirtualJoystick> pad;
  return pad;
}

// The pad arrives while the game runs: attached in step 1, found by the
// next step's poll, read, then detached.
void PadStep(CInstance* self, CInstance*) {
  const int step = StepNumber();
  auto call = [self](const char* name, std::initializer_list<double> args) {
    return Call(name, self, nullptr, args);
  };
  OutputConsole->Output("%d connected=%g buttons=%g face1=%g/%g lh=%.3f\n", step, call("gamepad_is_connected", {0}),
                        call("gamepad_button_count", {0}), call("gamepad_button_check", {0, 32769}),
                        call("gamepad_button_check_pressed", {0, 32769}), call("gamepad_axis_value", {0, 32785}));
  switch (step) {
    case 1:
      OutputConsole->Output("count=%g\n", call("gamepad_get_device_count", {}));
      call("gamepad_set_axis_deadzone", {0, 0.2});
      Pad() = std::make_unique<sdl_input::VirtualJoystick>(6, 15, 0);
      Pad()->SetAxis(0, 19661);  // 0.6 to the right
      break;
    case 3: Pad()->SetButton(0, true); break;  // A
    case 5: Pad().reset(); break;
    case 7: Game_End(); break;
    default: break;
  }
}

void PadEvent(CInstance*, CInstance*) {
  std::string line = std::to_string(StepNumber()) + " event";
  if (const CDS_Map* map = DsMap_Lookup(g_heldVariables.asyncLoad)) {
    map->ForEach([&](const MapPair* p) {
      line += std::string(" ") + RValue_GetString(&p->key) + "=";
      if (p->value.Kind() == VALUE_STRING) {
        line += RValue_GetString(&p->value);
      } else {
        line += std::to_string(static_cast<int>(p->value.real));
      }
    });
  }
  OutputConsole->Output("%s\n", line.c_str());
}

}  // namespace

// An SDL virtual game controller through the gamepad functions.
NATIVE_GAME(gamepad_input) {
  Game g;
  g.objects = {{.name = "probe", .events = {{EVENT_STEP, STEP_NORMAL, PadStep}, {EVENT_OTHER, 75, PadEvent}}}};
  g.rooms = {{.name = "only", .speed = 60, .instances = {{.object = 0}}}};
  g.functions = {"gamepad_is_connected", "gamepad_button_count",         "gamepad_button_check",
                 "gamepad_button_check_pressed", "gamepad_axis_value", "gamepad_get_device_count",
                 "gamepad_set_axis_deadzone"};
  return g;
}

namespace {

// Whether the controller layer was started, before the step reads a pad.
void LayerThenPadStep(CInstance* self, CInstance* other) {
  OutputConsole->Output("%d layer=%d\n", StepNumber(), PlatformPad_Loaded() ? 1 : 0);
  PadStep(self, other);
}

void LayerStep(CInstance*, CInstance*) {
  OutputConsole->Output("%d layer=%d\n", StepNumber(), PlatformPad_Loaded() ? 1 : 0);
  if (StepNumber() == 2) Game_End();
}

}  // namespace

// The same pad read by a game without the asynchronous system event: the
// controller layer starts with the first gamepad function.
NATIVE_GAME(gamepad_read_only) {
  Game g;
  g.objects = {{.name = "probe", .events = {{EVENT_STEP, STEP_NORMAL, LayerThenPadStep}}}};
  g.rooms = {{.name = "only", .speed = 60, .instances = {{.object = 0}}}};
  g.functions = {"gamepad_is_connected", "gamepad_button_count",         "gamepad_button_check",
                 "gamepad_button_check_pressed", "gamepad_axis_value", "gamepad_get_device_count",
                 "gamepad_set_axis_deadzone"};
  return g;
}

// A game that hears of pads found and lost has the layer from the start; one
// that neither reads nor hears of them never starts it.
NATIVE_GAME(gamepad_heard) {
  Game g;
  g.objects = {{.name = "probe", .events = {{EVENT_STEP, STEP_NORMAL, LayerStep}, {EVENT_OTHER, 75, PadEvent}}}};
  g.rooms = {{.name = "only", .speed = 60, .instances = {{.object = 0}}}};
  return g;
}

NATIVE_GAME(gamepad_unused) {
  Game g;
  g.objects = {{.name = "probe", .events = {{EVENT_STEP, STEP_NORMAL, LayerStep}}}};
  g.rooms = {{.name = "only", .speed = 60, .instances = {{.object = 0}}}};
  return g;
}

}  // namespace QZ_UNITY_ID
