// The graphics device's life: the display adapters and their modes, the mode
// choice, device creation with its settings, resets after a size or
// full-screen change, shutdown, and the desktop display-mode cores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DialogWindow;

struct DisplayMode {
  int16_t width;
  int16_t height;
  uint8_t bitsPerPixel;
  uint8_t refreshRate;
  int16_t index;
  uint32_t adapter;
};

struct DisplayAdapter {
  uint32_t flags = 0;  // bit 0: taller than wide
  std::vector<DisplayMode> modes;
  std::string description;
  std::string deviceName;
  int desktopX = 0, desktopY = 0, desktopWidth = 640, desktopHeight = 480, desktopBits = 8, desktopRefresh = 60;
  int workX = 0, workY = 0, workWidth = 0, workHeight = 0;
  uint32_t ordinal = 0;
};

// Header flags read here.
enum : uint32_t {
  HEADER_FULLSCREEN = 0x1,
  HEADER_VSYNC = 0x2,
  HEADER_SOFTWARE_VERTEX = 0x4,
  HEADER_INTERPOLATE = 0x8,
  HEADER_KEEP_ASPECT = 0x10,
  HEADER_SHOW_CURSOR = 0x20,
  HEADER_SIZEABLE = 0x40,
  HEADER_BORDERLESS = 0x4000,
};

// Swap effects (Direct3D numbering): what a reset asks for.
enum : uint32_t { DISPLAY_SWAP_DISCARD = 1, DISPLAY_SWAP_COPY = 3, DISPLAY_SWAP_FLIPEX = 5 };

struct DisplayDevice {
  bool vsync = false;
  bool alternateSync = false;
  int antiAliasLevel = 0;
  // The levels of anti-aliasing the device gives (2, 4, 8, 16 added up);
  // read through Display_AntiAliasMask, which asks a deferred device once.
  uint32_t antiAliasMask = 0;
  bool antiAliasKnown = false;
  uint32_t swapEffect = DISPLAY_SWAP_COPY;
  // The adapter of the mode chosen for the window's size.
  uint32_t adapter = 0;
  int backBufferWidth = 0;
  int backBufferHeight = 0;
  int renderTargets = 1;
  bool keepAspect = false;
  bool softwareVertex = false;
  uint32_t headerFlags = 0;
};

extern DisplayDevice g_display;
extern std::vector<DisplayAdapter> g_adapters;

void Display_EnumerateAdapters();
void Display_CheckManualClears(bool plainGraphics);
// What waits for a deferred device's context (the adapters' renderer name,
// the manual-clears check): settled now, making the context.
void Display_ResolveDevice();
const DisplayMode* Display_ChooseMode(const DisplayAdapter& adapter, int width, int height);
// Creates the device, falling back to plain sync, then to a 16-bit depth
// buffer; when every try fails the player is told and the process exits
// with -1.
bool Display_CreateDevice(int width, int height, uint32_t flags);
uint32_t Display_AntiAliasMask();
bool GR_D3D_Init(int width, int height, uint32_t flags);
bool Graphics_ResetDevice();
bool Display_ResetDevice();
bool Display_LeaveFullscreen();
// What the dialogs ask of the window (io/dialog_window.h): a dialog opens over
// a window that has left full screen, titled with the window's caption.
DialogWindow Display_DialogWindow();
void Graphics_Shutdown();
void Display_Reset(int level);
void Display_SetVSync(bool on);
bool Display_ShadersSupported();
void Display_ForgetWindowedSize();
// The 1×1 white texture of the device start-up (its texture id, -1 before).
int Graphics_WhiteTexture();

int Display_GetWidth();
int Display_GetHeight();
int Display_GetFrequency();
int Display_GetColourDepth();
bool Display_TestAll(int width, int height, int frequency, int depth);
bool Display_SetAll(int width, int height, int frequency, int depth);
bool Display_SetSize(int width, int height);
bool Display_SetFrequency(int frequency);
bool Display_SetColourDepth(int depth);
int Display_MouseGetX();
int Display_MouseGetY();
void Display_MouseSet(int x, int y);
