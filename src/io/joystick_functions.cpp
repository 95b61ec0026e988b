// Handlers of the joystick functions of the "Interaction.." group. A joystick
// argument of exactly 2 names the second joystick, any other the first; each
// function answers its own fallback when the joystick cannot be read.
#include <cmath>

#include "core/args.h"
#include "io/joystick.h"
#include "io/keyboard.h"

namespace {

// Cannot be mistaken for a direction, as those run from 0 to 360.
constexpr double kPovNone = -1.0;

// Turns the game's number into the zero-based index of the joystick layer. The comparison is
// exact, so 2.5 names the first joystick.
int JoystickOf(const RValue* args) { return Arg_GetReal(args, 0) == 2.0 ? 1 : 0; }

// Axis a (0 x .. 5 v) from -1 to about 1; 0 when the joystick cannot be read.
void Axis(RValue* result, int argc, RValue* args, int axis) {
  const HandlerArgs<1> a(argc, args);
  PlatformJoystickState state;
  double v = 0.0;
  if (Joystick_GetPosEx(JoystickOf(a), &state)) {
    // 0 gives -1, 32767 gives 0 and 65535 gives slightly more than 1, so callers must not rely on
    // 1 as a hard limit.
    v = static_cast<double>(static_cast<float>(state.axis[axis])) / 32767.0 - 1.0;
  }
  RValue_SetReal(result, v);
}

// Callers read caps only when this returns true, and put their own fallback in its place
// otherwise.
bool Caps(int argc, RValue* args, PlatformJoystickCaps* caps) {
  const HandlerArgs<1> a(argc, args);
  return Joystick_GetCaps(JoystickOf(a), caps);
}

}  // namespace

void F_JoystickExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, Joystick_GetPos(JoystickOf(a)) ? 1.0 : 0.0);
}

void F_JoystickName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  PlatformJoystickCaps caps;
  // An unreadable joystick has the empty string as its name.
  RValue_SetString(result, Caps(argc, args, &caps) ? caps.name.c_str() : "");
}

void F_JoystickAxes(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  PlatformJoystickCaps caps;
  RValue_SetReal(result, Caps(argc, args, &caps) ? caps.axes : 0.0);
}

void F_JoystickButtons(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  PlatformJoystickCaps caps;
  RValue_SetReal(result, Caps(argc, args, &caps) ? caps.buttons : 0.0);
}

// Any capability bit counts, as the joystick layer reports them.
void F_JoystickHasPov(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  PlatformJoystickCaps caps;
  RValue_SetReal(result, Caps(argc, args, &caps) && caps.caps != 0 ? 1.0 : 0.0);
}

void F_JoystickCheckButton(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  PlatformJoystickState state;
  double v = 0.0;
  if (Joystick_GetPosEx(JoystickOf(a), &state)) {
    // Rounds to a whole button number; in the default rounding mode halves go to the even
    // neighbour, so 1.5 and 2.5 both mean button 2.
    const double n = std::nearbyint(Arg_GetReal(a, 1));
    // Button 1 is bit 0 and button 32 is bit 31. The range test must come before the shift, which
    // is undefined for negative counts or for 32 and more; a number outside it reads as not
    // pressed.
    if (n >= 1.0 && n <= 32.0) v = (state.buttons >> (static_cast<int>(n) - 1)) & 1u;
  }
  RValue_SetReal(result, v);
}

// The last argument is the index into the state's axis array; these six handlers differ in nothing
// else.
void F_JoystickXpos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Axis(result, argc, args, 0); }
void F_JoystickYpos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Axis(result, argc, args, 1); }
void F_JoystickZpos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Axis(result, argc, args, 2); }
void F_JoystickRpos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Axis(result, argc, args, 3); }
void F_JoystickUpos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Axis(result, argc, args, 4); }
void F_JoystickVpos(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Axis(result, argc, args, 5); }

void F_JoystickPov(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  PlatformJoystickState state;
  double v = kPovNone;
  if (Joystick_GetPosEx(JoystickOf(a), &state)) {
    // Hundredths of a degree become degrees: 9000 gives 90.
    v = state.pov / 100.0;
    // Readings above 36000 are no direction: 65535 becomes 655.35 and is answered with -1, the
    // same as an unreadable joystick. Exactly 36000 passes as 360.
    if (v > 360.0) v = kPovNone;
  }
  RValue_SetReal(result, v);
}

void F_JoystickDirection(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The fraction is dropped before the comparison, so 2.9 names the second joystick here, unlike
  // in JoystickOf.
  const double n = std::trunc(Arg_GetReal(a, 0));
  // Joystick_GetDirection takes the game's own numbering, 1 or 2, and not the index JoystickOf
  // returns. Its answer of 101 stands both for a stick at rest and for a joystick that cannot be
  // read.
  RValue_SetReal(result, Joystick_GetDirection(n == 2.0 ? 2 : 1));
}
