// The "Ombu.." group: operating-system queries, URLs, the GUI layer's size, the
// application surface, mouse devices, virtual keys, analytics and the
// run-time's own switches; with the group's per-step and game-end work, the
// pause events and the posted script callbacks. Its registration also runs
// the digest, achievement, other-platform and store registrations, and last
// the internal script functions of the script object runtime.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "core/console.h"
#include "draw/graphic_functions.h"
#include "ds/ds_api.h"
#include "gfx/gfx_startup.h"
#include "io/gui_size.h"
#include "io/input_state.h"
#include "io/load_save.h"
#include "io/virtual_keys.h"
#include "platform/gl_device.h"
#include "platform/platform_os.h"
#include "script/js_functions.h"
#include "services/achievement_cache.h"
#include "services/digest_functions.h"
#include "services/ombu_registration.h"
#include "services/platform_services.h"
#include "core/startup_settings.h"
#include "world/error_report.h"
#include "core/game_clock.h"
#include "io/game_data.h"
#include "world/run_state.h"
#include "gfx/release_mode.h"
#include "io/game_passes.h"

namespace {

// Two-stage latch for a lost activation. PauseEvent_Signal sets signalled at any moment, and
// Ombu_Tick moves it into paused, so scripts see the flag change at the tick and not halfway
// through a step.
struct PauseState {
  bool signalled = false;
  bool paused = false;
};
PauseState g_pause;

// The game data that the run-time loaded first: the game a changed-to game
// returns to.
std::string g_firstGamePath;

void SetReal(RValue* result, double value) { RValue_SetReal(result, value); }

bool IsReal(const RValue& v) { return v.Kind() == VALUE_REAL; }
// Reports only; the handlers below still have to return by themselves after calling it.
void OmbuScriptError(const char* message) { Error_ShowAction(message, false); }

// --- system queries ---

QZ_HANDLER(F_OSGetConfig) { RValue_SetString(result, g_gameHeader.configName.c_str()); }

// Each call makes a new map and hands its id to the script; this code keeps no copy of the id.
QZ_HANDLER(F_OSGetInfo) { SetReal(result, Display_AddAdapterInfo()); }

QZ_HANDLER(F_OSGetLanguage) { RValue_SetString(result, Platform_GetLanguage()); }

QZ_HANDLER(F_OSGetRegion) { RValue_SetString(result, Platform_GetRegion().c_str()); }

QZ_HANDLER(F_OSIsNetworkConnected) { SetReal(result, Platform_IsNetworkConnected() ? 1.0 : 0.0); }

QZ_HANDLER(F_OSIsPaused) { SetReal(result, g_pause.paused ? 1.0 : 0.0); }

QZ_HANDLER(F_OSPowersaveEnable) { SetReal(result, 0.0); }

// An argument below 1 releases the lock by passing on the orientations of the startup settings; 1
// or more locks to the window's own orientation.
QZ_HANDLER(F_OSLockOrientation) {
  SetReal(result, 0.0);
  const HandlerArgs<1> a(argc, args);
  if (Arg_GetInt32(a, 0) < 1) {
    const StartupSettings& s = g_startupSettings;
    Platform_LockOrientation(s.orientLandscape, s.orientPortrait, s.orientLandscapeFlipped, s.orientPortraitFlipped);
  } else {
    const int o = 0;  // the window's orientation: always landscape
    // With o at 0 the flags come out as true, false, false, false, in the same order as the call
    // above: landscape, portrait, flipped landscape, flipped portrait.
    Platform_LockOrientation(o == 0, o == 1, o == 2, o == 3);
  }
}

QZ_HANDLER(F_WindowHasFocus) { SetReal(result, Window_HasFocus() ? 1.0 : 0.0); }

QZ_HANDLER(F_CodeIsCompiled) { SetReal(result, 1.0); }

QZ_HANDLER(F_GetTimer) { SetReal(result, static_cast<double>(Timing_Time())); }

QZ_HANDLER(F_GetPlatform) { SetReal(result, 0.0); }

QZ_HANDLER(F_GetDevice) { SetReal(result, Platform_GetDevice()); }

QZ_HANDLER(F_GetCPUDetails) { SetReal(result, 0.0); }

// --- URLs ---

void OpenURL(RValue* result, int argc, RValue* args) {
  // Set before any check, so the error exits leave a real. They give the same 0 as a launched URL;
  // 1 comes from a failed launch.
  SetReal(result, 0.0);
  if (argc != 1) {
    OmbuScriptError("Illegal argument count");
    return;
  }
  if (args[0].Kind() != VALUE_STRING) {
    OmbuScriptError("Illegal argument type");
    return;
  }
  const char* url = RValue_GetString(&args[0]);
  if (!url) url = "";
  const char* colon = std::strchr(url, ':');
  if (!colon || colon - url == 1) {
    std::string path;
    // The save area is asked first, so a saved file hides an included file of the same name.
    if (LoadSave_SaveFileExists(url)) {
      path = LoadSave_GetSavePath(url);
    } else if (LoadSave_BundleFileExists(url)) {
      path = LoadSave_GetBundlePath(url);
    } else {
      OmbuScriptError(
          "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
          "file.");
      return;
    }
    // An empty path does not end the call: the text then goes through the checks below as it was
    // given.
    if (!path.empty()) {
      // "file:" and the absolute path: the path's own slash starts it, so no
      // host is named.
      SetReal(result, Platform_OpenURL(("file:" + path).c_str()));
      return;
    }
  }
  // Compares six characters without regard to case, so "FILE:/a" is refused too. The "file:"
  // address built above does not pass through here, since that branch returns first.
  if (strncasecmp(url, "file:/", 6) == 0) {
    OmbuScriptError("file URI protocol not support.");
    return;
  }
  SetReal(result, Platform_OpenURL(url));
}

QZ_HANDLER(F_UrlOpen) { OpenURL(result, argc, args); }
// Cuts the count to 1 so that the extra arguments are ignored and the exact count check in OpenURL
// holds. A count of 0 stays 0 and is still reported.
QZ_HANDLER(F_UrlOpenExt) { OpenURL(result, argc > 1 ? 1 : argc, args); }
QZ_HANDLER(F_UrlGetDomain) { RValue_SetString(result, "localhost"); }

// --- display, GUI and application surface ---

QZ_HANDLER(F_DisplayGetDpiX) { SetReal(result, Platform_GetDpiX()); }
QZ_HANDLER(F_DisplayGetDpiY) { SetReal(result, Platform_GetDpiY()); }

// Both GUI setters run this, so no scale or offset of an earlier call survives. The maximise
// handler must call it before it stores its own arguments, or they would be overwritten.
void ResetGuiScaling() {
  g_guiSize.xoffset = 2147483648.0f;
  g_guiSize.yoffset = 2147483648.0f;
  g_guiSize.xscale = 1.0f;
  g_guiSize.yscale = 1.0f;
}

QZ_HANDLER(F_DisplaySetGuiSize) {
  SetReal(result, 0.0);
  const HandlerArgs<2> a(argc, args);
  g_guiSize.width = Arg_GetInt32(a, 0);
  g_guiSize.height = Arg_GetInt32(a, 1);
  ResetGuiScaling();
  g_guiSize.maximise = 0;
  // Bounds are refreshed here only when the call comes while the GUI layer is being drawn, so that
  // the rest of that drawing uses the new size.
  if (GUI_IsDrawing()) GUI_UpdateBounds();
}

QZ_HANDLER(F_DisplaySetGuiMaximise) {
  ResetGuiScaling();
  g_guiSize.maximise = 1;
  // A negative size means that none is fixed: the width and height getters and MouseToGui then
  // fall back to the window's size.
  g_guiSize.width = -1;
  g_guiSize.height = -1;
  // Each argument is optional and counts by position: x scale, y scale, x offset, y offset. A
  // single argument of 2 gives an x scale of 2 and leaves the other three at their reset values.
  if (argc > 0) g_guiSize.xscale = static_cast<float>(Arg_GetReal(args, 0));
  if (argc > 1) g_guiSize.yscale = static_cast<float>(Arg_GetReal(args, 1));
  if (argc > 2) g_guiSize.xoffset = static_cast<float>(Arg_GetReal(args, 2));
  if (argc > 3) g_guiSize.yoffset = static_cast<float>(Arg_GetReal(args, 3));
  if (GUI_IsDrawing()) GUI_UpdateBounds();
}

QZ_HANDLER(F_DisplayGetGuiWidth) {
  // The test is >= 0, so a width set to 0 is reported as 0 and not replaced by the window's.
  SetReal(result, g_guiSize.width >= 0 ? g_guiSize.width : Platform_GetWindowWidth());
}

QZ_HANDLER(F_DisplayGetGuiHeight) {
  SetReal(result, g_guiSize.height >= 0 ? g_guiSize.height : Platform_GetWindowHeight());
}

// Turns a window position into GUI coordinates on one axis: subtract the application surface's
// border, then scale. With a GUI width of 480, a back buffer of 1280 and a left edge of 160, the
// scale is 480 / 960 = 0.5, and a mouse at 640 gives 320 - 80 = 240, the middle of the GUI.
void MouseToGui(RValue* result, int argc, RValue* args, bool vertical) {
  const HandlerArgs<1> a(argc, args);
  const int device = static_cast<int>(std::lround(Arg_GetReal(a, 0)));
  // Devices run from 0 to 9; for any other number the result is left as the caller passed it in.
  if (device < 0 || device > 9) return;
  int left, top, right, bottom;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  int mx, my;
  Mouse_GetWindowPos(device, &mx, &my);
  const float m = static_cast<float>(vertical ? my : mx);
  const float edge = static_cast<float>(vertical ? top : left);
  const float buffer = static_cast<float>(vertical ? g_display.backBufferHeight : g_display.backBufferWidth);
  const int gui = vertical ? g_guiSize.height : g_guiSize.width;
  float s;
  if (gui >= 0) {
    // The far border is taken to be as wide as the near one, so the surface spans the buffer less
    // twice the edge.
    s = static_cast<float>(gui) / (buffer - 2.0f * edge);
  } else {
    s = static_cast<float>(vertical ? Platform_GetWindowHeight() : Platform_GetWindowWidth()) / buffer;
  }
  // Rounds down and not towards zero, so positions before the surface stay negative: with edge 160
  // and scale 0.5, a mouse at 159 gives -0.5 and so -1.
  SetReal(result, std::floor(m * s - edge * s));
}

QZ_HANDLER(F_DeviceMouseXToGui) { MouseToGui(result, argc, args, false); }
QZ_HANDLER(F_DeviceMouseYToGui) { MouseToGui(result, argc, args, true); }

QZ_HANDLER(F_AppSurfaceDrawEnable) {
  const HandlerArgs<1> a(argc, args);
  g_runState.applicationSurface.drawEnabled = Arg_GetReal(a, 0) > 0.5;
}

QZ_HANDLER(F_AppSurfaceEnable) {
  const HandlerArgs<1> a(argc, args);
  ApplicationSurfaceState& app = g_runState.applicationSurface;
  // The size is saved before the flag changes, and only while the surface is on. Switching it off
  // twice therefore keeps the size saved the first time.
  if (app.enabled) {
    app.savedWidth = app.width;
    app.savedHeight = app.height;
  }
  // Must be more than 0.5 to enable; exactly 0.5 disables.
  app.enabled = Arg_GetReal(a, 0) > 0.5;
}

QZ_HANDLER(F_AppSurfaceIsEnabled) { SetReal(result, g_runState.applicationSurface.enabled ? 1.0 : 0.0); }

QZ_HANDLER(F_ApplicationGetPosition) {
  int left, top, right, bottom;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  const double values[4] = {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                            static_cast<double>(bottom)};
  Array_CreateReals(result, 4, values);
}

// --- mouse devices and virtual keys ---

int RoundedArg(int argc, RValue* args, int index) {
  // A missing argument counts as 0, so the handlers below can be called with fewer arguments than
  // they read.
  if (index >= argc) return 0;
  return static_cast<int>(std::lround(Value_ToReal(&args[index])));
}

QZ_HANDLER(F_MouseCheckButton) {
  // The order is swapped on purpose: the script's second argument is the first parameter of the IO
  // call. The pressed and released handlers do the same.
  SetReal(result, IO_MouseCheckButton(RoundedArg(argc, args, 1), RoundedArg(argc, args, 0)) ? 1.0 : 0.0);
}
QZ_HANDLER(F_MouseCheckButtonPressed) {
  SetReal(result, IO_MouseCheckButtonPressed(RoundedArg(argc, args, 1), RoundedArg(argc, args, 0)) ? 1.0 : 0.0);
}
QZ_HANDLER(F_MouseCheckButtonReleased) {
  SetReal(result, IO_MouseCheckButtonReleased(RoundedArg(argc, args, 1), RoundedArg(argc, args, 0)) ? 1.0 : 0.0);
}
QZ_HANDLER(F_MouseX) { SetReal(result, Mouse_GetRoomX(RoundedArg(argc, args, 0))); }
QZ_HANDLER(F_MouseY) { SetReal(result, Mouse_GetRoomY(RoundedArg(argc, args, 0))); }

// Window position without any scaling. A device outside 0 to 9 gives 0, unlike MouseToGui, which
// leaves the result alone.
void MouseRaw(RValue* result, int argc, RValue* args, bool vertical) {
  const int device = RoundedArg(argc, args, 0);
  int x = 0, y = 0;
  if (device >= 0 && device <= 9) Mouse_GetWindowPos(device, &x, &y);
  SetReal(result, vertical ? y : x);
}
QZ_HANDLER(F_MouseXRaw) { MouseRaw(result, argc, args, false); }
QZ_HANDLER(F_MouseYRaw) { MouseRaw(result, argc, args, true); }

QZ_HANDLER(F_VirtualKeyAdd) {
  SetReal(result, 0.0);
  if (argc != 5) {
    OmbuScriptError("Illegal argument count");
    return;
  }
  // All five arguments are checked before a record is taken, so a refused call uses up no virtual
  // key.
  for (int i = 0; i < 5; ++i) {
    if (!IsReal(args[i])) {
      OmbuScriptError("Illegal argument type");
      return;
    }
  }
  VirtualKey* key = IO_NewVirtualKey();
  // Without a record the result stays 0, which is not a valid handle because handles start at 1.
  if (!key) return;
  const int32_t x = Arg_RealToInt32(args[0].real), y = Arg_RealToInt32(args[1].real);
  const int32_t w = Arg_RealToInt32(args[2].real), h = Arg_RealToInt32(args[3].real);
  // Edges beyond 32 bits stop at the last whole number.
  const auto edge = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  // Kept aside because the next line resets the whole record, its index included.
  const int16_t index = key->index;
  *key = VirtualKey{};
  key->index = index;
  // A new key is in use but not shown; virtual_key_show has to add the other flag.
  key->flags = kVirtualKeyInUse;
  key->x = x;
  key->y = y;
  key->width = w;
  key->height = h;
  // Widening x first makes the sum 64-bit. Added as 32-bit numbers, x 2147483000 and width 1000
  // would overflow before the clamp could act; here 2147484000 is cut to 2147483647.
  key->right = edge(int64_t{x} + w);
  key->bottom = edge(int64_t{y} + h);
  key->key = Arg_RealToInt32(args[4].real);
  const auto& keys = IO_GetVirtualKeys();
  // The handle is the record's position plus 1, so the first record gives 1. KeyOfHandle takes the
  // 1 off again.
  SetReal(result, static_cast<double>(key - keys.data()) + 1.0);
}

// The record of a handle, or null after the right message.
VirtualKey* KeyOfHandle(int argc, RValue* args) {
  if (argc < 1 || !RValue_IsNumber(args[0])) {
    OmbuScriptError("Illegal argument");
    return nullptr;
  }
  // Subtracts in 64 bits, so the lowest 32-bit number cannot wrap round to a large index. Handle 0
  // becomes -1 and is refused below.
  const int64_t index = int64_t{Arg_RealToInt32(Value_ToReal(&args[0]))} - 1;
  const auto& keys = IO_GetVirtualKeys();
  if (index < 0 || index >= static_cast<int64_t>(keys.size())) {
    OmbuScriptError("Illegal virtual key handle");
    return nullptr;
  }
  // The pointer leads into the key table itself, so the flags that show and hide change take
  // effect there.
  return const_cast<VirtualKey*>(&keys[static_cast<size_t>(index)]);
}

QZ_HANDLER(F_VirtualKeyDelete) {
  SetReal(result, 0.0);
  if (VirtualKey* key = KeyOfHandle(argc, args)) {
    // The IO call takes the position in the table, which is one less than the script's handle.
    IO_DeleteVirtualKey(static_cast<int32_t>(key - IO_GetVirtualKeys().data()));
  }
}
QZ_HANDLER(F_VirtualKeyShow) {
  SetReal(result, 0.0);
  if (VirtualKey* key = KeyOfHandle(argc, args)) key->flags |= kVirtualKeyShown;
}
QZ_HANDLER(F_VirtualKeyHide) {
  SetReal(result, 0.0);
  if (VirtualKey* key = KeyOfHandle(argc, args)) key->flags &= static_cast<uint16_t>(~kVirtualKeyShown);
}

// --- analytics, switches and placeholders ---

QZ_HANDLER(F_AnalyticsEvent) {}

QZ_HANDLER(F_AnalyticsEventExt) {
  if (argc >= 3) {
    // Argument 0 is the event's name, then come string and number pairs. Five arguments make 2
    // pairs, at 1 and 2 and at 3 and 4; with four, the last has no partner and is not checked.
    const int pairs = (argc - 1) / 2;
    for (int i = 0; i < pairs; ++i) {
      if (args[1 + 2 * i].Kind() != VALUE_STRING || args[2 + 2 * i].Kind() != VALUE_REAL) {
        Error_Show("malformed analytics parameter must be string, number pair", false);
        return;
      }
    }
  }
  // No analytics service on this platform: the event goes nowhere.
}

QZ_HANDLER(F_TwlReleaseMode) {
  const HandlerArgs<1> a(argc, args);
  // The switch is inverted: 1 sets false and 0 sets true. Written as a negated >=, it also sets
  // true for NaN, which a plain < would not.
  ReleaseMode_Set(!(Arg_GetReal(a, 0) >= 0.5));
}

// Starts nothing itself: it fills in the game change request, which is carried out elsewhere. Four
// arguments are registered, but only the first two are read.
QZ_HANDLER(F_PlayerRun) {
  const HandlerArgs<2> a(argc, args);
  const char* game = Arg_GetString(a, 0);
  const char* folder = Arg_GetString(a, 1);
  if (!game || !folder) return;
  std::string path;
  if (LoadSave_SaveFileExists(game)) {
    path = LoadSave_GetSavePath(game);
  } else if (LoadSave_BundleFileExists(game)) {
    path = LoadSave_GetBundlePath(game);
  } else {
    // A game found in neither place still gets a save path, so the request is made even though the
    // file was not there.
    path = LoadSave_GetSavePath(game);
  }
  // Leaves before the request is touched, so one made earlier stays as it was.
  if (path.empty()) return;
  GameChangeRequest& r = g_gameChangeRequest;
  r.pending = true;
  r.gamePath = path;
  r.savePrefix = LoadSave_GetSavePath(folder);
  // The way back leads to the first game and not to the caller: if A runs B and B runs C, the
  // return path is still A.
  r.returnPath = g_firstGamePath;
}

QZ_HANDLER(F_PlayerRestarted) { SetReal(result, GamePass_IsFirst() ? 0.0 : 1.0); }

QZ_HANDLER(F_PlayerLaunchArgs) { RValue_SetString(result, g_startupSettings.launchArgs.c_str()); }

QZ_HANDLER(F_StubReal) { SetReal(result, 0.0); }
QZ_HANDLER(F_StubString) { RValue_SetString(result, ""); }

// Many handlers stand under two names, a public one and an "Ombu_" one, so a change to a handler
// changes both. The number is the argument count given at registration; handlers such as
// F_DisplaySetGuiMaximise go by the actual argc instead.
constexpr FunctionRegistration kSystemFunctions[] = {
    {"os_get_config", F_OSGetConfig, 0},
    {"Ombu_GetConfig", F_OSGetConfig, 0},
    {"os_get_info", F_OSGetInfo, 0},
    {"os_get_language", F_OSGetLanguage, 0},
    {"os_get_region", F_OSGetRegion, 0},
    {"os_is_network_connected", F_OSIsNetworkConnected, 0},
    {"os_is_paused", F_OSIsPaused, 0},
    {"Ombu_OSPauseEvent", F_OSIsPaused, 0},
    {"os_powersave_enable", F_OSPowersaveEnable, 1},
    {"os_lock_orientation", F_OSLockOrientation, 1},
    {"window_has_focus", F_WindowHasFocus, 0},
    {"code_is_compiled", F_CodeIsCompiled, 0},
    {"get_timer", F_GetTimer, 0},
    {"Ombu_GetTimer", F_GetTimer, 0},
    {"Ombu_GetPlatform", F_GetPlatform, 0},
    {"Ombu_GetDevice", F_GetDevice, 0},
    {"Ombu_GetCPUDetails", F_GetCPUDetails, 0},
    {"url_open", F_UrlOpen, 1},
    {"Ombu_OpenURL", F_UrlOpen, 1},
    {"url_open_ext", F_UrlOpenExt, 2},
    {"Ombu_OpenURL_ext", F_UrlOpenExt, 2},
    {"url_open_full", F_UrlOpenExt, 3},
    {"Ombu_OpenURL_full", F_UrlOpenExt, 3},
    {"url_get_domain", F_UrlGetDomain, 1},
    {"display_get_dpi_x", F_DisplayGetDpiX, 0},
    {"display_get_dpi_y", F_DisplayGetDpiY, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 0},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 0},
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1},
    {"application_surface_draw_enable", F_AppSurfaceDrawEnable, 1},
    {"application_surface_enable", F_AppSurfaceEnable, 1},
    {"application_surface_is_enabled", F_AppSurfaceIsEnabled, 0},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"device_mouse_check_button", F_MouseCheckButton, 2},
    {"Ombu_MouseCheckButton", F_MouseCheckButton, 2},
    {"device_mouse_check_button_pressed", F_MouseCheckButtonPressed, 2},
    {"Ombu_MouseCheckButtonPressed", F_MouseCheckButtonPressed, 2},
    {"device_mouse_check_button_released", F_MouseCheckButtonReleased, 2},
    {"Ombu_MouseCheckButtonReleased", F_MouseCheckButtonReleased, 2},
    {"device_mouse_x", F_MouseX, 1},
    {"Ombu_MouseX", F_MouseX, 1},
    {"device_mouse_y", F_MouseY, 1},
    {"Ombu_MouseY", F_MouseY, 1},
    {"device_mouse_raw_x", F_MouseXRaw, 1},
    {"Ombu_MouseXRaw", F_MouseXRaw, 1},
    {"device_mouse_raw_y", F_MouseYRaw, 1},
    {"Ombu_MouseYRaw", F_MouseYRaw, 1},
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"Ombu_AddVirtualKey", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"Ombu_DeleteVirtualKey", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},
    {"Ombu_ShowVirtualKey", F_VirtualKeyShow, 1},
    {"virtual_key_hide", F_VirtualKeyHide, 1},
    {"Ombu_HideVirtualKey", F_VirtualKeyHide, 1},
    {"analytics_event", F_AnalyticsEvent, 1},
    {"analytics_event_ext", F_AnalyticsEventExt, -1},
    {"twl_release_mode", F_TwlReleaseMode, 1},
    {"qzg_player_run", F_PlayerRun, 4},
    {"qzg_player_restarted", F_PlayerRestarted, 0},
    {"qzg_player_launch_args", F_PlayerLaunchArgs, 0},
    {"extension_stubfunc_real", F_StubReal, 0},
    {"extension_stubfunc_string", F_StubString, 0},
};

}  // namespace

double Platform_OpenURL(const char* url) {
  // Starts as an empty string so that there is valid text to print even if the launch sets no
  // reason.
  const char* why = "";
  if (Platform_LaunchURL(url, &why)) return 0.0;
  // Printed through "%s" because the reason may itself contain percent signs.
  DebugConsole->Output("%s", why);
  OmbuScriptError("Could not launch openUrl");
  return 1.0;
}

double Display_AddAdapterInfo() {
  const int32_t map = DsApi_MapCreate();
  std::string vendor;
  int major = 0, minor = 0;
  if (Device_GetIdentity(&vendor, &major, &minor)) {
    const char* renderer = Device_Description();
    DsApi_MapAddString(map, "video_adapter_0_name", renderer ? renderer : "");
    DsApi_MapAddString(map, "video_adapter_0_device_name", vendor.c_str());
    DsApi_MapAddDouble(map, "video_adapter_0_driver_version_high", static_cast<double>(major));
    // Goes through uint32_t so that a negative minor number is stored as its unsigned value: -1
    // becomes 4294967295.
    DsApi_MapAddDouble(map, "video_adapter_0_driver_version_low", static_cast<double>(static_cast<uint32_t>(minor)));
    DsApi_MapAddString(map, "video_adapter_0_device_identifier", "{00000000-0000-0000-0000-000000000000}");
  }
  return static_cast<double>(map);
}

void InitOmbuFunctions() {
  // The cache is cleared before it is loaded, so the loaded entries do not mix with those of an
  // earlier game.
  AchievementCache_Reset();
  AchievementCache_Load();
  IAP_Init();
  AchievementCache_SetEnabled(false);  // no achievement service on this platform
  // Written once, in the first pass. Later passes run this again with another game loaded and must
  // not replace the path that F_PlayerRun returns to.
  if (GamePass_IsFirst() && g_firstGamePath.empty()) g_firstGamePath = g_startupSettings.gameFileName;
  Function_AddAll<kSystemFunctions>();
  Ombu_RegisterDigestFunctions();
  Ombu_RegisterAchievementFunctions();
  Ombu_RegisterOtherPlatformFunctions();
  JS_RegisterInternalFunctions();
}

// Run once per step. A signal before tick 5 makes tick 5 set paused, and tick 6 clears it unless
// another signal has come in between, in which case paused holds for one more step.
void Ombu_Tick() {
  AchievementCache_Step();
  if (g_pause.signalled) {
    DebugConsole->Output("Pause event has been registered for this frame\n");
    g_pause.paused = true;
    g_pause.signalled = false;
  } else if (g_pause.paused) {
    DebugConsole->Output("Pause event has been unregistered\n");
    g_pause.paused = false;
  }
}

void Ombu_Shutdown() { AchievementCache_Save(); }

// Several signals before the same tick count as one.
void PauseEvent_Signal() { g_pause.signalled = true; }

bool Ombu_IsPaused() { return g_pause.paused; }

// Nothing on this platform posts script callbacks, so there is never a queue
// to drain.
void Ombu_ProcessCallbacks() {}
