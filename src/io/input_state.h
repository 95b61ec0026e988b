// The step's keyboard and mouse tables: what every reader sees during a step
// (the keyboard and mouse events, the input variables and functions, the
// recorder). IO_Update makes them once a step from the live tables of
// input_events.h, or from the playback file (input_record.h).
//
// Accessors check every bound: outside them a getter answers 0 or false and a
// setter does nothing.
#pragma once

#include <cstdint>

#include "io/input_events.h"

constexpr int kKeyCodeCount = 256;
constexpr int kMouseDeviceCount = 10;
constexpr int kMouseButtonCount = 3;

struct StepInput {
  uint16_t lastChar;
  uint16_t keyboardString[kKeyboardStringUnits];
  int32_t lastKey;
  int32_t currentKey;
  uint8_t keyDown[kKeyCodeCount];
  uint8_t keyPressed[kKeyCodeCount];
  uint8_t keyReleased[kKeyCodeCount];
  int32_t lastButton[kMouseDeviceCount];
  int32_t button[kMouseDeviceCount];
  // Index device * 3 + button - 1.
  uint8_t buttonDown[kMouseDeviceCount * kMouseButtonCount];
  uint8_t buttonPressed[kMouseDeviceCount * kMouseButtonCount];
  uint8_t buttonReleased[kMouseDeviceCount * kMouseButtonCount];
  uint8_t wheelUp[kMouseDeviceCount];
  uint8_t wheelDown[kMouseDeviceCount];
  int32_t cursorX;  // screen position, for the recorder
  int32_t cursorY;
  int32_t mouseX;  // window-client position of device 0, for the recorder
  int32_t mouseY;
  // Window-client position per device, what the room conversions read; only
  // device 0 is written.
  int32_t deviceMouseX[kMouseDeviceCount];
  int32_t deviceMouseY[kMouseDeviceCount];
};

extern StepInput g_stepInput;

// Start-up: empty tables, identity key map, the recording or playback file
// opened. Shut-down closes it.
void IO_Init();
void IO_End();
// Once a step, first thing: pressed, released and wheel flags start empty,
// then the live tables (or the playback frame) fill the step tables, then
// the recorder writes them.
void IO_Update();
// The live-input half of IO_Update.
void IO_StartFrame();
// Empties keyboard_string, the key tables, device 0's buttons and every wheel
// flag (io_clear, dialogs, room start, game load).
void IO_Clear();

bool IO_KeyDown(uint32_t key);
bool IO_KeyPressed(uint32_t key);
bool IO_KeyReleased(uint32_t key);
void IO_KeyClear(uint32_t key);
void IO_KeyClearAll();
int32_t IO_GetLastKey();
int32_t IO_GetCurrentKey();
void IO_SetLastKey(int32_t key);
void IO_SetCurrentKey(int32_t key);
uint16_t IO_GetLastChar();
void IO_SetLastChar(uint16_t character);
// UTF-8 text in a buffer of this module, valid until the next call.
const char* IO_GetKeyboardString();
// The first 1024 units of the text (null: empty), into both copies.
void IO_SetKeyboardString(const char* text);

int32_t IO_GetLastMouseButton(uint32_t device);
int32_t IO_GetMouseButton(uint32_t device);
// Buttons 1..3 of devices 0..9 only; 0 and everything else is ignored.
void IO_SetLastMouseButton(int32_t button, uint32_t device);
void IO_SetMouseButton(int32_t button, uint32_t device);
bool IO_MouseDown(int button, int device);
bool IO_MousePressed(int button, int device);
bool IO_MouseReleased(int button, int device);
bool IO_MouseWheelUp(int device);
bool IO_MouseWheelDown(int device);
// Clears one button of a device in the step tables, and for device 0 in the
// live tables too.
void IO_MouseClear(int button, int device);
// The window-client mouse position of a device (0 outside 0..9).
int32_t IO_GetDeviceMouseX(int device);
int32_t IO_GetDeviceMouseY(int device);

// The key map: the code a virtual key becomes before the key handlers use it.
uint32_t IO_MapKey(uint32_t key);
void IO_SetKeyMap(uint32_t key, uint32_t code);
void IO_ResetKeyMap();

// Buttons -1 (any), 0 (none), 1..3 of a device, over the down, pressed and
// released flags.
bool IO_MouseCheckButton(int button, int device);
bool IO_MouseCheckButtonPressed(int button, int device);
bool IO_MouseCheckButtonReleased(int button, int device);
