#include "unit/gfx/gfx_fixture.h"

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/memory_manager.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/read_back.h"
#include "gfx/view.h"
#include "gfx/window.h"
#include "platform/window_sdl.h"
#include "world/command_line.h"
#include "world/game_data.h"

uint32_t Image::At(int x, int y) const {
  const size_t i = (static_cast<size_t>(y) * width + x) * 4;
  return static_cast<uint32_t>(bgra[i]) | static_cast<uint32_t>(bgra[i + 1]) << 8 |
         static_cast<uint32_t>(bgra[i + 2]) << 16 | static_cast<uint32_t>(bgra[i + 3]) << 24;
}

void GfxTest::SetUp() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  unsetenv("WAYLAND_DISPLAY");
}

bool GfxTest::StartDevice(const std::string& display) {
  if (display.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", display.c_str(), 1);
  }
  g_startupSettings = StartupSettings{};
  g_startupSettings.headless = display.empty();
  g_gameHeader = GameHeader{};
  g_gameHeader.windowWidth = kWidth;
  g_gameHeader.windowHeight = kHeight;
  g_gameHeader.flags = 0;
  g_mainWindow = MainWindow{};
  Window_Create(kWidth, kHeight);
  started_ = GR_D3D_Init(kWidth, kHeight, 0) && Start_Frame();
  return started_;
}

void GfxTest::TearDown() {
  if (started_) End_Frame(false);
  Graphics_Shutdown();
  if (Window_Exists()) Window_Destroy();
}

Image GfxTest::ReadScreen() {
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

bool ReadPng(const std::string& path, Image* image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_BGRA;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->bgra.resize(PNG_IMAGE_SIZE(png));
  const bool ok = png_image_finish_read(&png, nullptr, image->bgra.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

::testing::AssertionResult MatchesGolden(const Image& image, const std::string& name, int tolerance) {
  const std::string base = std::string(QZ_GOLDEN_DIR) + "/" + name;
  Image expected;
  std::string why;
  if (!ReadPng(base + ".png", &expected)) {
    why = "no golden image " + base + ".png";
  } else if (expected.width != image.width || expected.height != image.height) {
    why = "size differs";
  } else {
    int differing = 0;
    for (size_t i = 0; i < image.bgra.size(); ++i) {
      if (std::abs(static_cast<int>(image.bgra[i]) - static_cast<int>(expected.bgra[i])) > tolerance) ++differing;
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    why = std::to_string(differing) + " channel values differ by more than " + std::to_string(tolerance);
  }
  // The writer takes red, green, blue, alpha.
  std::vector<uint8_t> rgba = image.bgra;
  Pixels_SwapRedBlue(rgba.data(), image.width, image.height);
  PNG_WriteFile((base + ".actual.png").c_str(), rgba.data(), image.width, image.height);
  return ::testing::AssertionFailure() << why << "; actual image written to " << base << ".actual.png";
}

XServer::XServer() {
  const char* binary = "/usr/bin/Xvfb";
  if (access(binary, X_OK) != 0) return;
  // The server picks a free display and writes its number when ready.
  int fds[2];
  if (pipe(fds) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::freopen("/dev/null", "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    const std::string fd = std::to_string(fds[1]);
    execl(binary, binary, "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return;
  }
  display_ = ":" + number;
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  waitpid(pid_, &status, 0);
}
