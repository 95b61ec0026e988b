// The two joysticks as the joystick events and functions read them: axes
// 0..65535 (about 32768 at rest), buttons as bits, the hat in hundredths of
// a degree. Joystick 0 is the first attached, 1 the second.
#pragma once

#include <cstdint>

#include "platform/input_sdl.h"

// Whether the joystick is there.
bool Joystick_GetPos(int joystick);
// Its axes, buttons and hat; false when it cannot be read.
bool Joystick_GetPosEx(int joystick, PlatformJoystickState* out);
bool Joystick_GetCaps(int joystick, PlatformJoystickCaps* out);
// The numeric-keypad key of the stick's direction (103 104 105 / 100 101 102
// / 97 98 99 as on the keypad); 101 when the joystick cannot be read. n is
// the joystick's number as the game gives it: 2 the second, any other the
// first.
int Joystick_GetDirection(int n);
