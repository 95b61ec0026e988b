// Multisampling in the device: the levels it reports are those the renderer
// gives exactly, a multisampled back buffer or target shows edges with
// intermediate colours once resolved (for read-back, copies and sampling),
// and pixel writes into a multisampled target survive later drawing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gl_device.h"

namespace {

struct Vertex {
  float x, y, z, rhw;
  uint32_t argb;
};

struct TexturedVertex {
  float x, y, z, rhw;
  uint32_t argb;
  float u, v;
};

class MultisampleDevice : public ::testing::Test {
 protected:
  static constexpr int kSize = 32;
  void SetUp() override {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    Device_Release();
    DeviceCreateParams p;
    p.width = p.height = kSize;
    p.deferContext = true;
    ASSERT_TRUE(Device_Create(p));
    Device_SetRenderState(DEVRS_ZENABLE, 0);
    Device_SetRenderState(DEVRS_CULLMODE, DEVCULL_NONE);
    Device_SetRenderState(DEVRS_LIGHTING, 0);
  }
  void TearDown() override { Device_Release(); }

  // The lowest level the renderer gives.
  static int LowestLevel() {
    const uint32_t levels = Device_MultisampleLevels();
    for (const int level : {2, 4, 8, 16}) {
      if (levels & static_cast<uint32_t>(level)) return level;
    }
    return 0;
  }

  static bool Reset(int samples) {
    DeviceResetParams p;
    p.width = p.height = kSize;
    p.samples = samples;
    return Device_Reset(p);
  }

  // A white triangle over the top-left half of a size x size target: its
  // long edge is the diagonal.
  static void DrawDiagonal(int size) {
    const float s = static_cast<float>(size);
    const Vertex v[3] = {{0, 0, 0, 1, 0xFFFFFFFF}, {s, 0, 0, 1, 0xFFFFFFFF}, {0, s, 0, 1, 0xFFFFFFFF}};
    Device_DrawPrimitiveUP(DEVPT_TRIANGLELIST, 1, v, sizeof(Vertex), DEVFVF_XYZRHW | DEVFVF_DIFFUSE);
  }

  // Pixels whose red is neither 0 nor 255.
  static int Intermediate(const std::vector<uint32_t>& pixels) {
    int n = 0;
    for (const uint32_t p : pixels) {
      const uint32_t red = (p >> 16) & 0xFF;
      n += red != 0 && red != 255;
    }
    return n;
  }

  static std::vector<uint32_t> ReadBack(int size) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    if (!Device_ReadBackBuffer(0, 0, size, size, pixels.data(), static_cast<size_t>(size) * 4)) pixels.clear();
    return pixels;
  }

  static std::vector<uint32_t> ReadTexture(DeviceTexture t, int size) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    if (!Device_ReadTexture(t, 0, 0, size, size, pixels.data(), static_cast<size_t>(size) * 4)) pixels.clear();
    return pixels;
  }
};

TEST_F(MultisampleDevice, LevelsAreThoseGivenExactlyAndOthersAreRefused) {
  const uint32_t levels = Device_MultisampleLevels();
  EXPECT_TRUE(Device_Ready()) << "the levels are the renderer's: asking makes the context";
  ASSERT_NE(levels, 0u) << "every renderer of GL 3.3 gives at least 4 samples";
  EXPECT_EQ(levels & ~(2u | 4u | 8u | 16u), 0u);
  ASSERT_TRUE(Reset(LowestLevel()));
  EXPECT_EQ(Device_Samples(), LowestLevel());
  for (const int level : {1, 3, 2, 8, 16, 32}) {
    if (levels & static_cast<uint32_t>(level) && (level & (level - 1)) == 0) continue;
    ASSERT_TRUE(Reset(level)) << level;
    EXPECT_EQ(Device_Samples(), 0) << level;
  }
}

TEST_F(MultisampleDevice, TheBackBufferShowsEdgesWithIntermediateColoursOnlyWhenMultisampled) {
  const int level = LowestLevel();
  ASSERT_NE(level, 0);
  for (const int samples : {0, level}) {
    ASSERT_TRUE(Reset(samples));
    Device_Clear(DEVCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawDiagonal(kSize);
    const std::vector<uint32_t> pixels = ReadBack(kSize);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize)) << samples;
    if (samples == 0) {
      EXPECT_EQ(Intermediate(pixels), 0);
    } else {
      // Every pixel the diagonal crosses, or nearly.
      EXPECT_GE(Intermediate(pixels), kSize - 2);
    }
    // Well inside and well outside the triangle the colours are whole.
    EXPECT_EQ(pixels[2 * kSize + 2], 0xFFFFFFFFu) << samples;
    EXPECT_EQ(pixels[(kSize - 3) * kSize + kSize - 3], 0xFF000000u) << samples;
  }
}

// Drawn into, a multisampled target resolves before it is read, copied or
// sampled; what is written into its pixels stays under later drawing.
TEST_F(MultisampleDevice, TargetsResolveForReadsCopiesAndSamplingAndKeepWrittenPixels) {
  constexpr int kTarget = 16;
  const int level = LowestLevel();
  ASSERT_NE(level, 0);
  ASSERT_TRUE(Reset(level));
  const DeviceTexture target = Device_CreateTexture(kTarget, kTarget, true);
  const DeviceTexture copy = Device_CreateTexture(kTarget, kTarget, false);
  ASSERT_NE(target, 0u);
  ASSERT_TRUE(Device_SetRenderTarget(0, target));
  Device_Clear(DEVCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  DrawDiagonal(kTarget);
  ASSERT_TRUE(Device_SetRenderTarget(0, 0));
  const std::vector<uint32_t> drawn = ReadTexture(target, kTarget);
  ASSERT_EQ(drawn.size(), static_cast<size_t>(kTarget * kTarget));
  EXPECT_GE(Intermediate(drawn), kTarget - 2);

  // Copied, the resolved pixels.
  ASSERT_TRUE(Device_SetRenderTarget(0, target));
  Device_Clear(DEVCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  DrawDiagonal(kTarget);
  ASSERT_TRUE(Device_CopyRect(target, 0, 0, copy, 0, 0, kTarget, kTarget));
  EXPECT_EQ(ReadTexture(copy, kTarget), drawn);
  ASSERT_TRUE(Device_SetRenderTarget(0, 0));

  // Written pixels, then drawing elsewhere in the target: both show.
  const uint32_t green[4] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
  ASSERT_TRUE(Device_WriteTexture(target, kTarget - 2, kTarget - 2, 2, 2, green, 8));
  ASSERT_TRUE(Device_SetRenderTarget(0, target));
  Device_SetViewport(0, 0, 2, 2, 0.0f, 1.0f);
  Device_Clear(DEVCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  ASSERT_TRUE(Device_SetRenderTarget(0, 0));
  const std::vector<uint32_t> after = ReadTexture(target, kTarget);
  ASSERT_EQ(after.size(), static_cast<size_t>(kTarget * kTarget));
  for (int y = 0; y < kTarget; ++y) {
    for (int x = 0; x < kTarget; ++x) {
      const bool cleared = x < 2 && y < 2, written = x >= kTarget - 2 && y >= kTarget - 2;
      const uint32_t expected = cleared ? 0xFFFF0000u : written ? 0xFF00FF00u : drawn[y * kTarget + x];
      ASSERT_EQ(after[y * kTarget + x], expected) << x << "," << y;
    }
  }

  // Sampled by a draw onto the back buffer, what was drawn into it last.
  ASSERT_TRUE(Device_SetRenderTarget(0, target));
  Device_Clear(DEVCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  ASSERT_TRUE(Device_SetRenderTarget(0, 0));
  Device_Clear(DEVCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
  Device_SetTexture(0, target);
  // Pixel centres on texel centres, as Direct3D places them.
  const float a = -0.5f, b = kTarget - 0.5f;
  const TexturedVertex quad[4] = {{a, a, 0, 1, 0xFFFFFFFF, 0, 0}, {b, a, 0, 1, 0xFFFFFFFF, 1, 0},
                                  {a, b, 0, 1, 0xFFFFFFFF, 0, 1}, {b, b, 0, 1, 0xFFFFFFFF, 1, 1}};
  Device_DrawPrimitiveUP(DEVPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedVertex),
                         DEVFVF_XYZRHW | DEVFVF_DIFFUSE | DEVFVF_TEX1);
  Device_SetTexture(0, 0);
  const std::vector<uint32_t> shown = ReadBack(kSize);
  ASSERT_EQ(shown.size(), static_cast<size_t>(kSize * kSize));
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      ASSERT_EQ(shown[y * kSize + x], x < kTarget && y < kTarget ? 0xFF00FF00u : 0xFF0000FFu) << x << "," << y;
    }
  }
}

}  // namespace
