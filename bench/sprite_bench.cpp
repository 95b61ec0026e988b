// 10,000 sprites of one 32 x 32 frame per frame through the whole path
// (draw_sprite's handler, the sprite draw, the vertex batch, the device), and
// the same scene in LOVE 11.4, both on one Xvfb display with Mesa's software
// renderer and vsync off. Prints both frame times, their ratio and our draw
// calls per frame.
//   qzrt_bench_sprites [frames]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "core/value.h"
#include "draw/graphic_functions.h"
#include "draw/sprite.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/read_back.h"
#include "gfx/vertex_batch.h"
#include "gfx/window.h"
#include "mkgame/texture_writer.h"
#include "platform/gl_device.h"
#include "xvfb/xvfb_server.h"
#include "core/startup_settings.h"
#include "app/game_loading.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSprites = 10000;
constexpr int kWarmup = 10;

// Where sprite i goes in every frame (the same in both programs).
float SpriteX(int i) { return static_cast<float>((i * 37) % (kWidth - 32)); }
float SpriteY(int i) { return static_cast<float>((i * 91) % (kHeight - 32)); }

// A game data container holding one sprite of a 32 x 32 frame on a texture
// page, read the way the run-time reads its data.
bool LoadSprite(std::vector<uint8_t>* container) {
  mkgame::GameWriter writer;
  mkgame::TexturePacker packer;
  mkgame::SpriteFields sprite;
  sprite.name = "spr_bench";
  mkgame::ImageRGBA frame;
  frame.width = frame.height = 32;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      frame.rgba.insert(frame.rgba.end(), {static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8), 200, 255});
    }
  }
  sprite.frames = {frame};
  mkgame::WriteSprites(writer, packer, {sprite});
  packer.WritePageEntries(writer, 256);
  packer.WritePages(writer, false);
  *container = writer.Build();
  GameDataState& g = g_gameData;
  g.bytes = container->data();
  g.size = static_cast<uint32_t>(container->size());
  for (uint32_t at = 8; at + 8 <= g.size;) {
    const uint32_t length = GameData_U32(g.bytes + at + 4);
    uint8_t* body = g.bytes + at + 8;
    const std::string tag(reinterpret_cast<const char*>(g.bytes + at), 4);
    if (tag == "SPRT") Sprite_Load(body, length, g.bytes);
    if (tag == "TPAG") {
      g.pageChunk = body;
      g.pageChunkLength = length;
    }
    if (tag == "TXTR") GameData_LoadTextures(body, length);
    at += 8 + length;
  }
  return Sprite_Exists(0);
}

// Average milliseconds per frame over the measured frames; draw calls per
// frame through the out parameter.
double RunOurs(int frames, double* drawCalls) {
  std::vector<uint8_t> container;
  g_startupSettings.headless = false;
  g_gameHeader.windowWidth = kWidth;
  g_gameHeader.windowHeight = kHeight;
  g_gameHeader.flags = 0;  // no vsync
  Window_Create(kWidth, kHeight);
  if (!GR_D3D_Init(kWidth, kHeight, 0) || !LoadSprite(&container)) return -1.0;
  RValue args[4];
  for (RValue& a : args) RValue_MarkEmpty(&a);
  RValue result;
  RValue_MarkEmpty(&result);
  uint64_t draws = 0;
  auto frame = [&] {
    Start_Frame();
    Graphics_Clear(0xFF000000);
    Device_ResetStats();
    for (int i = 0; i < kSprites; ++i) {
      RValue_SetReal(&args[0], 0);
      RValue_SetReal(&args[1], 0);
      RValue_SetReal(&args[2], SpriteX(i));
      RValue_SetReal(&args[3], SpriteY(i));
      F_DrawSprite(&result, nullptr, nullptr, 4, args);
    }
    GraphicsFlush();
    draws += Device_GetStats().drawCalls;
    // Reading a pixel waits for the renderer: a frame counts once it is drawn.
    Graphics_GetPixel(0, 0);
    End_Frame(true);
  };
  for (int i = 0; i < kWarmup; ++i) frame();
  draws = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  *drawCalls = static_cast<double>(draws) / frames;
  Sprite_Shutdown();
  Graphics_Shutdown();
  Window_Destroy();
  g_gameData.bytes = nullptr;
  g_gameData.size = 0;
  return ms / frames;
}

// The same scene as a LOVE game in a folder of its own; its frame time as it
// prints it, or a negative number when it cannot be run.
double RunLove(const std::string& display, int frames, double* drawCalls) {
  char folder[] = "/tmp/qzrt_bench_love_XXXXXX";
  if (!mkdtemp(folder)) return -1.0;
  const std::string dir = folder;
  FILE* conf = std::fopen((dir + "/conf.lua").c_str(), "w");
  FILE* main = std::fopen((dir + "/main.lua").c_str(), "w");
  if (!conf || !main) return -1.0;
  std::fprintf(conf,
               "function love.conf(t)\n"
               "  t.window.width = %d\n  t.window.height = %d\n  t.window.vsync = 0\n"
               "  t.modules.audio = false\n  t.modules.sound = false\n  t.modules.joystick = false\n"
               "end\n",
               kWidth, kHeight);
  std::fprintf(main,
               "local image, frames, warm, n, start = nil, %d, %d, 0, 0\n"
               "local draws = 0\n"
               "function love.load()\n"
               "  local data = love.image.newImageData(32, 32)\n"
               "  data:mapPixel(function(x, y) return x * 8 / 255, y * 8 / 255, 200 / 255, 1 end)\n"
               "  image = love.graphics.newImage(data)\n"
               "end\n"
               "function love.draw()\n"
               "  for i = 0, %d - 1 do\n"
               "    love.graphics.draw(image, (i * 37) %% %d, (i * 91) %% %d)\n"
               "  end\n"
               "  if n >= warm then draws = draws + love.graphics.getStats().drawcalls end\n"
               "end\n"
               "function love.update()\n"
               "  n = n + 1\n"
               "  if n == warm then start = love.timer.getTime() end\n"
               "  if n == warm + frames then\n"
               "    local ms = (love.timer.getTime() - start) * 1000 / frames\n"
               "    print(string.format('frame_ms %%.3f draws %%.1f', ms, draws / frames))\n"
               "    love.event.quit()\n"
               "  end\n"
               "end\n",
               frames, kWarmup, kSprites, kWidth - 32, kHeight - 32);
  std::fclose(conf);
  std::fclose(main);
  const std::string command =
      "DISPLAY=" + display + " LIBGL_ALWAYS_SOFTWARE=1 vblank_mode=0 love " + dir + " 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return -1.0;
  double ms = -1.0;
  char line[256];
  while (std::fgets(line, sizeof line, out)) {
    double m, d;
    if (std::sscanf(line, "frame_ms %lf draws %lf", &m, &d) == 2) {
      ms = m;
      *drawCalls = d;
    }
  }
  pclose(out);
  std::remove((dir + "/conf.lua").c_str());
  std::remove((dir + "/main.lua").c_str());
  rmdir(dir.c_str());
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  App_Wire();
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  XServer server;
  if (!server.running()) {
    std::fprintf(stderr, "no X server (Xvfb) could be started\n");
    return 1;
  }
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  unsetenv("WAYLAND_DISPLAY");
  double ourDraws = 0, loveDraws = 0;
  const double ours = RunOurs(frames, &ourDraws);
  const double love = RunLove(server.display(), frames, &loveDraws);
  std::printf("sprites per frame: %d, frames measured: %d (after %d)\n", kSprites, frames, kWarmup);
  std::printf("ours: %.3f ms per frame, %.1f draw calls per frame\n", ours, ourDraws);
  if (love > 0) {
    std::printf("LOVE: %.3f ms per frame, %.1f draw calls per frame\n", love, loveDraws);
    std::printf("ratio (ours / LOVE): %.2f\n", ours / love);
  } else {
    std::printf("LOVE: could not be run (is the love package installed?)\n");
  }
  return ours > 0 ? 0 : 1;
}
