// The live keyboard and mouse state: what the window procedure's messages
// have said since the last step. The message handlers below write it; each
// step's IO_Update (input_state.h) merges it into the step tables that the
// game reads, so a key or button is pressed or released for exactly one step.
#pragma once

#include <cstdint>

constexpr int kLiveKeys = 256;
constexpr int kLiveButtons = 3;
// keyboard_string: at most 1024 units in use, then the terminator.
constexpr int kKeyboardStringUnits = 1025;

struct LiveInput {
  uint16_t lastChar;
  uint16_t keyboardString[kKeyboardStringUnits];
  int32_t lastKey;
  int32_t currentKey;
  int32_t previousKey;  // the current key as it was before the latest key-down
  uint8_t keyDown[kLiveKeys];
  uint8_t keyPressed[kLiveKeys];
  uint8_t keyReleased[kLiveKeys];
  int32_t lastButton;
  int32_t button;
  uint8_t buttonDown[kLiveButtons];  // index button - 1
  uint8_t buttonPressed[kLiveButtons];
  uint8_t buttonReleased[kLiveButtons];
  uint8_t wheelUp;
  uint8_t wheelDown;
  int32_t mouseX;  // window-client position of the last mouse move
  int32_t mouseY;
};

extern LiveInput g_liveInput;
// Units of keyboard_string in use; one count for the live and the step string.
extern int32_t g_keyboardStringLength;

// Touch points: record 0 is the left mouse button. The main loop copies the
// live table into the frame copy before every frame.
constexpr int kTouchPointCount = 128;
constexpr uint32_t kTouchPointDown = 0x80000000u;
struct TouchPoint {
  uint32_t flags;
  int32_t x;
  int32_t y;
  int32_t extra[2];
};
extern TouchPoint g_touchPointsLive[kTouchPointCount];
extern TouchPoint g_touchPoints[kTouchPointCount];
void IO_CopyTouchPoints();

// Empties the live tables (not the key map).
void IO_ClearLive();

// Message handlers. Key codes are Windows virtual-key codes; each handler
// maps the code through the key map first and ignores codes that map past
// 255. Both key handlers answer the mapped key. Modifier flags (shift 1, alt 2,
// control 4) are taken but not used.
int32_t IO_OnKeyDown(uint32_t keyCode, uint32_t modifiers, bool repeat);
int32_t IO_OnKeyUp(uint32_t keyCode, uint32_t modifiers);
// One UTF-16 unit of typed text.
void IO_OnChar(uint16_t character);
// Buttons 1 left, 2 right, 3 middle at a client position.
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnMouseWheelUp(uint32_t modifiers, int x, int y, bool* handled);
void IO_OnMouseWheelDown(uint32_t modifiers, int x, int y, bool* handled);
void IO_SetLiveMousePosition(int x, int y);
