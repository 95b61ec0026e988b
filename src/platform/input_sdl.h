// The keyboard as it is at this moment, and the joysticks, over SDL2: what the
// run-time would ask of GetAsyncKeyState, GetKeyState and the WinMM joystick
// calls. Keys posted by the game go to this program's own message queue,
// never into the desktop's input.
#pragma once

#include <cstdint>
#include <string>

// Whether the key with this Windows virtual-key code is held now, as the
// window system last told (160-165 name the left and right shift, control
// and alt keys; 16-18 either of the pair).
bool PlatformInput_KeyDownNow(uint32_t virtualKey);
bool PlatformInput_NumLockOn();
// Flips this program's num-lock state.
void PlatformInput_ToggleNumLock();
// Puts a key-down or key-up message for the key on the window queue, as
// the window would receive it from the keyboard; a key that types a
// character is followed by that character.
void PlatformInput_PostKey(uint32_t virtualKey, bool down);

// A joystick read the way WinMM answers: axes 0..65535, buttons as bits.
// Joystick 0 and 1 are the first two joysticks attached.
struct PlatformJoystickCaps {
  std::string name;
  uint32_t axes = 0;
  uint32_t buttons = 0;
  uint32_t caps = 0;  // PLATFORM_JOYCAPS_* bits
};
enum : uint32_t {
  PLATFORM_JOYCAPS_HASZ = 0x01,
  PLATFORM_JOYCAPS_HASR = 0x02,
  PLATFORM_JOYCAPS_HASU = 0x04,
  PLATFORM_JOYCAPS_HASV = 0x08,
  PLATFORM_JOYCAPS_HASPOV = 0x10,
  PLATFORM_JOYCAPS_POV4DIR = 0x20,
};
constexpr uint32_t kPlatformPovCentred = 65535;

struct PlatformJoystickState {
  uint32_t axis[6] = {};  // x, y, z, r, u, v; an axis the device lacks reads centred
  uint32_t buttons = 0;   // bit n: button n + 1
  uint32_t pov = kPlatformPovCentred;  // hundredths of a degree clockwise from up
};

bool PlatformJoystick_GetCaps(int joystick, PlatformJoystickCaps* out);
// False when the joystick is not there.
bool PlatformJoystick_GetState(int joystick, PlatformJoystickState* out);
// Closes the joysticks and SDL's joystick layer (shutdown).
void PlatformJoystick_Shutdown();
