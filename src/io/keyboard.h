// The keyboard, mouse and joystick script functions of the "Interaction.."
// group, over the step tables (input_state.h) and the joysticks
// (joystick.h). Keyboard_Check is also called by compiled game code.
#pragma once

#include "core/function_table.h"
#include "core/value.h"

class CInstance;

// Key 0 (no key): no key 0..255 is held. Key 1 (any key): at least one is.
// Keys 2..255: that key is held. Any other code: false.
bool Keyboard_Check(int key);
// The same over the pressed and the released flags.
bool Keyboard_CheckPressed(int key);
bool Keyboard_CheckReleased(int key);

// Pumps the window messages until a key goes down (keyboard_wait) or a mouse
// button does (mouse_wait); a quit message ends the wait as well.
void Keyboard_Wait();
void Mouse_Wait();

QZ_HANDLER(F_KeyboardCheck);
QZ_HANDLER(F_KeyboardCheckPressed);
QZ_HANDLER(F_KeyboardCheckReleased);
QZ_HANDLER(F_KeyboardCheckDirect);
QZ_HANDLER(F_KeyboardKeyPress);
QZ_HANDLER(F_KeyboardKeyRelease);
QZ_HANDLER(F_KeyboardGetNumlock);
QZ_HANDLER(F_KeyboardSetNumlock);
QZ_HANDLER(F_KeyboardSetMap);
QZ_HANDLER(F_KeyboardGetMap);
QZ_HANDLER(F_KeyboardUnsetMap);
QZ_HANDLER(F_KeyboardClear);
QZ_HANDLER(F_KeyboardWait);
QZ_HANDLER(F_MouseCheckButton);
QZ_HANDLER(F_MouseCheckButtonPressed);
QZ_HANDLER(F_MouseCheckButtonReleased);
QZ_HANDLER(F_MouseWheelUp);
QZ_HANDLER(F_MouseWheelDown);
QZ_HANDLER(F_MouseClear);
QZ_HANDLER(F_MouseWait);
QZ_HANDLER(F_DeviceMouseDbclickEnable);
QZ_HANDLER(F_IoClear);
QZ_HANDLER(F_IoHandle);
QZ_HANDLER(F_BrowserInputCapture);
QZ_HANDLER(F_JoystickExists);
QZ_HANDLER(F_JoystickName);
QZ_HANDLER(F_JoystickAxes);
QZ_HANDLER(F_JoystickButtons);
QZ_HANDLER(F_JoystickHasPov);
QZ_HANDLER(F_JoystickCheckButton);
QZ_HANDLER(F_JoystickXpos);
QZ_HANDLER(F_JoystickYpos);
QZ_HANDLER(F_JoystickZpos);
QZ_HANDLER(F_JoystickRpos);
QZ_HANDLER(F_JoystickUpos);
QZ_HANDLER(F_JoystickVpos);
QZ_HANDLER(F_JoystickPov);
QZ_HANDLER(F_JoystickDirection);

// Whether the game asked for double clicks (stored only).
bool Mouse_DoubleClickEnabled();
