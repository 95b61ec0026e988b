// Frames of 10,000 coloured rectangles through the vertex batch, drawn
// off-screen on Mesa's software renderer: frames per second and device draw
// calls per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/read_back.h"
#include "gfx/vertex_batch.h"
#include "gfx/window.h"
#include "platform/gl_device.h"
#include "core/startup_settings.h"
#include "io/game_data.h"

namespace {

bool StartDevice(int width, int height) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  g_startupSettings.headless = true;
  g_gameHeader.windowWidth = static_cast<uint32_t>(width);
  g_gameHeader.windowHeight = static_cast<uint32_t>(height);
  g_gameHeader.flags = 0;
  Window_Create(width, height);
  return GR_D3D_Init(width, height, 0);
}

void BM_TenThousandRectangles(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  if (!StartDevice(640, 480)) {
    state.SkipWithError("no graphics device");
    return;
  }
  Graphics_SetVertexBufferMethod(method);
  uint64_t draws = 0;
  for (auto _ : state) {
    Start_Frame();
    Graphics_Clear(0xFF000000);
    Device_ResetStats();
    for (int i = 0; i < 10000; ++i) {
      Graphics_SetColour(static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF);
      const float x = static_cast<float>((i * 37) % 620), y = static_cast<float>((i * 91) % 460);
      Graphics_DrawRectangle(x, y, x + 16, y + 12, false);
    }
    GraphicsFlush();
    draws += Device_GetStats().drawCalls;
    // Reading a pixel waits for the renderer: a frame counts once it is drawn.
    benchmark::DoNotOptimize(Graphics_GetPixel(0, 0));
    End_Frame(true);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["draws/frame"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
  Graphics_Shutdown();
  Window_Destroy();
}
BENCHMARK(BM_TenThousandRectangles)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
