// Keyboard, joystick and mouse events of the stages, from the frame's copy of
// the input state.
#include "core/section_marks.h"
#include "io/input_state.h"
#include "io/joystick.h"
#include "world/event.h"
#include "world/event_dispatch.h"
#include "world/event_walk.h"

uint32_t g_joystickPresent = kJoystickPollRequest;

namespace {

constexpr int kProfileHandleMouse = 9;
constexpr int kFirstKey = 8;
constexpr int kMouseButtons = 3;
// Subtypes of the mouse events.
constexpr int kMouseNoButton = 3;
constexpr int kMouseEnter = 10;
constexpr int kMouseLeave = 11;
constexpr int kMouseGlobalPress = 12;
constexpr int kMouseGlobalRelease = 13;
constexpr int kMouseWheelUp = 60;
constexpr int kMouseWheelDown = 61;
// Joystick axes run 0..65535; a direction counts beyond these.
constexpr uint32_t kAxisLow = 20000;
constexpr uint32_t kAxisHigh = 44000;
constexpr int kJoystickButtons = 8;

// The mouse position in the room for this stage, as the shape tests take it
// (set by the step from the views, Mouse_SetStagePosition).
float g_mouseX = 0.0f;
float g_mouseY = 0.0f;

void RaiseJoystick(int joystick, int firstSubtype) {
  PlatformJoystickState pos;
  if (!Joystick_GetPosEx(joystick, &pos)) return;
  // Left, right, up, down, then buttons from five past the first subtype.
  const uint32_t x = pos.axis[0];
  const uint32_t y = pos.axis[1];
  if (x < kAxisLow) Event_PerformJoystick(firstSubtype);
  if (x > kAxisHigh) Event_PerformJoystick(firstSubtype + 1);
  if (y < kAxisLow) Event_PerformJoystick(firstSubtype + 2);
  if (y > kAxisHigh) Event_PerformJoystick(firstSubtype + 3);
  for (int n = 0; n < kJoystickButtons; ++n) {
    if (pos.buttons & (1u << n)) Event_PerformJoystick(firstSubtype + 5 + n);
  }
}

// Mouse-over state: bits 0-1 now (1 over, 2 not over), bits 2-3 the change.
constexpr uint32_t kStateEntered = 0x4 | 0x1;
constexpr uint32_t kStateLeft = 0x8 | 0x2;

void UpdateMouseOver(CInstance* inst) {
  const uint32_t hit = inst->CollisionPoint(g_mouseX, g_mouseY, true) ? 1u : 2u;
  inst->mouseOverState = ((hit ^ (inst->mouseOverState & 3u)) << 2) | hit;
}

}  // namespace

void Event_PerformKeyboard(int key) { Event_PerformWalk(EVENT_KEYBOARD, key); }
void Event_PerformKeyPress(int key) { Event_PerformWalk(EVENT_KEYPRESS, key); }
void Event_PerformKeyRelease(int key) { Event_PerformWalk(EVENT_KEYRELEASE, key); }

void HandleKeyboard() {
  bool anyKey = false, anyPress = false, anyRelease = false;
  for (int key = kFirstKey; key < kKeyCodeCount; ++key) {
    const bool pressed = g_stepInput.keyPressed[key] != 0;
    if (g_stepInput.keyDown[key] || pressed) {
      anyKey = true;
      Event_PerformKeyboard(key);
      if (pressed) {
        anyPress = true;
        Event_PerformKeyPress(key);
      }
    }
    if (g_stepInput.keyReleased[key]) {
      anyRelease = true;
      Event_PerformKeyRelease(key);
    }
  }
  // Subtype 0 is the no-key event, 1 the any-key event.
  Event_PerformKeyboard(anyKey ? 1 : 0);
  Event_PerformKeyPress(anyPress ? 1 : 0);
  Event_PerformKeyRelease(anyRelease ? 1 : 0);
}

void Joystick_PollConnected() {
  for (int j = 0; j < 2; ++j) {
    if (Joystick_GetPos(j)) g_joystickPresent |= 1u << j; else g_joystickPresent &= ~(1u << j);
  }
}

void Event_PerformJoystick(int subtype) { Event_PerformWalk(EVENT_MOUSE, subtype); }

void HandleJoystick() {
  if (g_joystickPresent & kJoystickPollRequest) {
    g_joystickPresent &= ~kJoystickPollRequest;
    Joystick_PollConnected();
  }
  if (g_joystickPresent & 1u) RaiseJoystick(0, 16);
  if (g_joystickPresent & 2u) RaiseJoystick(1, 31);
}

void Event_PerformMouseOnInstance(int subtype) {
  Event_Walk(EVENT_MOUSE, subtype, [subtype](CInstance* inst) {
    if (inst->CollisionPoint(g_mouseX, g_mouseY, true)) Event_PerformForInstance(inst, inst, EVENT_MOUSE, subtype);
  });
}

void Event_PerformMouseGlobal(int subtype) { Event_PerformWalk(EVENT_MOUSE, subtype); }

void HandleMouseEnterLeave() {
  const EventObjectList* enter = Object_GetEventList(EVENT_MOUSE, kMouseEnter);
  const EventObjectList* leave = Object_GetEventList(EVENT_MOUSE, kMouseLeave);
  if (enter->count == 0 && leave->count == 0) return;
  // One update per instance, even when its object has both events: an
  // updated instance takes the counter's new value, so the update pass
  // passes over it from then on while later walks still visit it.
  const uint64_t before = Event_BeginWalk();
  auto update = [before](CInstance* inst) {
    UpdateMouseOver(inst);
    inst->eventPassStamp = before + 1;
  };
  Event_WalkList(EVENT_MOUSE, kMouseEnter, before, update);
  Event_WalkList(EVENT_MOUSE, kMouseLeave, before, update);

  Event_Walk(EVENT_MOUSE, kMouseEnter, [](CInstance* inst) {
    if ((inst->mouseOverState & kStateEntered) == kStateEntered) {
      Event_PerformForInstance(inst, inst, EVENT_MOUSE, kMouseEnter);
    }
  });
  Event_Walk(EVENT_MOUSE, kMouseLeave, [](CInstance* inst) {
    if ((inst->mouseOverState & kStateLeft) == kStateLeft) {
      Event_PerformForInstance(inst, inst, EVENT_MOUSE, kMouseLeave);
    }
  });
}

void Mouse_SetStagePosition(float x, float y) {
  g_mouseX = x;
  g_mouseY = y;
}

void HandleMouse() {
  const ProfileSection section(kProfileHandleMouse);
  bool anyButton = false;
  for (int button = 1; button <= kMouseButtons; ++button) {
    if (!IO_MouseDown(button, 0) && !IO_MousePressed(button, 0)) continue;
    anyButton = true;
    Event_PerformMouseOnInstance(button - 1);
    Event_PerformMouseGlobal(49 + button);
  }
  if (!anyButton) Event_PerformMouseOnInstance(kMouseNoButton);
  for (int button = 1; button <= kMouseButtons; ++button) {
    if (!IO_MousePressed(button, 0)) continue;
    Event_PerformMouseOnInstance(button + 3);
    Event_PerformMouseGlobal(kMouseGlobalPress);
    Event_PerformMouseGlobal(52 + button);
  }
  for (int button = 1; button <= kMouseButtons; ++button) {
    if (!IO_MouseReleased(button, 0)) continue;
    Event_PerformMouseOnInstance(button + 6);
    Event_PerformMouseGlobal(kMouseGlobalRelease);
    Event_PerformMouseGlobal(55 + button);
  }
  HandleMouseEnterLeave();
  if (IO_MouseWheelUp(0)) Event_PerformMouseGlobal(kMouseWheelUp);
  if (IO_MouseWheelDown(0)) Event_PerformMouseGlobal(kMouseWheelDown);
}
