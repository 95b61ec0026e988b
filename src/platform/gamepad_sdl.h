// Gamepads over SDL2's game controllers, read the way an XInput-style layer
// reads them: four slots, each a controller's buttons, triggers and sticks in
// XInput's form. A controller keeps its slot while it stays attached; one
// attached later takes the lowest free slot when that slot is next read.
#pragma once

#include <cstdint>
#include <string>

constexpr int kPlatformPadSlots = 4;

// XInput's button bits.
enum : uint16_t {
  PLATFORM_PAD_DPAD_UP = 0x0001,
  PLATFORM_PAD_DPAD_DOWN = 0x0002,
  PLATFORM_PAD_DPAD_LEFT = 0x0004,
  PLATFORM_PAD_DPAD_RIGHT = 0x0008,
  PLATFORM_PAD_START = 0x0010,
  PLATFORM_PAD_BACK = 0x0020,
  PLATFORM_PAD_LEFT_THUMB = 0x0040,
  PLATFORM_PAD_RIGHT_THUMB = 0x0080,
  PLATFORM_PAD_LEFT_SHOULDER = 0x0100,
  PLATFORM_PAD_RIGHT_SHOULDER = 0x0200,
  PLATFORM_PAD_A = 0x1000,
  PLATFORM_PAD_B = 0x2000,
  PLATFORM_PAD_X = 0x4000,
  PLATFORM_PAD_Y = 0x8000,
};

struct PlatformPadState {
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0;  // 0..255
  uint8_t rightTrigger = 0;
  int16_t thumbLX = 0;  // sticks: -32768..32767, y positive upwards
  int16_t thumbLY = 0;
  int16_t thumbRX = 0;
  int16_t thumbRY = 0;
};

// Starts SDL's game-controller layer; false when there is none.
bool PlatformPad_Load();
bool PlatformPad_Loaded();
// False when no controller is in the slot.
bool PlatformPad_GetState(int slot, PlatformPadState* out);
// The controller's own name ("" when the slot is empty).
std::string PlatformPad_Name(int slot);
// Motor speeds 0..65535, held until changed.
void PlatformPad_SetVibration(int slot, uint16_t left, uint16_t right);
// True when controllers were attached or detached since the last call.
bool PlatformPad_DevicesChanged();
// Closes the controllers and the layer.
void PlatformPad_Shutdown();
