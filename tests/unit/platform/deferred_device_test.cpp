// A device made with its context deferred keeps what it is given (textures
// and their pixels, the target, the viewport, the back buffer's size) until
// something needs GL, then draws as if it had had the context all along.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gl_device.h"

namespace {

class DeferredDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    Device_Release();
  }
  void TearDown() override { Device_Release(); }

  static bool Create(int width, int height) {
    DeviceCreateParams p;
    p.width = width;
    p.height = height;
    p.deferContext = true;
    return Device_Create(p);
  }

  // One texture's pixels, BGRA rows without gaps.
  static std::vector<uint32_t> Read(DeviceTexture t, int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xDEADBEEF);
    if (!Device_ReadTexture(t, 0, 0, width, height, pixels.data(), static_cast<size_t>(width) * 4)) pixels.clear();
    return pixels;
  }
};

TEST_F(DeferredDevice, KeepsTexturesTargetAndViewportUntilTheContextIsNeeded) {
  ASSERT_TRUE(Create(32, 32));
  EXPECT_TRUE(Device_Exists());
  EXPECT_FALSE(Device_Ready());

  const DeviceTexture image = Device_CreateTexture(4, 4, false);
  const DeviceTexture target = Device_CreateTexture(8, 8, true);
  ASSERT_NE(image, 0u);
  ASSERT_NE(target, 0u);
  std::vector<uint32_t> pixels(16);
  for (int i = 0; i < 16; ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0F0B03);
  // Two writes, the second over part of the first, both kept in memory.
  const uint32_t grey[4] = {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080};
  ASSERT_TRUE(Device_WriteTexture(image, 0, 0, 4, 4, pixels.data(), 16));
  ASSERT_TRUE(Device_WriteTexture(image, 1, 2, 2, 2, grey, 8));
  pixels[9] = pixels[10] = pixels[13] = pixels[14] = 0xFF808080;
  ASSERT_TRUE(Device_SetRenderTarget(0, target));
  Device_SetViewport(2, 2, 4, 4, 0.0f, 1.0f);
  Device_SetSamplerState(0, DEVSAMP_MAGFILTER, DEVTEXF_LINEAR);
  EXPECT_FALSE(Device_Ready()) << "nothing so far needs the driver";

  // A clear makes the context and covers only the viewport set before it.
  Device_Clear(DEVCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  ASSERT_TRUE(Device_Ready());
  EXPECT_EQ(Device_GetRenderTarget(0), target);
  const std::vector<uint32_t> cleared = Read(target, 8, 8);
  ASSERT_EQ(cleared.size(), 64u);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      EXPECT_EQ(cleared[y * 8 + x] & 0xFFFFFF, inside ? 0xFF0000u : 0u) << x << "," << y;
    }
  }
  // The pixels written before the context are the texture's.
  EXPECT_EQ(Read(image, 4, 4), pixels);
  ASSERT_TRUE(Device_CopyRect(image, 0, 0, target, 4, 4, 4, 4));
  const std::vector<uint32_t> copied = Read(target, 8, 8);
  ASSERT_EQ(copied.size(), 64u);
  EXPECT_EQ(copied[4 * 8 + 4], pixels[0]);
  EXPECT_EQ(copied[7 * 8 + 7], pixels[15]);
  EXPECT_NE(Device_Description()[0], '\0');
  EXPECT_GE(Device_MaxTextureSize(), kDeviceGuaranteedTextureSize);
}

TEST_F(DeferredDevice, ResizesAndReleasesWithoutEverMakingAContext) {
  ASSERT_TRUE(Create(32, 32));
  ASSERT_TRUE(Device_Reset(48, 24, false));
  int w = 0, h = 0;
  Device_GetBackBufferSize(&w, &h);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 24);
  const DeviceTexture t = Device_CreateTexture(kDeviceGuaranteedTextureSize, 2, false);
  EXPECT_NE(t, 0u);
  Device_ReleaseTexture(t);
  EXPECT_TRUE(Device_Present()) << "a deferred device has nothing to show";
  EXPECT_FALSE(Device_Ready());
  Device_Release();
  EXPECT_FALSE(Device_Exists());

  // Made again, the back buffer read back is the new size, cleared.
  ASSERT_TRUE(Create(8, 4));
  std::vector<uint32_t> back(32, 0xDEADBEEF);
  ASSERT_TRUE(Device_ReadBackBuffer(0, 0, 8, 4, back.data(), 32));
  EXPECT_TRUE(Device_Ready());
  for (uint32_t p : back) EXPECT_EQ(p & 0xFFFFFF, 0u);
}

}  // namespace
