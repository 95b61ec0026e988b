/*
 * Gives scripts the system and browser variables by registering one getter for each name; the
 * values are computed afresh at every read, so the browser sizes follow the window, while the
 * system type and browser are fixed numbers.
 */
#include "services/os_variables.h"

#include "core/value.h"
#include "vm/builtin_variables.h"
#include "vm/variables.h"
#include "gfx/gfx_startup.h"

namespace {

// Fills in all three fields, since out may still hold another kind of value, and returns true so
// that getters can pass it straight on.
bool Real(RValue* out, double value) {
  out->real = value;
  out->flags = 0;
  out->kind = VALUE_REAL;
  return true;
}

bool GetOSType(CInstance*, int32_t, RValue* out) { return Real(out, 0.0); }
bool GetOSDevice(CInstance*, int32_t, RValue* out) { return Real(out, Platform_GetDevice()); }
bool GetOSVersion(CInstance*, int32_t, RValue* out) { return Real(out, Platform_GetOSVersion()); }
bool GetOSBrowser(CInstance*, int32_t, RValue* out) { return Real(out, -1.0); }
bool GetBrowserWidth(CInstance*, int32_t, RValue* out) { return Real(out, Platform_GetWindowWidth()); }
bool GetBrowserHeight(CInstance*, int32_t, RValue* out) {
  return Real(out, Platform_GetWindowHeight());
}

}  // namespace

static_assert(kOSVariableCount == kPlatformVariableCount);

void InitOSVariables() {
  BuiltinVariable_Add("os_type", GetOSType, nullptr);
  BuiltinVariable_Add("os_device", GetOSDevice, nullptr);
  BuiltinVariable_Add("os_version", GetOSVersion, nullptr);
  BuiltinVariable_Add("os_browser", GetOSBrowser, nullptr);
  BuiltinVariable_Add("browser_width", GetBrowserWidth, nullptr);
  BuiltinVariable_Add("browser_height", GetBrowserHeight, nullptr);
}
