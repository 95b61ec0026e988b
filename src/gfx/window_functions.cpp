// Handlers of the window, priority and clipboard functions: the handles of
// the main window and the device, the game thread's scheduling priority, the
// title bar, and the clipboard's text (the window system's, through SDL).
#include "gfx/window_functions.h"

#include <cmath>
#include <string>

#include "core/args.h"
#include "core/value.h"
#include "gfx/window.h"
#include "platform/gl_device.h"
#include "platform/process.h"
#include "platform/window_sdl.h"

namespace {

// Handles are numbers that name the one window and the one device, never
// addresses; 0 (null) when there is none.
constexpr intptr_t kMainWindowHandle = 1;
constexpr intptr_t kDeviceHandle = 1;

void SetPointer(RValue* result, intptr_t handle) {
  RValue_Clear(result);
  result->ptr = reinterpret_cast<void*>(handle);
  result->flags = 0;
  result->kind = VALUE_PTR;
}

// The string argument's text when it is a string, else null.
const char* StringOrNull(int argc, const RValue* args) {
  if (argc < 1 || !args || args[0].Kind() != VALUE_STRING) return nullptr;
  return RValue_GetString(&args[0]);
}

}  // namespace

void F_WindowHandle(RValue* result, CInstance*, CInstance*, int, RValue*) {
  SetPointer(result, Window_Exists() ? kMainWindowHandle : 0);
}

void F_WindowDevice(RValue* result, CInstance*, CInstance*, int, RValue*) {
  SetPointer(result, Device_Exists() ? kDeviceHandle : 0);
}

// The number, rounded to the nearest level; -3 idle to 3 the highest the
// process may take (never a real-time class).
void F_SetProgramPriority(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  const double level = std::nearbyint(Arg_GetReal(a, 0));
  Platform_SetProcessPriority(level >= -3.0 && level <= 3.0 ? static_cast<int>(level) : 0);
}

// The title bar shows the text; the caption the game reads stays as it was.
void F_SetApplicationTitle(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1 || !args || args[0].Kind() != VALUE_STRING) return;
  const char* title = RValue_GetString(&args[0]);
  PlatformWindow_SetTitle(title ? title : "");
}

void F_ClipboardHasText(RValue* result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(result, PlatformWindow_HasClipboardText() ? 1.0 : 0.0);
}

// A clipboard that cannot be read gives the empty text.
void F_ClipboardGetText(RValue* result, CInstance*, CInstance*, int, RValue*) {
  const std::string text = PlatformWindow_GetClipboardText();
  RValue_SetString(result, text.c_str());
}

// An empty string empties the clipboard; anything but a string does nothing
// and answers 0.
void F_ClipboardSetText(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const char* text = StringOrNull(argc, args);
  if (!text) {
    RValue_SetReal(result, 0.0);
    return;
  }
  PlatformWindow_SetClipboardText(text);
}
