#include "unit/gfx/gfx_fixture.h"

#include <cstdlib>

#include "core/memory_manager.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/read_back.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "gfx/view_map.h"
#include "gfx/window.h"
#include "platform/gl_device.h"
#include "platform/window_sdl.h"
#include "core/startup_settings.h"
#include "io/game_data.h"

TestDevice::TestDevice() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  unsetenv("WAYLAND_DISPLAY");
}

bool TestDevice::Start(const std::string& display) {
  if (!saved_) {
    const char* was = std::getenv("DISPLAY");
    hadDisplay_ = was != nullptr;
    savedDisplay_ = was ? was : "";
  }
  if (display.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", display.c_str(), 1);
  }
  if (!saved_) savedSettings_ = g_startupSettings;
  saved_ = true;
  g_startupSettings = StartupSettings{};
  g_startupSettings.headless = display.empty();
  g_gameHeader = GameHeader{};
  g_gameHeader.windowWidth = kWidth;
  g_gameHeader.windowHeight = kHeight;
  g_gameHeader.flags = 0;
  g_mainWindow = MainWindow{};
  // The window layer remembers whether it found a display; DISPLAY may have
  // changed since an earlier test asked.
  PlatformWindow_Shutdown();
  // Shapes drawn by tests without a device leave vertex buffers that no
  // device made; the new device starts without them.
  Graphics_FreeVertexBuffers();
  Window_Create(kWidth, kHeight);
  // The draw colour and alpha are the process's: a new device starts with
  // those a game starts with, whatever an earlier test left.
  Graphics_SetColour(0x000000);
  Graphics_SetAlpha(1.0f);
  started_ = GR_D3D_Init(kWidth, kHeight, 0) && Start_Frame();
  return started_;
}

void TestDevice::Stop() {
  if (started_) End_Frame(false);
  started_ = false;
  Graphics_Shutdown();
  if (Window_Exists()) Window_Destroy();
  // What the views drew through is gone with the device.
  ViewMap_Reset();
  // What Start set for the device is no one else's.
  g_mainWindow = MainWindow{};
  g_gameHeader = GameHeader{};
  if (saved_) {
    g_startupSettings = savedSettings_;
    // Later tests' dialogs must not find the display this test used.
    if (hadDisplay_) {
      setenv("DISPLAY", savedDisplay_.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  saved_ = false;
}

Image TestDevice::ReadScreen() {
  Image image;
  int w = kWidth, h = kHeight;
  uint8_t* block = Graphics_ReadScreenPixels(kWidth, kHeight, 0, 0, &w, &h);
  if (!block) return image;
  image.width = w;
  image.height = h;
  image.bgra.assign(block, block + static_cast<size_t>(w) * h * 4);
  MemoryManager_Free(block);
  return image;
}


Image TestDevice::ReadBackBuffer() {
  GraphicsFlush();
  Image image;
  image.width = kWidth;
  image.height = kHeight;
  image.bgra.assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
  if (!Device_ReadBackBuffer(0, 0, kWidth, kHeight, image.bgra.data(), static_cast<size_t>(kWidth) * 4)) {
    image.width = image.height = 0;
    image.bgra.clear();
  }
  return image;
}
