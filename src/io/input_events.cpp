#include "io/input_events.h"

#include <cstring>

#include "io/input_state.h"

LiveInput g_liveInput;
int32_t g_keyboardStringLength = 0;
TouchPoint g_touchPointsLive[kTouchPointCount];
TouchPoint g_touchPoints[kTouchPointCount];

namespace {

constexpr uint16_t kBackspace = 8;
constexpr uint16_t kFirstPrintable = 32;
// The string starts again once this many units are in use.
constexpr int32_t kStringRestart = 1023;
constexpr uint32_t kLeftButtonTouchFlags = 0x80000003u;

// The mapped key, or -1 when the map sends it past the tables.
int32_t Mapped(uint32_t keyCode) {
  const uint32_t key = IO_MapKey(keyCode);
  return key < static_cast<uint32_t>(kLiveKeys) ? static_cast<int32_t>(key) : -1;
}

}  // namespace

void IO_CopyTouchPoints() { std::memcpy(g_touchPoints, g_touchPointsLive, sizeof g_touchPoints); }

void IO_ClearLive() {
  std::memset(&g_liveInput, 0, sizeof g_liveInput);
  g_keyboardStringLength = 0;
}

int32_t IO_OnKeyDown(uint32_t keyCode, uint32_t, bool repeat) {
  const int32_t key = Mapped(keyCode);
  if (key < 0) return static_cast<int32_t>(IO_MapKey(keyCode));
  LiveInput& in = g_liveInput;
  in.previousKey = in.currentKey;
  in.lastKey = key;
  in.currentKey = key;
  if (in.keyDown[key] != 1 && !repeat) in.keyPressed[key] = 1;
  in.keyDown[key] = 1;
  return key;
}

int32_t IO_OnKeyUp(uint32_t keyCode, uint32_t) {
  const int32_t key = Mapped(keyCode);
  if (key < 0) return static_cast<int32_t>(IO_MapKey(keyCode));
  LiveInput& in = g_liveInput;
  if (key == in.currentKey) {
    // Back to the key held before this one, unless that went up meanwhile
    // (or an auto-repeat of this key overwrote it).
    const int32_t before = in.previousKey;
    const bool beforeHeld = before >= 0 && before < kLiveKeys && in.keyDown[before] == 1;
    in.currentKey = beforeHeld && before != key ? before : 0;
  }
  in.keyDown[key] = 0;
  in.keyReleased[key] = 1;
  return key;
}

void IO_OnChar(uint16_t character) {
  LiveInput& in = g_liveInput;
  in.lastChar = character;
  int32_t& length = g_keyboardStringLength;
  if (length < 0) length = 0;
  if (length > kKeyboardStringUnits - 1) length = kKeyboardStringUnits - 1;
  if (length >= kStringRestart) {
    // A full string starts again from its last character.
    in.keyboardString[0] = in.keyboardString[length - 1];
    length = 1;
  }
  if (character == kBackspace) {
    if (length > 0) --length;
  } else if (character >= kFirstPrintable) {
    in.keyboardString[length++] = character;
  }
  in.keyboardString[length] = 0;
}

void IO_OnMouseDown(int button, int x, int y) {
  if (button < 1 || button > kLiveButtons) return;
  LiveInput& in = g_liveInput;
  in.lastButton = button;
  in.button = button;
  if (in.buttonDown[button - 1] == 0) in.buttonPressed[button - 1] = 1;
  in.buttonDown[button - 1] = 1;
  if (button == 1) {
    TouchPoint& t = g_touchPointsLive[0];
    t.x = x;
    t.y = y;
    t.extra[1] = 0;
    t.flags = kLeftButtonTouchFlags;
  }
}

void IO_OnMouseUp(int button, int x, int y) {
  if (button < 1 || button > kLiveButtons) return;
  LiveInput& in = g_liveInput;
  in.button = 0;
  in.buttonDown[button - 1] = 0;
  // Unlike a key, a click that goes down and up between two steps is only
  // released in the next one.
  in.buttonPressed[button - 1] = 0;
  in.buttonReleased[button - 1] = 1;
  if (button == 1) {
    TouchPoint& t = g_touchPointsLive[0];
    t.x = x;
    t.y = y;
    t.flags = 0;
    t.extra[1] = 0;
  }
}

void IO_OnMouseWheelUp(uint32_t, int, int, bool* handled) {
  g_liveInput.wheelUp = 1;
  if (handled) *handled = true;
}

void IO_OnMouseWheelDown(uint32_t, int, int, bool* handled) {
  g_liveInput.wheelDown = 1;
  if (handled) *handled = true;
}

void IO_SetLiveMousePosition(int x, int y) {
  g_liveInput.mouseX = x;
  g_liveInput.mouseY = y;
}
