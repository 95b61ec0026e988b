// 10,000 live particles of one shape type updated and drawn every frame
// (ParticleSystem_Update and ParticleSystem_Draw: the life, motion and
// appearance passes, then the shape quads through the vertex batch and the
// device), and LOVE 11.4's ParticleSystem with 10,000 particles of a similar
// look (a 16 x 16 disk, random directions, slow speeds, alpha fading in and
// out), both on one Xvfb display with Mesa's software renderer and vsync off.
// Prints both frame times, their ratio and the draw calls per frame.
//   qzrt_bench_particles [frames]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "draw/draw_startup.h"
#include "draw/particles.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/read_back.h"
#include "gfx/texture_manager.h"
#include "gfx/vertex_batch.h"
#include "gfx/window.h"
#include "platform/gl_device.h"
#include "xvfb/xvfb_server.h"
#include "core/startup_settings.h"
#include "io/game_data.h"
#include "core/random.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kParticles = 10000;
constexpr int kWarmup = 10;

// Average milliseconds per frame over the measured frames; draw calls per
// frame through the out parameter.
double RunOurs(int frames, double* drawCalls) {
  g_startupSettings.headless = false;
  g_gameHeader.windowWidth = kWidth;
  g_gameHeader.windowHeight = kHeight;
  g_gameHeader.flags = 0;  // no vsync
  TexturesM_SetEmbeddedImages();
  Window_Create(kWidth, kHeight);
  if (!GR_D3D_Init(kWidth, kHeight, 0)) return -1.0;
  Particle_InitShapeTextures();
  Random_Seed(7);
  const int32_t ps = ParticleSystem_Create();
  const int32_t t = ParticleType_Create();
  ParticleType_SetShape(t, 1);  // pt_shape_disk, 64 x 64 at size 1
  ParticleType_SetSize(t, 0.25f, 0.25f, 0, 0);
  ParticleType_SetLife(t, 1000000, 1000000);
  ParticleType_SetSpeed(t, 0.1f, 0.6f, 0, 0);
  ParticleType_SetDirection(t, 0, 360, 0, 0);
  ParticleType_SetColour2(t, 0xFFC080, 0x80C0FF);
  ParticleType_SetAlpha3(t, 0.5f, 1.0f, 0.5f);
  for (int i = 0; i < kParticles; ++i) {
    ParticleSystem_CreateParticles(ps, static_cast<float>(Random_Real(kWidth)), static_cast<float>(Random_Real(kHeight)),
                                   t, 1);
  }
  uint64_t draws = 0;
  auto frame = [&] {
    Start_Frame();
    Graphics_Clear(0xFF000000);
    Device_ResetStats();
    ParticleSystem_Update(ps);
    ParticleSystem_Draw(ps);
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
  if (ParticleSystem_ParticleCount(ps) != kParticles) return -1.0;
  Particle_Shutdown();
  Graphics_Shutdown();
  Window_Destroy();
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
               "local system, frames, warm, n, start = nil, %d, %d, 0, 0\n"
               "local draws = 0\n"
               "function love.load()\n"
               "  local data = love.image.newImageData(16, 16)\n"
               "  data:mapPixel(function(x, y)\n"
               "    local dx, dy = x - 7.5, y - 7.5\n"
               "    if dx * dx + dy * dy <= 64 then return 1, 1, 1, 1 end\n"
               "    return 0, 0, 0, 0\n"
               "  end)\n"
               "  system = love.graphics.newParticleSystem(love.graphics.newImage(data), %d)\n"
               "  system:setParticleLifetime(1000000, 1000000)\n"
               "  system:setSpeed(3, 18)\n"
               "  system:setSpread(2 * math.pi)\n"
               "  system:setColors(1, 0.75, 0.5, 0.5, 0.5, 0.75, 1, 1, 0.5, 0.75, 1, 0.5)\n"
               "  system:setEmissionArea('uniform', %d, %d)\n"
               "  system:moveTo(%d, %d)\n"
               "  system:emit(%d)\n"
               "end\n"
               "function love.draw()\n"
               "  love.graphics.draw(system)\n"
               "  if n >= warm then draws = draws + love.graphics.getStats().drawcalls end\n"
               "end\n"
               "function love.update()\n"
               "  system:update(1 / 30)\n"
               "  n = n + 1\n"
               "  if n == warm then start = love.timer.getTime() end\n"
               "  if n == warm + frames then\n"
               "    local ms = (love.timer.getTime() - start) * 1000 / frames\n"
               "    print(string.format('frame_ms %%.3f draws %%.1f count %%d', ms, draws / frames, system:getCount()))\n"
               "    love.event.quit()\n"
               "  end\n"
               "end\n",
               frames, kWarmup, kParticles, kWidth / 2, kHeight / 2, kWidth / 2, kHeight / 2, kParticles);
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
    int count;
    if (std::sscanf(line, "frame_ms %lf draws %lf count %d", &m, &d, &count) == 3 && count == kParticles) {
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
  std::printf("live particles: %d, frames measured: %d (after %d)\n", kParticles, frames, kWarmup);
  std::printf("ours: %.3f ms per frame (update and draw), %.1f draw calls per frame\n", ours, ourDraws);
  if (love > 0) {
    std::printf("LOVE: %.3f ms per frame (update and draw), %.1f draw calls per frame\n", love, loveDraws);
    std::printf("ratio (ours / LOVE): %.2f\n", ours / love);
  } else {
    std::printf("LOVE: could not be run (is the love package installed?)\n");
  }
  return ours > 0 ? 0 : 1;
}
