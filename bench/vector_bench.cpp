// 1,000 vector sprites per frame through the whole path (draw_sprite's
// handler, the vector frame, the vertex batch, the device) on an Xvfb display
// with Mesa's software renderer and vsync off, with and without
// anti-aliasing. Each sprite holds a 32-sided disc with a fringe, a gradient
// bar and an outline, under a clipping layer. Prints the frame times, the
// triangles and draw calls per frame, and the heap allocations the
// program's own code made while the sprites of the measured frames were drawn.
//   qzrt_bench_vector [frames]
#include <atomic>
#include <chrono>
#include <cmath>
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
#include "platform/gl_device.h"
#include "support/vector_fixture.h"
#include "xvfb/xvfb_server.h"
#include "core/startup_settings.h"
#include "io/game_data.h"

namespace {

std::atomic<uint64_t> g_news{0};

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSprites = 1000;
constexpr int kWarmup = 10;
constexpr int kSides = 32;

float SpriteX(int i) { return static_cast<float>((i * 37) % (kWidth - 40)) + 20.0f; }
float SpriteY(int i) { return static_cast<float>((i * 91) % (kHeight - 40)) + 20.0f; }

std::vector<uint8_t> BenchData() {
  using namespace vector_fixture;
  Sprite s;
  // The disc: a fan of kSides triangles round its centre, radius 16 pixels,
  // its rim carrying outward fringe vectors.
  Item disc;
  disc.id = 0;
  disc.fills = {Solid(0xE04020FF)};
  disc.lines = {0x000000FF};
  Subshape sub;
  sub.fillVertices.push_back({0, 0});
  sub.fillFringeVectors.push_back({0, 0});
  for (int k = 0; k < kSides; ++k) {
    const float a = static_cast<float>(k) * 6.2831853f / kSides;
    sub.fillVertices.push_back({std::cos(a) * 320, std::sin(a) * 320});
    sub.fillFringeVectors.push_back({std::cos(a), std::sin(a)});
  }
  for (int k = 0; k < kSides; ++k) {
    const uint32_t a = 1 + k, b = 1 + (k + 1) % kSides;
    sub.fillTriangles.insert(sub.fillTriangles.end(), {0, a, b});
    sub.fillFringeEdges.insert(sub.fillFringeEdges.end(), {a, b});
  }
  // The outline: a quad per side between radius 300 and 320 twips.
  sub.line = 0;
  for (int k = 0; k < kSides; ++k) {
    const float a = static_cast<float>(k) * 6.2831853f / kSides;
    sub.lineVertices.push_back({std::cos(a) * 300, std::sin(a) * 300});
    sub.lineVertices.push_back({std::cos(a) * 320, std::sin(a) * 320});
  }
  for (int k = 0; k < kSides; ++k) {
    const uint32_t i0 = 2 * k, o0 = 2 * k + 1, i1 = 2 * ((k + 1) % kSides), o1 = i1 + 1;
    sub.lineTriangles.insert(sub.lineTriangles.end(), {i0, o0, o1, i0, o1, i1});
  }
  disc.subshapes = {sub};
  Fill gradient;
  gradient.kind = 2;
  gradient.matrix[0] = 40;
  gradient.records = {{0, 0x2040E0FF}, {128, 0xFFFFFFFF}, {255, 0x20E040FF}};
  Item bar = Rectangle(1, gradient, -16, -4, 16, 4);
  Item mask = Rectangle(2, Solid(0xFFFFFFFF), -18, -18, 18, 18);
  s.items = {disc, bar, mask};
  DisplayItem clip, d0, d1;
  clip.item = 2;
  clip.depth = 1;
  clip.clipDepth = 3;
  d0.item = 0;
  d0.depth = 2;
  d1.item = 1;
  d1.depth = 3;
  d1.multiply[3] = 200;
  s.frames = {Frame{{clip, d0, d1}}};
  s.bounds[0] = s.bounds[2] = -400;
  s.bounds[1] = s.bounds[3] = 400;
  return Encode(s);
}

struct Result {
  double ms = -1.0;
  double drawCalls = 0.0;
  uint64_t news = 0;
};

Result Measure(int frames, bool antiAlias) {
  RValue args[4];
  for (RValue& a : args) RValue_MarkEmpty(&a);
  RValue result;
  RValue_MarkEmpty(&result);
  VectorSprite_AAEnabled = antiAlias ? 1 : 0;
  uint64_t draws = 0, allocations = 0;
  auto frame = [&] {
    Start_Frame();
    Graphics_Clear(0xFF000000);
    Device_ResetStats();
    const uint64_t before = g_news.load();
    for (int i = 0; i < kSprites; ++i) {
      RValue_SetReal(&args[0], 0);
      RValue_SetReal(&args[1], 0);
      RValue_SetReal(&args[2], SpriteX(i));
      RValue_SetReal(&args[3], SpriteY(i));
      F_DrawSprite(&result, nullptr, nullptr, 4, args);
    }
    allocations += g_news.load() - before;
    GraphicsFlush();
    draws += Device_GetStats().drawCalls;
    Graphics_GetPixel(0, 0);
    End_Frame(true);
  };
  for (int i = 0; i < kWarmup; ++i) frame();
  draws = 0;
  Result r;
  allocations = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
  r.news = allocations;
  r.drawCalls = static_cast<double>(draws) / frames;
  return r;
}

}  // namespace

// Every malloc, calloc and realloc of the program's own code (the library is
// linked with these wrapped) is counted.
extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void* __wrap_malloc(size_t size) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, size_t size) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  return __real_realloc(block, size);
}
}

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
  g_startupSettings.headless = false;
  g_gameHeader.windowWidth = kWidth;
  g_gameHeader.windowHeight = kHeight;
  g_gameHeader.flags = 0;  // no vsync
  Window_Create(kWidth, kHeight);
  if (!GR_D3D_Init(kWidth, kHeight, 0)) return 1;
  const int32_t id = Sprite_New();
  const std::vector<uint8_t> data = BenchData();
  std::string error;
  if (!Sprite_Get(id)->LoadVector(data.data(), data.size(), 0, 0, &error)) {
    std::fprintf(stderr, "the bench sprite cannot be read: %s\n", error.c_str());
    return 1;
  }
  Sprite_Get(id)->kind = kSpriteKindVector;
  const Result plain = Measure(frames, false);
  const Result smooth = Measure(frames, true);
  // Triangles per sprite: the clip shape twice (in and out of the stencil),
  // the disc, its fringe (two per rim edge) and outline, the bar.
  const int plainTriangles = 2 * 2 + kSides + 2 * kSides + 2;
  const int smoothTriangles = plainTriangles + 2 * kSides;
  std::printf("vector sprites per frame: %d, frames measured: %d (after %d)\n", kSprites, frames, kWarmup);
  std::printf("anti-aliasing off: %.3f ms per frame, %d triangles per sprite, %.1f draw calls per frame, "
              "%llu allocations while drawing the measured frames\n",
              plain.ms, plainTriangles, plain.drawCalls, static_cast<unsigned long long>(plain.news));
  std::printf("anti-aliasing on:  %.3f ms per frame, %d triangles per sprite, %.1f draw calls per frame, "
              "%llu allocations while drawing the measured frames\n",
              smooth.ms, smoothTriangles, smooth.drawCalls, static_cast<unsigned long long>(smooth.news));
  Sprite_Shutdown();
  Graphics_Shutdown();
  Window_Destroy();
  return plain.ms > 0 && smooth.ms > 0 ? 0 : 1;
}
