// Targets 1 to 3 of the device: a program of the game's own whose pixel
// program writes two colour outputs (HLSL through the run-time's compiler)
// fills a texture at target 1 beside target 0, with or without samples; the
// device's own pair leaves target 1 alone; a clear covers every target; and
// a target taken away is drawn no more.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl_device.h"
#include "platform/shader_compiler.h"

namespace {

struct RenderTargetsDeviceVertex {
  float x, y, z;
  uint32_t argb;
};

const char kVertex[] = R"(struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(VS_IN i) { VS_OUT o; o.pos = float4(i.pos.xyz, 1.0); o.col = i.col; return o; }
)";

// Red to output 0, the vertex colour to output 1.
const char kTwoOutputs[] = R"(struct PS_OUT { float4 first : COLOR0; float4 second : COLOR1; };
PS_OUT main(float4 col : COLOR0) { PS_OUT o; o.first = float4(1, 0, 0, 1); o.second = col; return o; }
)";

class RenderTargetsDevice : public ::testing::Test {
 protected:
  static constexpr int kSize = 16;
  void SetUp() override {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    Device_Release();
    DeviceCreateParams p;
    p.width = p.height = kSize;
    ASSERT_TRUE(Device_Create(p));
    Device_SetRenderState(DEVRS_ZENABLE, 0);
    Device_SetRenderState(DEVRS_CULLMODE, DEVCULL_NONE);
    Device_SetRenderState(DEVRS_LIGHTING, 0);
  }
  void TearDown() override { Device_Release(); }

  static DeviceProgram TwoOutputProgram() {
    HlslStageResult vertex, pixel;
    std::string message;
    EXPECT_TRUE(Hlsl_Compile(HlslStage::Vertex, kVertex, std::strlen(kVertex), &vertex, &message)) << message;
    EXPECT_TRUE(Hlsl_Compile(HlslStage::Pixel, kTwoOutputs, std::strlen(kTwoOutputs), &pixel, &message)) << message;
    // Both outputs survive the translation, each at the location of its index.
    EXPECT_NE(pixel.glsl.find("layout(location = 1) out vec4 qz_o_COLOR1"), std::string::npos) << pixel.glsl;
    DeviceProgramDesc desc;
    desc.vertexGlsl = vertex.glsl;
    desc.pixelGlsl = pixel.glsl;
    desc.inputs = vertex.inputs;
    std::string log;
    const DeviceProgram program = Device_CreateProgram(desc, &log);
    EXPECT_NE(program, 0u) << log;
    return program;
  }

  // A quad beyond the whole target in the colour: every sample of every
  // pixel is covered.
  static void DrawQuad(uint32_t argb) {
    const RenderTargetsDeviceVertex v[4] = {{-2, -2, 0, argb}, {2, -2, 0, argb}, {-2, 2, 0, argb}, {2, 2, 0, argb}};
    Device_DrawPrimitiveUP(DEVPT_TRIANGLESTRIP, 2, v, sizeof(RenderTargetsDeviceVertex), DEVFVF_XYZ | DEVFVF_DIFFUSE);
  }

  // The colour of every pixel when they are all the same, else 0.
  static uint32_t Colour(DeviceTexture t) {
    std::vector<uint32_t> pixels(kSize * kSize);
    if (!Device_ReadTexture(t, 0, 0, kSize, kSize, pixels.data(), kSize * 4)) return 0;
    for (const uint32_t p : pixels) {
      if (p != pixels[0]) return 0;
    }
    return pixels[0];
  }

  static bool Reset(int samples) {
    DeviceResetParams p;
    p.width = p.height = kSize;
    p.samples = samples;
    return Device_Reset(p) && Device_Samples() == samples;
  }
};

TEST_F(RenderTargetsDevice, ATwoOutputProgramFillsBothTargetsWithOrWithoutSamples) {
  EXPECT_GE(Device_GetCaps().simultaneousRenderTargets, 4);
  int level = 0;
  for (const int l : {16, 8, 4, 2}) {
    if (Device_MultisampleLevels() & static_cast<uint32_t>(l)) level = l;
  }
  ASSERT_NE(level, 0);
  for (const int samples : {0, level}) {
    ASSERT_TRUE(Reset(samples)) << samples;
    Device_SetRenderState(DEVRS_ZENABLE, 0);
    Device_SetRenderState(DEVRS_CULLMODE, DEVCULL_NONE);
    Device_SetRenderState(DEVRS_LIGHTING, 0);
    const DeviceProgram program = TwoOutputProgram();
    const DeviceTexture first = Device_CreateTexture(kSize, kSize, true);
    const DeviceTexture second = Device_CreateTexture(kSize, kSize, true);
    ASSERT_TRUE(Device_SetRenderTarget(0, first));
    ASSERT_TRUE(Device_SetRenderTarget(1, second));
    EXPECT_EQ(Device_GetRenderTarget(1), second);
    // A clear covers both targets.
    Device_Clear(DEVCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    EXPECT_EQ(Colour(first), 0xFF000000u) << samples;
    EXPECT_EQ(Colour(second), 0xFF000000u) << samples;
    // The device's own pair writes target 0 only.
    DrawQuad(0xFF00FF00);
    EXPECT_EQ(Colour(first), 0xFF00FF00u) << samples;
    EXPECT_EQ(Colour(second), 0xFF000000u) << samples;
    Device_SetProgram(program);
    DrawQuad(0xFF0000FF);
    Device_SetProgram(0);
    EXPECT_EQ(Colour(first), 0xFFFF0000u) << samples;
    EXPECT_EQ(Colour(second), 0xFF0000FFu) << samples;
    // Taken away, target 1 is drawn no more; a texture that is no target is
    // refused.
    const DeviceTexture plain = Device_CreateTexture(kSize, kSize, false);
    EXPECT_FALSE(Device_SetRenderTarget(1, plain));
    EXPECT_FALSE(Device_SetRenderTarget(4, second));
    ASSERT_TRUE(Device_SetRenderTarget(1, 0));
    Device_SetProgram(program);
    DrawQuad(0xFFFFFFFF);
    Device_SetProgram(0);
    EXPECT_EQ(Colour(second), 0xFF0000FFu) << samples;
    ASSERT_TRUE(Device_SetRenderTarget(0, 0));
    Device_ReleaseProgram(program);
    for (const DeviceTexture t : {first, second, plain}) Device_ReleaseTexture(t);
  }
}

}  // namespace
