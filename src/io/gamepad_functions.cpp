// The "Gamepad.." group: the gamepad_* script functions over the pads of
// gamepad.h. A pad index outside the list gives the function's fallback.
#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "core/console.h"
#include "io/gamepad.h"
#include "io/io_startup.h"
#include "core/runtime_error.h"

namespace {

// The controller layer loads with the first function that reads a pad.
Gamepad* Pad(const RValue* args) {
  // Loading comes before the lookup so that the scan has set the pad's connection and values by
  // the time the caller reads them.
  XInput_Use();
  return Gamepad_Get(Arg_GetInt32(args, 0));
}

// Asking this is enough to start a waiting load.
QZ_HANDLER(F_GamepadIsSupported) { RValue_SetReal(result, XInput_IsAvailable() ? 1 : 0); }

// The length of the list, connected or not. The pads are made even while the load waits, so no
// load is needed here.
QZ_HANDLER(F_GamepadGetDeviceCount) { RValue_SetReal(result, Gamepad_Count()); }

QZ_HANDLER(F_GamepadIsConnected) {
  const HandlerArgs<1> a(argc, args);
  const Gamepad* pad = Pad(a);
  RValue_SetReal(result, pad && pad->Connected() ? 1 : 0);
}

QZ_HANDLER(F_GamepadGetDescription) {
  const HandlerArgs<1> a(argc, args);
  const Gamepad* pad = Pad(a);
  // The empty text covers an index outside the list; a pad without a description gives the same.
  RValue_SetString(result, pad ? pad->Description().c_str() : "");
}

QZ_HANDLER(F_GamepadGetButtonThreshold) {
  const HandlerArgs<1> a(argc, args);
  const Gamepad* pad = Pad(a);
  RValue_SetReal(result, pad ? pad->threshold : 0.0);
}

// A value of 0 to 1 is stored; anything else is reported and changes nothing.
void SetLimited(const RValue* args, float Gamepad::*field, const char* message, RValue* result) {
  // Set first so that each way out leaves a result, which is 0 on success as well.
  RValue_SetReal(result, 0);
  Gamepad* pad = Pad(args);
  const float value = Arg_GetFloat(args, 1);
  // An index without a pad ends here silently, even when the value is out of range.
  if (!pad) return;
  // Both ends are accepted. A NaN fails both comparisons and is reported like any other bad value.
  if (value >= 0.0f && value <= 1.0f) {
    pad->*field = value;
  } else {
    Error_ReportText(message, false);
  }
}

QZ_HANDLER(F_GamepadSetButtonThreshold) {
  const HandlerArgs<2> a(argc, args);
  SetLimited(a, &Gamepad::threshold, "Button threshold is outside the accepted range", result);
}

QZ_HANDLER(F_GamepadGetAxisDeadzone) {
  const HandlerArgs<1> a(argc, args);
  const Gamepad* pad = Pad(a);
  RValue_SetReal(result, pad ? pad->deadZone : 0.0);
}

QZ_HANDLER(F_GamepadSetAxisDeadzone) {
  const HandlerArgs<2> a(argc, args);
  SetLimited(a, &Gamepad::deadZone, "Axis dead zone is outside the accepted range", result);
}

QZ_HANDLER(F_GamepadButtonCount) {
  const HandlerArgs<1> a(argc, args);
  const Gamepad* pad = Pad(a);
  // A pad in the list that is not connected also gives 0, through GetButtonCount.
  RValue_SetReal(result, pad ? pad->GetButtonCount() : 0);
}

QZ_HANDLER(F_GamepadAxisCount) {
  const HandlerArgs<1> a(argc, args);
  const Gamepad* pad = Pad(a);
  RValue_SetReal(result, pad ? pad->GetAxisCount() : 0);
}

// The shared course of the four button functions: warn if there is no layer, default to 0, find
// the pad, turn the script's code into a slot or flagged code, and let read choose the question.
// The default stands when there is no pad.
template <typename Read>
void ButtonQuery(int argc, RValue* args, RValue* result, Read read) {
  const HandlerArgs<2> a(argc, args);
  // This already does a waiting load, so the one inside Pad finds nothing left to do.
  XInput_WarnMissing();
  RValue_SetReal(result, 0);
  const Gamepad* pad = Pad(a);
  if (pad) RValue_SetReal(result, read(*pad, XInput_MapButtonCode(Arg_GetInt32(a, 1))));
}

QZ_HANDLER(F_GamepadButtonCheck) {
  ButtonQuery(argc, args, result, [](const Gamepad& p, int32_t code) { return p.ButtonDown(code) ? 1.0 : 0.0; });
}

QZ_HANDLER(F_GamepadButtonCheckPressed) {
  ButtonQuery(argc, args, result, [](const Gamepad& p, int32_t code) { return p.ButtonPressed(code) ? 1.0 : 0.0; });
}

QZ_HANDLER(F_GamepadButtonCheckReleased) {
  ButtonQuery(argc, args, result, [](const Gamepad& p, int32_t code) { return p.ButtonReleased(code) ? 1.0 : 0.0; });
}

// The threshold plays no part here: a trigger at 0.25 returns 0.25, while gamepad_button_check
// gives 0 at the default threshold.
QZ_HANDLER(F_GamepadButtonValue) {
  ButtonQuery(argc, args, result,
              [](const Gamepad& p, int32_t code) { return static_cast<double>(p.ButtonValue(code)); });
}

QZ_HANDLER(F_GamepadAxisValue) {
  const HandlerArgs<2> a(argc, args);
  XInput_WarnMissing();
  RValue_SetReal(result, 0);
  const Gamepad* pad = Pad(a);
  // Axis codes have their own mapping, so the same number can mean different things here and in
  // the button functions: 0x8011 is axis 0 here but falls back to slot 0 there.
  if (pad) RValue_SetReal(result, pad->AxisValue(XInput_MapAxisCode(Arg_GetInt32(a, 1))));
}

QZ_HANDLER(F_GamepadSetVibration) {
  const HandlerArgs<3> a(argc, args);
  XInput_WarnMissing();
  RValue_SetReal(result, 0);
  Gamepad* pad = Pad(a);
  const float left = Arg_GetFloat(a, 1);
  const float right = Arg_GetFloat(a, 2);
  // Only stored here; the motors are set by the next poll that updates the pad. Speeds given to a
  // disconnected pad are kept, since clearing its values leaves them alone, and are sent once it
  // is connected and polled.
  if (pad) pad->SetVibration(left, right);
}

// The pads of this platform have no light to colour.
void Gamepad_SetColour(Gamepad*, uint32_t) {}

QZ_HANDLER(F_GamepadSetColour) {
  const HandlerArgs<2> a(argc, args);
  XInput_WarnMissing();
  RValue_SetReal(result, 0);
  Gamepad* pad = Pad(a);
  const auto c = static_cast<uint32_t>(Arg_GetInt32(a, 1));
  if (!pad) return;
  // Swaps the lowest and third bytes and puts 0x01 on top: 0x112233 becomes 0x01332211. The top
  // byte of the argument is dropped.
  const uint32_t colour = 0x01000000u + ((c & 0xFF) << 16) + (((c >> 8) & 0xFF) << 8) + ((c >> 16) & 0xFF);
  DebugConsole->Output("setting pad color to 0x%x\n", colour);
  Gamepad_SetColour(pad, colour);
}

// Each entry's number agrees with the HandlerArgs size its handler uses, so the two must change
// together. Both spellings of the colour function share one handler.
constexpr FunctionRegistration kGamepadFunctions[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_button_check", F_GamepadButtonCheck, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonCheckPressed, 2},
    {"gamepad_button_check_released", F_GamepadButtonCheckReleased, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
};

}  // namespace

void InitGamepadFunctions() {
  // Pads are made during registration, so XInput_LoadOnFirstUse has to be called before this to
  // have any effect on the load.
  XInput_Init();
  Function_AddAll<kGamepadFunctions>();
}
