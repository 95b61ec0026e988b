// Triangles of the device's own pair at the edges of the viewport: a quad
// reaching past the target fills it whole, one that ends on the target's
// edge covers the pixels the top-left rule gives it, a viewport smaller than
// the target keeps every pixel inside it, and a target of odd size is drawn
// alike. The world and view transforms move and scale them when they are
// set and leave them where they were when they are the identity again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gl_device.h"

namespace {

struct ViewportEdgesVertex {
  float x, y, z;
  uint32_t argb;
};

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGreen = 0xFF00FF00;

class ViewportEdgesDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    Device_Release();
    DeviceCreateParams p;
    p.width = p.height = 16;
    ASSERT_TRUE(Device_Create(p));
    Device_SetRenderState(DEVRS_ZENABLE, 0);
    Device_SetRenderState(DEVRS_CULLMODE, DEVCULL_NONE);
    Device_SetRenderState(DEVRS_LIGHTING, 0);
  }
  void TearDown() override { Device_Release(); }
};

struct EdgeCase {
  const char* name;
  int size;                  // of the square target
  int vx, vy, vw, vh;        // the viewport
  float left, top, right, bottom;  // the quad, in clip coordinates (y up)
  int px0, py0, px1, py1;    // the pixels it covers, ends excluded
};

TEST_F(ViewportEdgesDevice, QuadsCoverThePixelsOfTheirRectangleInsideTheViewportOnly) {
  const EdgeCase cases[] = {
      {"past the whole target", 16, 0, 0, 16, 16, -2.0f, 2.0f, 2.0f, -2.0f, 0, 0, 16, 16},
      {"on the target's edges", 16, 0, 0, 16, 16, -1.0f, 1.0f, 1.0f, -1.0f, 0, 0, 16, 16},
      {"upper-left quarter", 16, 0, 0, 16, 16, -1.0f, 1.0f, 0.0f, 0.0f, 0, 0, 8, 8},
      {"lower-right quarter", 16, 0, 0, 16, 16, 0.0f, 0.0f, 1.0f, -1.0f, 8, 8, 16, 16},
      {"past a smaller viewport", 16, 4, 2, 8, 10, -2.0f, 2.0f, 2.0f, -2.0f, 4, 2, 12, 12},
      {"upper-left of a smaller viewport", 16, 4, 2, 8, 10, -1.0f, 1.0f, 0.0f, 0.0f, 4, 2, 8, 7},
      {"past an odd target", 15, 0, 0, 15, 15, -2.0f, 2.0f, 2.0f, -2.0f, 0, 0, 15, 15},
      {"upper-left of an odd target", 15, 0, 0, 15, 15, -1.0f, 1.0f, 0.0f, 0.0f, 0, 0, 8, 8},
  };
  for (const EdgeCase& c : cases) {
    const DeviceTexture target = Device_CreateTexture(c.size, c.size, true);
    ASSERT_NE(target, 0u) << c.name;
    ASSERT_TRUE(Device_SetRenderTarget(0, target)) << c.name;
    Device_SetViewport(0, 0, c.size, c.size, 0.0f, 1.0f);
    Device_Clear(DEVCLEAR_TARGET, kBlack, 1.0f, 0);
    Device_SetViewport(c.vx, c.vy, c.vw, c.vh, 0.0f, 1.0f);
    const ViewportEdgesVertex v[4] = {{c.left, c.top, 0.5f, kGreen},
                                      {c.right, c.top, 0.5f, kGreen},
                                      {c.left, c.bottom, 0.5f, kGreen},
                                      {c.right, c.bottom, 0.5f, kGreen}};
    Device_DrawPrimitiveUP(DEVPT_TRIANGLESTRIP, 2, v, sizeof(ViewportEdgesVertex), DEVFVF_XYZ | DEVFVF_DIFFUSE);
    std::vector<uint32_t> pixels(static_cast<size_t>(c.size * c.size));
    ASSERT_TRUE(Device_ReadTexture(target, 0, 0, c.size, c.size, pixels.data(), static_cast<size_t>(c.size) * 4))
        << c.name;
    std::string wrong;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const bool inside = x >= c.px0 && x < c.px1 && y >= c.py0 && y < c.py1;
        const uint32_t got = pixels[static_cast<size_t>(y * c.size + x)];
        if (got != (inside ? kGreen : kBlack) && wrong.size() < 200) {
          wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
      }
    }
    EXPECT_EQ(wrong, "") << c.name;
    ASSERT_TRUE(Device_SetRenderTarget(0, 0)) << c.name;
    Device_ReleaseTexture(target);
  }
}

// The pixels of the target that are green, as a row-major string of 0 and 1.
std::string GreenPixels(DeviceTexture target, int size) {
  std::vector<uint32_t> pixels(static_cast<size_t>(size * size));
  if (!Device_ReadTexture(target, 0, 0, size, size, pixels.data(), static_cast<size_t>(size) * 4)) return "";
  std::string out;
  for (const uint32_t p : pixels) out += p == kGreen ? '1' : '0';
  return out;
}

TEST_F(ViewportEdgesDevice, WorldAndViewTransformsMoveQuadsAndTheIdentityPutsThemBack) {
  constexpr int kSize = 4;
  const DeviceTexture target = Device_CreateTexture(kSize, kSize, true);
  ASSERT_TRUE(Device_SetRenderTarget(0, target));
  Device_SetViewport(0, 0, kSize, kSize, 0.0f, 1.0f);
  // The upper-left quarter of the target.
  const ViewportEdgesVertex v[4] = {
      {-1.0f, 1.0f, 0.5f, kGreen}, {0.0f, 1.0f, 0.5f, kGreen}, {-1.0f, 0.0f, 0.5f, kGreen}, {0.0f, 0.0f, 0.5f, kGreen}};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Row vectors: the translation is the last row; half the target right.
  const float right[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
  // Half the target down (y up in clip coordinates), and twice as large.
  const float down[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
  const float twice[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 1, -1, 0, 1};
  const struct {
    const float* world;
    const float* view;
    const char* green;
  } steps[] = {{identity, identity, "1100110000000000"}, {right, identity, "0011001100000000"},
               {identity, down, "0000000011001100"},     {right, down, "0000000000110011"},
               {identity, twice, "1111111111111111"},    {identity, identity, "1100110000000000"}};
  for (const auto& step : steps) {
    Device_SetTransform(DEVTS_WORLD, step.world);
    Device_SetTransform(DEVTS_VIEW, step.view);
    Device_Clear(DEVCLEAR_TARGET, kBlack, 1.0f, 0);
    Device_DrawPrimitiveUP(DEVPT_TRIANGLESTRIP, 2, v, sizeof(ViewportEdgesVertex), DEVFVF_XYZ | DEVFVF_DIFFUSE);
    EXPECT_EQ(GreenPixels(target, kSize), step.green);
  }
  Device_SetTransform(DEVTS_WORLD, identity);
  Device_SetTransform(DEVTS_VIEW, identity);
  ASSERT_TRUE(Device_SetRenderTarget(0, 0));
  Device_ReleaseTexture(target);
}

}  // namespace
