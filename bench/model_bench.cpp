// Frame times of 100 draws of one 10,000-triangle 3D model per frame, drawn
// from its recorded vertex buffers, against the same geometry sent through
// the 3D primitive builder and the vertex batch each time. Off-screen through
// EGL with Mesa's software renderer (640 x 480, 3D mode, orthographic
// projection). Prints the model's first (recording) draw, both frame times
// and the draw calls per frame.
//   qzrt_bench_model [frames]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/wiring.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/matrix.h"
#include "gfx/model.h"
#include "gfx/primitives.h"
#include "gfx/primitives3d.h"
#include "gfx/read_back.h"
#include "gfx/vertex_batch.h"
#include "gfx/window.h"
#include "platform/gl_device.h"
#include "core/startup_settings.h"
#include "io/game_data.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTriangles = 10000;
constexpr int kDraws = 100;
constexpr int kWarmup = 5;

// Triangle t of the model: a small triangle on a 100 x 100 grid of 3-pixel
// cells, so that the frame measures vertices more than filled pixels.
void Corner(int t, int corner, float* x, float* y) {
  const float cx = static_cast<float>(t % 100) * 3.0f, cy = static_cast<float>(t / 100) * 3.0f;
  *x = cx + (corner == 1 ? 2.0f : 0.0f);
  *y = cy + (corner == 2 ? 2.0f : 0.0f);
}

float DrawX(int i) { return static_cast<float>((i * 37) % 300); }
float DrawY(int i) { return static_cast<float>((i * 53) % 150); }

struct Timing {
  double meanMs = 0;
  double medianMs = 0;
  double drawCalls = 0;
};

template <typename DrawAll>
Timing Measure(int frames, DrawAll drawAll) {
  std::vector<double> times;
  uint64_t calls = 0;
  for (int f = 0; f < kWarmup + frames; ++f) {
    const auto start = std::chrono::steady_clock::now();
    Start_Frame();
    Graphics_Clear(0xFF000000);
    Device_ResetStats();
    drawAll();
    GraphicsFlush();
    if (f >= kWarmup) calls += Device_GetStats().drawCalls;
    // Reading a pixel waits for the renderer: a frame counts once it is drawn.
    Graphics_GetPixel(0, 0);
    End_Frame(true);
    if (f >= kWarmup) {
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  Timing t;
  for (const double ms : times) t.meanMs += ms;
  t.meanMs /= static_cast<double>(times.size());
  std::sort(times.begin(), times.end());
  t.medianMs = times[times.size() / 2];
  t.drawCalls = static_cast<double>(calls) / frames;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  App_Wire();
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  g_startupSettings.headless = true;
  g_gameHeader.windowWidth = kWidth;
  g_gameHeader.windowHeight = kHeight;
  g_gameHeader.flags = 0;  // no vsync
  Window_Create(kWidth, kHeight);
  if (!GR_D3D_Init(kWidth, kHeight, 0)) {
    std::fprintf(stderr, "no device\n");
    return 1;
  }
  Start_Frame();
  D3D_SetMode(true);
  D3D_SetProjectionOrtho(0, 0, kWidth, kHeight, 0);
  Graphics_SetColour(0x0000FF);
  Graphics_SetAlpha(1.0f);
  // The renderer starts up before anything is timed.
  Graphics_GetPixel(0, 0);
  End_Frame(true);

  const int model = Model_Create();
  Model_PrimitiveBegin(model, DEVPT_TRIANGLELIST);
  for (int t = 0; t < kTriangles; ++t) {
    for (int c = 0; c < 3; ++c) {
      float x, y;
      Corner(t, c, &x, &y);
      Model_Vertex(model, x, y, 0);
    }
  }
  Model_PrimitiveEnd(model);

  Start_Frame();
  const auto recordStart = std::chrono::steady_clock::now();
  Model_Draw(model, 0, 0, 0, -1);
  GraphicsFlush();
  const double recordMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - recordStart).count();
  Graphics_GetPixel(0, 0);
  End_Frame(true);

  const Timing recorded = Measure(frames, [&] {
    for (int i = 0; i < kDraws; ++i) Model_Draw(model, DrawX(i), DrawY(i), 0, -1);
  });
  const Timing immediate = Measure(frames, [&] {
    for (int i = 0; i < kDraws; ++i) {
      const float dx = DrawX(i), dy = DrawY(i);
      D3D_PrimitiveBegin(DEVPT_TRIANGLELIST, -1);
      for (int t = 0; t < kTriangles; ++t) {
        for (int c = 0; c < 3; ++c) {
          float x, y;
          Corner(t, c, &x, &y);
          D3D_Vertex(x + dx, y + dy, 0);
        }
      }
      D3D_PrimitiveEnd();
    }
  });

  std::printf("model: %d triangles, %d draws per frame, %d frames, %s\n", kTriangles, kDraws, frames,
              Device_Description());
  std::printf("first draw (replay, recording and buffer upload, before the renderer finishes): %.3f ms\n", recordMs);
  std::printf("recorded model: mean %.3f ms, median %.3f ms per frame, %.1f draw calls per frame\n",
              recorded.meanMs, recorded.medianMs, recorded.drawCalls);
  std::printf("immediate primitives: mean %.3f ms, median %.3f ms per frame, %.1f draw calls per frame\n",
              immediate.meanMs, immediate.medianMs, immediate.drawCalls);
  Model_DestroyAll();
  D3D_SetMode(false);
  Graphics_Shutdown();
  Window_Destroy();
  return 0;
}
