/*
 * Passes joystick queries on to the platform layer and turns the first two axes into a keypad
 * direction.
 */
#include "io/joystick.h"

namespace {

// A stick counts as pushed beyond these.
constexpr uint32_t kAxisLow = 20000;
constexpr uint32_t kAxisHigh = 44000;

}  // namespace

bool Joystick_GetPos(int joystick) {
  PlatformJoystickState state;
  return PlatformJoystick_GetState(joystick, &state);
}

bool Joystick_GetPosEx(int joystick, PlatformJoystickState* out) { return PlatformJoystick_GetState(joystick, out); }

bool Joystick_GetCaps(int joystick, PlatformJoystickCaps* out) { return PlatformJoystick_GetCaps(joystick, out); }

int Joystick_GetDirection(int n) {
  PlatformJoystickState state;
  if (!PlatformJoystick_GetState(n == 2 ? 1 : 0, &state)) return 101;
  const uint32_t x = state.axis[0];
  const uint32_t y = state.axis[1];
  // Low y is the top row: x 0 with y 0 gives 6 + 97 = 103, x 65535 with y 32768 gives 3 + 99 =
  // 102.
  const int row = y < kAxisLow ? 6 : y > kAxisHigh ? 0 : 3;
  if (x < kAxisLow) return row + 97;
  if (x > kAxisHigh) return row + 99;
  return row + 98;
}
