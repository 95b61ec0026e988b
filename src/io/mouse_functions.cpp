// Handlers of the mouse functions of the "Interaction.." group (device 0).
#include <cmath>

#include "core/args.h"
#include "io/input_state.h"
#include "io/keyboard.h"
#include "io/message_pump.h"

namespace {

constexpr int kAnyButton = -1;
bool g_doubleClickEnabled = false;

void MouseSetBool(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

// A real rounded to the nearest whole number, halves to the even one; what
// does not fit a button number reads as none.
int RoundedButton(double v) {
  const double r = std::nearbyint(v);
  return r >= -8.0 && r <= 8.0 ? static_cast<int>(r) : 0x7FFF;
}

}  // namespace

bool Mouse_DoubleClickEnabled() { return g_doubleClickEnabled; }

void F_MouseCheckButton(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  MouseSetBool(result, IO_MouseCheckButton(Arg_GetInt32(a, 0), 0));
}

void F_MouseCheckButtonPressed(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  MouseSetBool(result, IO_MouseCheckButtonPressed(Arg_GetInt32(a, 0), 0));
}

void F_MouseCheckButtonReleased(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  MouseSetBool(result, IO_MouseCheckButtonReleased(RoundedButton(Arg_GetReal(a, 0)), 0));
}

void F_MouseWheelUp(RValue* result, CInstance*, CInstance*, int, RValue*) { MouseSetBool(result, IO_MouseWheelUp(0)); }

void F_MouseWheelDown(RValue* result, CInstance*, CInstance*, int, RValue*) {
  MouseSetBool(result, IO_MouseWheelDown(0));
}

void F_MouseClear(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const int32_t button = Arg_GetInt32(a, 0);
  Window_ProcessMessages();
  if (button == kAnyButton) {
    for (int b = 1; b <= kMouseButtonCount; ++b) IO_MouseClear(b, 0);
  } else {
    IO_MouseClear(button, 0);
  }
}

void F_MouseWait(RValue*, CInstance*, CInstance*, int, RValue*) { Mouse_Wait(); }

// Registered without arguments; a call that passes one sets the flag.
void F_DeviceMouseDbclickEnable(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc >= 1 && args) g_doubleClickEnabled = Arg_GetBool(args, 0);
}
