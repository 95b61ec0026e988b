/*
 * Lists the displays, creates the graphics device and resets it when the window's size or
 * full-screen state changes. GR_D3D_Init runs the start-up: it checks the desktop's colour depth,
 * calls Display_CreateDevice, then sets up render state and the white texture. Settings such as
 * vsync and the anti-aliasing level are stored in g_display and reach the device at the next
 * Display_ResetDevice, which also takes its size from g_mainWindow. A device may put off making
 * its context, so answers that depend on one are held back by pending flags until
 * Display_ResolveDevice. The desktop queries read the first entry of g_adapters.
 */
#include "gfx/display.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/console.h"
#include "core/debug_overlay_state.h"
#include "gfx/clear.h"
#include "gfx/frame.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/surface.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "gfx/window.h"
#include "io/dialog_window.h"
#include "platform/gl_device.h"
#include "platform/window_sdl.h"
#include "core/startup_settings.h"

DisplayDevice g_display;
std::vector<DisplayAdapter> g_adapters;

namespace {

// The renderer's name and the manual-clears check wait for a deferred
// device's context.
bool g_describePending = false;
bool g_manualClearsPending = false;

// The texture id and its record are set and cleared together; -1 and null mean there is no white
// texture.
int g_whiteTexture = -1;
TextureM* g_whiteRecord = nullptr;

// Enumerates on first use, so the desktop queries work before a device exists. The pointer goes
// stale at the next Display_EnumerateAdapters, which clears the vector. Null means no display
// could be read.
const DisplayAdapter* FirstAdapter() {
  if (g_adapters.empty()) Display_EnumerateAdapters();
  return g_adapters.empty() ? nullptr : &g_adapters[0];
}

// Drops the bool result of Display_LeaveFullscreen so that the function fits the dialog callback.
void LeaveFullscreenForDialog() { Display_LeaveFullscreen(); }

}  // namespace

DialogWindow Display_DialogWindow() { return {&LeaveFullscreenForDialog, &Window_GetCaption}; }

// Rebuilds the list from nothing, so pointers to adapters or modes taken earlier must not be used
// afterwards.
void Display_EnumerateAdapters() {
  g_adapters.clear();
  const int count = PlatformWindow_DisplayCount();
  for (int i = 0; i < count; ++i) {
    PlatformDisplayInfo info;
    // A display that cannot be read is skipped. The ordinal keeps the platform's number, so it can
    // differ from the position in g_adapters: if display 0 fails, g_adapters[0] has ordinal 1.
    if (!PlatformWindow_GetDisplay(i, &info)) continue;
    DisplayAdapter a;
    a.ordinal = static_cast<uint32_t>(i);
    // A deferred device names its renderer once it has a context.
    a.description = Device_Ready() ? Device_Description() : info.name;
    if (Device_Exists() && !Device_Ready()) g_describePending = true;
    a.deviceName = info.name;
    a.desktopX = info.x;
    a.desktopY = info.y;
    a.desktopWidth = info.width;
    a.desktopHeight = info.height;
    a.desktopBits = info.bitsPerPixel;
    a.desktopRefresh = info.refreshRate;
    a.workX = info.workX;
    a.workY = info.workY;
    a.workWidth = info.workWidth;
    a.workHeight = info.workHeight;
    if (a.desktopWidth < a.desktopHeight) a.flags |= 1;
    // Counts the modes left out below as well, so that index stays the position in the platform's
    // own list. Modes of 32, 24 and 16 bits are stored as two entries with index 0 and 2.
    int16_t index = 0;
    for (const PlatformDisplayMode& m : info.modes) {
      if (m.bitsPerPixel == 16 || m.bitsPerPixel == 32) {
        // The refresh rate is kept in one byte, so it is clamped first: 300 Hz is stored as 255,
        // where a bare cast would give 44.
        a.modes.push_back(DisplayMode{static_cast<int16_t>(m.width), static_cast<int16_t>(m.height),
                                      static_cast<uint8_t>(m.bitsPerPixel),
                                      static_cast<uint8_t>(std::clamp(m.refreshRate, 0, 255)), index, a.ordinal});
      }
      ++index;
    }
    g_adapters.push_back(a);
  }
}

// The names are settled before the manual-clears check, because that check searches the first
// adapter's description. Each flag is cleared before its work starts, so the work is done once;
// without a device both flags stay set for a later call.
void Display_ResolveDevice() {
  if (g_describePending && Device_Exists()) {
    g_describePending = false;
    for (DisplayAdapter& a : g_adapters) a.description = Device_Description();
  }
  if (g_manualClearsPending && Device_Exists()) {
    g_manualClearsPending = false;
    Display_CheckManualClears(g_startupSettings.plainGraphics);
  }
}

// Turns manual clears on when the first adapter's description contains "intel" in any letter case.
// It never turns them off, so a value already forced by the settings stays.
void Display_CheckManualClears(bool plainGraphics) {
  if (plainGraphics || g_adapters.empty()) return;
  std::string d = g_adapters[0].description;
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII letters.
  for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (d.find("intel") != std::string::npos) {
    Graphics_ManualClears = true;
    DebugConsole->Output("Switching to manual clears\n");
  }
}

// Looks first for a mode that covers the wanted size with little to spare, and if none is large
// enough takes the one nearest in area. The result points into adapter.modes and lives as long as
// that vector is unchanged; it is null for an adapter without modes.
const DisplayMode* Display_ChooseMode(const DisplayAdapter& adapter, int width, int height) {
  if (adapter.modes.empty()) return nullptr;
  const DisplayMode* choice = nullptr;
  long bestWidth = 999999999, bestHeight = 999999999;
  for (const DisplayMode& m : adapter.modes) {
    if (m.width >= width && m.height >= height) {
      const long ew = m.width - width, eh = m.height - height;
      // A later mode must be closer in both directions to win. For 800x600, 1280x720 (480 and 120
      // over) replaces 1920x1080 (1120 and 480 over), but 1024x768 (224 and 168 over) then does
      // not replace 1280x720, since 168 is not below 120. Modes of equal size keep the first.
      if (eh < bestHeight && ew < bestWidth) {
        choice = &m;
        bestWidth = ew;
        bestHeight = eh;
      }
    }
  }
  if (choice) return choice;
  // No mode covers the size, so compare areas. For 1920x1080, 1280x720 has 0.44 of the area and
  // scores 0.56, while 1366x768 has 0.51 and scores 0.49, so the latter wins.
  double best = 99999999.0;
  const double area = static_cast<double>(width) * height;
  for (const DisplayMode& m : adapter.modes) {
    const double r = std::fabs(1.0 - static_cast<double>(m.width) * m.height / area);
    if (r < best) {
      best = r;
      choice = &m;
    } else if (r == best && choice) {
      // Modes equal in area are separated by depth, 32-bit first, and then between 32-bit modes by
      // the refresh rate nearest to 60 Hz.
      if (m.bitsPerPixel == 32 && choice->bitsPerPixel != 32) {
        choice = &m;
      } else if (m.bitsPerPixel == 32 && choice->bitsPerPixel == 32 &&
                 std::abs(60 - m.refreshRate) < std::abs(60 - choice->refreshRate)) {
        choice = &m;
      }
    }
  }
  return choice;
}

// Returns only when a device has been made, since the last failure ends the process. The
// parameters carry over from one try to the next, so what an earlier try gave up stays given up.
bool Display_CreateDevice(int width, int height, uint32_t flags) {
  const StartupSettings& s = g_startupSettings;
  // No compositor hook to ask for: alternate sync keeps its setting.
  g_display.alternateSync = s.alternateSync;
  g_display.vsync = (flags & HEADER_VSYNC) != 0;
  Graphics_StartupInterpolation = (flags & HEADER_INTERPOLATE) != 0;
  g_display.softwareVertex = (flags & HEADER_SOFTWARE_VERTEX) != 0 || s.softwareVertex;
  g_display.keepAspect = (flags & HEADER_KEEP_ASPECT) != 0;
  g_display.headerFlags = flags;
  DebugConsole->Output("Create D3D9 interface\n");
  DebugConsole->Output("Enumerate Adapters\n");
  Display_EnumerateAdapters();
  // This setting forces manual clears whatever the adapter is called; the check by name can only
  // add to it.
  if (s.manualClears[0]) Graphics_ManualClears = true;
  // The chosen mode supplies just the adapter number. The device's size stays the caller's, or
  // becomes the desktop's in full screen.
  const DisplayMode* mode = g_adapters.empty() ? nullptr : Display_ChooseMode(g_adapters[0], width, height);
  g_display.adapter = mode ? mode->adapter : 0;
  if ((flags & HEADER_FULLSCREEN) && !g_adapters.empty()) {
    width = g_adapters[0].desktopWidth;
    height = g_adapters[0].desktopHeight;
  }
  Window_SetFullscreenState((flags & HEADER_FULLSCREEN) != 0);
  DebugConsole->Output("Selected Resolution: %dx%d\n", width, height);
  DebugConsole->Output("Prepare to create device\n");
  DeviceCreateParams params;
  params.window = PlatformWindow_Handle();
  params.width = width;
  params.height = height;
  params.vsync = g_display.vsync;
  params.alternateSync = g_display.alternateSync;
  // A headless run may end before it draws anything: the driver is loaded
  // only when something needs it.
  params.deferContext = s.headless;
  g_display.swapEffect = g_display.alternateSync ? DISPLAY_SWAP_FLIPEX : DISPLAY_SWAP_COPY;
  DebugConsole->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                       g_display.softwareVertex ? "Software vertex processing" : "Hardware vertex processing");
  bool created = Device_Create(params);
  // The first fallback gives up alternate sync alone, keeping the normal depth buffer and vertex
  // processing.
  if (!created && g_display.alternateSync) {
    g_display.alternateSync = false;
    params.alternateSync = false;
    g_display.swapEffect = DISPLAY_SWAP_COPY;
    created = Device_Create(params);
  }
  if (!created) {
    params.depth16 = true;
    g_display.softwareVertex = true;
    DebugConsole->Output("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
    created = Device_Create(params);
  }
  if (!created) {
    Window_ShowMessage(
        "Failed to create Direct3D Device. Please check that your drivers are up-to-date. Alternatively try "
        "switching your computer to a lower resolution to reduce graphics memory requirements.");
    // Through exit, so that the exit steps run and the logs are complete.
    std::exit(-1);
  }
  // The adapter's name is the renderer's, known once the device has its
  // context; a deferred one decides on manual clears at its first clear.
  g_describePending = true;
  // With a context already there, both are settled at once; otherwise they wait for a later
  // Display_ResolveDevice.
  g_manualClearsPending = true;
  if (Device_Ready()) Display_ResolveDevice();
  DebugConsole->Output("Creating screen render target\n");
  g_display.backBufferWidth = width;
  g_display.backBufferHeight = height;
  DebugConsole->Output("Get Device Caps\n");
  // A deferred device tells its levels when first asked.
  g_display.antiAliasMask = 0;
  g_display.antiAliasKnown = false;
  if (Device_Ready()) Display_AntiAliasMask();
  // At most four render targets are used, even when the device offers more.
  g_display.renderTargets = std::min(Device_GetCaps().simultaneousRenderTargets, 4);
  Window_ClearRequestedSize();
  DebugConsole->Output("Graphics initialisation end...\n");
  return true;
}

// Each level is its own bit, so a level can be tested directly against the mask: a device
// reporting 1+2+4 gives 6, which holds 2 and 4 but not 8. The answer is kept after the first
// query; without a device it is 0 and is not kept, so a later call asks again.
uint32_t Display_AntiAliasMask() {
  if (!g_display.antiAliasKnown && Device_Exists()) {
    g_display.antiAliasMask = Device_MultisampleLevels() & (2u | 4u | 8u | 16u);
    g_display.antiAliasKnown = true;
  }
  return g_display.antiAliasMask;
}

bool GR_D3D_Init(int width, int height, uint32_t flags) {
  // Surfaces of an earlier device go with it.
  Surface_ReleaseAll();
  Graphics_InitScreenSize(std::min(width, Window_GetClientWidth()), std::min(height, Window_GetClientHeight()));
  // This also stops a start without any readable display, for which the depth is -1. A 24-bit
  // desktop passes, because it is reported as 32.
  if (Display_GetColourDepth() != 16 && Display_GetColourDepth() != 32) {
    Window_ShowMessage(
        "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your display "
        "properties and run again.");
    return false;
  }
  int sw, sh;
  Graphics_GetScreenSize(&sw, &sh);
  // A screen size of zero falls back to the size the caller asked for, each dimension on its own.
  const bool ok = Display_CreateDevice(sw > 0 ? sw : width, sh > 0 ? sh : height, flags);
  float identity[16];
  Matrix_Identity(identity);
  Graphics_SetMatrix(MATRIX_WORLD, identity);
  Texture_FreeAll();
  // Texture_FreeAll has just run, so the old id and record must be forgotten before a new white
  // texture is made below.
  g_whiteTexture = -1;
  g_whiteRecord = nullptr;
  RenderState_Init();
  Graphics_RestoreDeviceState();
  Graphics_ClearTarget(0, 1.0f, 0, 7);
  if (Device_Exists()) {
    GraphicsFlush();
    Graphics_SetViewport(0, 0, g_display.backBufferWidth, g_display.backBufferHeight);
    Graphics_SetView(0.0f, 0.0f, static_cast<float>(g_display.backBufferWidth),
                     static_cast<float>(g_display.backBufferHeight), 0.0f);
    Graphics_InitFrameTiming();
    // All four bytes are 0xFF, so the pixel is opaque white in any channel order.
    const uint32_t white = 0xFFFFFFFF;
    g_whiteTexture = Texture_CreateFromPixels(1, 1, &white, 4);
    g_whiteRecord = Texture_GetTexture(g_whiteTexture);
  }
  return ok;
}

int Graphics_WhiteTexture() { return g_whiteTexture; }

// The full reset used for a lost device: unlike Display_ResetDevice alone, it releases the
// surfaces first.
bool Graphics_ResetDevice() {
  // Surfaces go with the reset: the game makes its own again, the room
  // drawing the application surface.
  Surface_ReleaseAll();
  if (!Display_ResetDevice()) return false;
  Graphics_ClearTarget(0, 1.0f, 0, 7);
  Graphics_RestoreDeviceState();
  return true;
}

// Picks the new size, resets the device and then brings the window's fields into line. A requested
// size counts only when both halves differ from -1. Windowed, the back buffer takes the request or
// else the game size; in full screen it takes the desktop size, and a request changes only the
// game size. The scene must be closed first, as Display_LeaveFullscreen does.
bool Display_ResetDevice() {
  MainWindow& w = g_mainWindow;
  // Back from full screen, the remembered windowed size becomes the request, unless a complete
  // request is already waiting. It is forgotten either way, so it is used once.
  if (!w.fullscreen && w.windowedWidth != -1) {
    if (w.requestedWidth == -1 || w.requestedHeight == -1) {
      w.requestedWidth = w.windowedWidth;
      w.requestedHeight = w.windowedHeight;
    }
    w.windowedWidth = w.windowedHeight = -1;
  }
  TexturesM_PopAllRenderTargets();
  if (!Device_Exists()) return false;
  const bool requested = w.requestedWidth != -1 && w.requestedHeight != -1;
  int width = requested ? w.requestedWidth : g_display.backBufferWidth;
  int height = requested ? w.requestedHeight : g_display.backBufferHeight;
  if (!w.fullscreen) {
    PlatformWindow_SetFullscreen(false);
    if (!requested) {
      width = w.gameWidth;
      height = w.gameHeight;
      w.clientWidth = w.gameWidth;
      w.clientHeight = w.gameHeight;
    }
  } else {
    PlatformWindow_SetFullscreen(true);
    // With a request of 800x600 on a 1920x1080 desktop, the back buffer becomes 1920x1080 and the
    // game size 800x600.
    if (!g_adapters.empty()) {
      width = g_adapters[0].desktopWidth;
      height = g_adapters[0].desktopHeight;
    }
    g_display.backBufferWidth = width;
    g_display.backBufferHeight = height;
  }
  // A level the device does not give is dropped.
  if (g_display.antiAliasLevel != 0 &&
      !(Display_AntiAliasMask() & static_cast<uint32_t>(g_display.antiAliasLevel))) {
    // For example, level 8 against a mask of 6 gives 0, so anti-aliasing is turned off rather than
    // lowered to 4.
    g_display.antiAliasLevel = 0;
    g_display.swapEffect = DISPLAY_SWAP_COPY;
  }
  DeviceResetParams reset;
  reset.width = width;
  reset.height = height;
  reset.vsync = g_display.vsync;
  reset.alternateSync = g_display.alternateSync;
  reset.samples = g_display.antiAliasLevel;
  if (!Device_Reset(reset)) {
    DebugConsole->Output("Reset() Failed: %X\n", 0x8876086Cu);
    bool done = false;
    // Retries give up one thing at a time: alternate sync first, if it was on, then anti-aliasing.
    // What was dropped stays dropped in g_display for later resets.
    if (g_display.alternateSync) {
      g_display.alternateSync = false;
      reset.alternateSync = false;
      done = Device_Reset(reset);
    }
    if (!done) {
      g_display.antiAliasLevel = 0;
      g_display.swapEffect = DISPLAY_SWAP_DISCARD;
      reset.samples = 0;
      DebugConsole->Output("Change SWAP+Multisample type effect, try Reset() again\n");
      // Failing here leaves the requested size in place, as it is cleared only at the end, so the
      // next reset tries it again.
      if (!Device_Reset(reset)) return false;
    }
  }
  if (requested) {
    if (!w.fullscreen) {
      g_display.backBufferWidth = w.requestedWidth;
      g_display.backBufferHeight = w.requestedHeight;
    }
    Graphics_SetScreenSize(g_display.backBufferWidth, g_display.backBufferHeight);
  }
  if (!w.fullscreen) {
    if (requested) {
      w.gameWidth = w.requestedWidth;
      w.gameHeight = w.requestedHeight;
    }
    // Windowed, the game, client and back buffer sizes are all equal from here on.
    w.clientWidth = g_display.backBufferWidth = w.gameWidth;
    w.clientHeight = g_display.backBufferHeight = w.gameHeight;
    // keepPosition holds for one reset: it is cleared below, and the next windowed reset centres
    // the window again.
    if (!w.keepPosition) {
      Window_PlaceCentred(g_display.backBufferWidth, g_display.backBufferHeight);
      Graphics_SetScreenSize(g_display.backBufferWidth, g_display.backBufferHeight);
    }
  } else if (requested) {
    w.gameWidth = w.requestedWidth;
    w.gameHeight = w.requestedHeight;
  }
  // The device's viewport is the whole new back buffer.
  Graphics_SetViewport(0, 0, g_display.backBufferWidth, g_display.backBufferHeight);
  w.keepPosition = false;
  Graphics_ClearTarget(0, 1.0f, 0, 7);
  w.requestedWidth = w.requestedHeight = -1;
  Graphics_RestoreDeviceState();
  return true;
}

// In the middle of a frame the scene is closed without presenting, the device is reset, and a new
// scene is opened so that the caller can go on drawing. The result is that of the reset, or, when
// already windowed, that of showing the window.
bool Display_LeaveFullscreen() {
  const bool shown = Window_ShowFirstTime();
  if (!g_mainWindow.fullscreen) return shown;
  g_mainWindow.fullscreen = false;
  if (Display_SceneDepth() > 0) {
    End_Frame(false);
    const bool ok = Display_ResetDevice();
    Start_Frame();
    return ok;
  }
  return Display_ResetDevice();
}

// The textures, surfaces and buffers go first, while the device they belong to still exists.
void Graphics_Shutdown() {
  Surface_ReleaseAll();
  if (g_whiteTexture >= 0) Texture_Free(g_whiteTexture);
  g_whiteTexture = -1;
  g_whiteRecord = nullptr;
  Graphics_FreeVertexBuffers();
  DebugOverlay_FreeResources();
  Graphics_ReleaseDevice();
}

// Only records the choice; Display_ResetDevice applies it and drops a level the device lacks.
// Anything but 2, 4, 8 or 16, such as 3, means no anti-aliasing.
void Display_Reset(int level) {
  const bool offered = level == 2 || level == 4 || level == 8 || level == 16;
  g_display.antiAliasLevel = offered ? level : 0;
  g_display.swapEffect = offered ? DISPLAY_SWAP_DISCARD : DISPLAY_SWAP_COPY;
}

// Takes effect at the next reset, which copies the flag into its parameters.
void Display_SetVSync(bool on) { g_display.vsync = on; }

// The device's shader pair is model 3 class.
bool Display_ShadersSupported() {
  const DeviceCaps& caps = Device_GetCaps();
  // Direct3D version words carry the shader type in the high half, so only the low half is
  // compared: 0xFFFE0300 becomes 0x0300, which passes the 2.0 minimum.
  return (caps.vertexShaderVersion & 0xFFFF) >= 0x0200 && (caps.pixelShaderVersion & 0xFFFF) >= 0x0200;
}

// After this, the next windowed reset no longer returns to the size held before full screen.
void Display_ForgetWindowedSize() { g_mainWindow.windowedWidth = g_mainWindow.windowedHeight = -1; }

// The desktop queries answer from the last enumeration and do not ask the platform again. Without
// a display, width and height are 0, while frequency and depth are -1.
int Display_GetWidth() {
  const DisplayAdapter* a = FirstAdapter();
  return a ? a->desktopWidth : 0;
}

int Display_GetHeight() {
  const DisplayAdapter* a = FirstAdapter();
  return a ? a->desktopHeight : 0;
}

int Display_GetFrequency() {
  const DisplayAdapter* a = FirstAdapter();
  return a ? a->desktopRefresh : -1;
}

int Display_GetColourDepth() {
  const DisplayAdapter* a = FirstAdapter();
  // A 24-bit desktop counts as 32-bit.
  return a ? (a->desktopBits == 24 ? 32 : a->desktopBits) : -1;
}

// The desktop's mode is the window system's and is never switched from here:
// a request is accepted only when the display already has that mode (a
// field of 0 or less asks for nothing), and refused otherwise.
namespace {

// On a 1920x1080 desktop, (1920, 0, 0, 0) is accepted and (1280, 720, 0, 0) refused. Without a
// display even a request for nothing is refused.
bool IsCurrentMode(int width, int height, int frequency, int depth) {
  const DisplayAdapter* a = FirstAdapter();
  if (!a) return false;
  return (width <= 0 || width == a->desktopWidth) && (height <= 0 || height == a->desktopHeight) &&
         (frequency <= 0 || frequency == a->desktopRefresh) && (depth <= 0 || depth == Display_GetColourDepth());
}

}  // namespace

bool Display_TestAll(int width, int height, int frequency, int depth) {
  return IsCurrentMode(width, height, frequency, depth);
}

// Gives the same answer as Display_TestAll, because setting a mode changes nothing.
bool Display_SetAll(int width, int height, int frequency, int depth) {
  return IsCurrentMode(width, height, frequency, depth);
}

bool Display_SetSize(int width, int height) { return IsCurrentMode(width, height, 0, 0); }
bool Display_SetFrequency(int frequency) { return IsCurrentMode(0, 0, frequency, 0); }
bool Display_SetColourDepth(int depth) { return IsCurrentMode(0, 0, 0, depth); }

int Display_MouseGetX() {
  int x, y;
  PlatformWindow_GetGlobalMouse(&x, &y);
  return x;
}

int Display_MouseGetY() {
  int x, y;
  PlatformWindow_GetGlobalMouse(&x, &y);
  return y;
}

// Takes desktop coordinates and moves the pointer relative to the client area: with that area at
// (100, 50), a target of (300, 200) becomes (200, 150). Without focus the pointer is left alone.
void Display_MouseSet(int x, int y) {
  if (!g_mainWindow.focus) return;
  int wx, wy, ww, wh;
  if (PlatformWindow_GetClientRect(&wx, &wy, &ww, &wh)) PlatformWindow_WarpMouse(x - wx, y - wy);
}
