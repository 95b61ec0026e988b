// Handlers of the keyboard and input-housekeeping functions of the
// "Interaction.." group.
#include <cmath>
#include <cstdint>

#include "core/args.h"
#include "io/input_state.h"
#include "io/keyboard.h"
#include "platform/input_sdl.h"
#include "io/message_pump.h"

namespace {

constexpr uint32_t kNumLockKey = 144;

void SetBool(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

// A key code from a real rounded to the nearest whole number (halves to the
// even one), as a byte of the keyboard's codes; false for no number.
bool RoundedKey(const RValue* args, uint32_t* key) {
  // For example 65.5 rounds to 66, 321 keeps its low byte 65, and -1 becomes 255.
  const double v = std::nearbyint(Arg_GetReal(args, 0));
  // NaN and infinity stop here, before the cast to an integer, which is undefined for them.
  if (!std::isfinite(v)) return false;
  *key = static_cast<uint32_t>(static_cast<int64_t>(std::fmod(v, 4294967296.0))) & 0xFF;
  // A code whose low byte is 0, such as 256, is refused as well, so no key event is posted for it.
  return *key != 0;
}

}  // namespace

void F_KeyboardCheck(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  SetBool(result, Keyboard_Check(Arg_GetInt32(a, 0)));
}

void F_KeyboardCheckPressed(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  SetBool(result, Keyboard_CheckPressed(Arg_GetInt32(a, 0)));
}

void F_KeyboardCheckReleased(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  SetBool(result, Keyboard_CheckReleased(Arg_GetInt32(a, 0)));
}

void F_KeyboardCheckDirect(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const double v = std::trunc(Arg_GetReal(a, 0));
  // Asks the platform for the state now instead of reading the step tables, and 0 and 1 are passed
  // on as plain codes, not as "no key" and "any key". The range is tested before the cast: NaN
  // fails it, and 255.9 has already become 255.
  SetBool(result, v >= 0.0 && v <= 255.0 && PlatformInput_KeyDownNow(static_cast<uint32_t>(v)));
}

void F_KeyboardKeyPress(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  uint32_t key;
  // The key is set only when RoundedKey gets past its finite test, so it must not be used after a
  // false result.
  if (RoundedKey(a, &key)) PlatformInput_PostKey(key, true);
}

void F_KeyboardKeyRelease(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  uint32_t key;
  if (RoundedKey(a, &key)) PlatformInput_PostKey(key, false);
}

void F_KeyboardGetNumlock(RValue* result, CInstance*, CInstance*, int, RValue*) {
  SetBool(result, PlatformInput_NumLockOn());
}

void F_KeyboardSetNumlock(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const double v = Arg_GetReal(a, 0);
  const bool on = v >= 0.5;
  // The steps below flip the lock, so a call that asks for the present state has to end here.
  // Values from 0.5 up ask for on. NaN asks for neither state and goes on to the flip.
  if (!std::isnan(v) && on == PlatformInput_NumLockOn()) return;
  PlatformInput_PostKey(kNumLockKey, true);
  PlatformInput_PostKey(kNumLockKey, false);
  PlatformInput_ToggleNumLock();
}

void F_KeyboardSetMap(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  IO_SetKeyMap(static_cast<uint32_t>(Arg_GetInt32(a, 0)), static_cast<uint32_t>(Arg_GetInt32(a, 1)));
}

void F_KeyboardGetMap(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  RValue_SetReal(result, static_cast<int32_t>(IO_MapKey(static_cast<uint32_t>(Arg_GetInt32(a, 0)))));
}

void F_KeyboardUnsetMap(RValue*, CInstance*, CInstance*, int, RValue*) { IO_ResetKeyMap(); }

void F_KeyboardClear(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t key = Arg_GetInt32(a, 0);
  // Messages are handled before the clear, so that key events already waiting are cleared too. In
  // the other order they would set the key again at the next pump.
  Window_ProcessMessages();
  IO_KeyClear(static_cast<uint32_t>(key));
}

void F_KeyboardWait(RValue*, CInstance*, CInstance*, int, RValue*) { Keyboard_Wait(); }

void F_IoClear(RValue*, CInstance*, CInstance*, int, RValue*) {
  // Pumped first for the same reason as in F_KeyboardClear, here for the whole input state.
  Window_ProcessMessages();
  IO_Clear();
}

void F_IoHandle(RValue*, CInstance*, CInstance*, int, RValue*) { Window_ProcessMessages(); }

void F_BrowserInputCapture(RValue*, CInstance*, CInstance*, int, RValue*) {}
