// The cache sends a state to the device only when it changed, in ascending
// order, render states before samplers, with the values mapped.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "platform/gl_device.h"

namespace {

// SetUp leaves the cache and the device in step: the flush sends what RenderState_Init marked, and
// the counters are cleared after it. The order matters, because clearing first would leave those
// first sends in every count below.
class RenderStates : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderState_Init();
    RenderState_Flush();
    Device_ResetStats();
  }
  uint64_t Sent() { return Device_GetStats().renderStates; }
};

TEST_F(RenderStates, FirstFlushAfterInitSendsEveryMeaningfulState) {
  // SetUp has already flushed these values once. A second init must mark them again, so the count
  // comes to the full 32 - 3 = 29 although no value differs from what was sent.
  RenderState_Init();
  Device_ResetStats();
  RenderState_Flush();
  EXPECT_EQ(Sent(), 29u);  // 1..32 less the three that mean nothing
  EXPECT_EQ(Device_GetStats().samplerStates, 0u);
}

TEST_F(RenderStates, OnlyChangedStatesAreSent) {
  // Writing the value the cache already holds must not mark the state, so the whole dirty word
  // stays 0.
  RenderState_Set(RS_ALPHA_BLEND, RenderState_Get(RS_ALPHA_BLEND));
  EXPECT_EQ(g_renderStates.dirty, 0u);
  RenderState_Flush();
  EXPECT_EQ(Sent(), 0u);

  // The dirty mark follows the difference from the device's value, not the number of writes: 5 is
  // sent, 2 marks the state, and 5 again clears the mark.
  RenderState_Set(RS_SRC_BLEND, 2);
  RenderState_Set(RS_SRC_BLEND, 5);  // back to what the device has
  EXPECT_EQ(g_renderStates.dirty, 0u);
  RenderState_Flush();
  EXPECT_EQ(Sent(), 0u);

  Graphics_SetBlendMode(1);  // source unchanged, destination changes
  RenderState_Flush();
  EXPECT_EQ(Sent(), 1u);
  // The counter adds up since SetUp, so staying at 1 means the second flush sent nothing.
  RenderState_Flush();
  EXPECT_EQ(Sent(), 1u);
}

TEST_F(RenderStates, SamplerEntriesAreCachedTheSameWay) {
  Graphics_SetRepeat(true);  // already wrapping: entries stay 0
  RenderState_Flush();
  EXPECT_EQ(Device_GetStats().samplerStates, 0u);
  Graphics_SetInterpolation(false);
  // The getter returns the wanted value, so stage 3 already reads 1 before the flush has sent
  // anything.
  EXPECT_EQ(SamplerState_Get(3, SAMPLER_MAG_FILTER), 1u);
  RenderState_Flush();
  EXPECT_EQ(Device_GetStats().samplerStates, 16u);
  EXPECT_FALSE(Graphics_GetInterpolation());
  EXPECT_EQ(SamplerState_Get(9, 0), 0u);
}

TEST_F(RenderStates, ValueMapsClampToDefaults) {
  struct Case {
    uint32_t (*map)(uint32_t);
    uint32_t in, out;
  } cases[] = {
      {RenderState_MapBlend, 0, DEVBLEND_ZERO},     {RenderState_MapBlend, 18, DEVBLEND_ZERO},
      {RenderState_MapBlend, 6, 6},                  {RenderState_MapCompare, 0, DEVCMP_ALWAYS},
      {RenderState_MapCompare, 5, 5},                {RenderState_MapStencilOp, 0, DEVSTENCILOP_KEEP},
      {RenderState_MapStencilOp, 3, 3},              {RenderState_MapCull, 1, DEVCULL_CW},
      {RenderState_MapCull, 2, DEVCULL_CCW},         {RenderState_MapCull, 7, DEVCULL_NONE},
      {RenderState_MapFillMode, 2, DEVFILL_WIREFRAME}, {RenderState_MapFogMode, 9, DEVFOG_LINEAR},
  };
  for (const Case& c : cases) EXPECT_EQ(c.map(c.in), c.out) << c.in;
}

TEST_F(RenderStates, SaveAndRestorePutEveryWantedValueBack) {
  RenderState_Save();
  RenderState_Set(RS_DEPTH_TEST, 1);
  RenderState_Set(RS_COLOUR_WRITE, 0);
  SamplerState_Set(2, SAMPLER_ADDRESS_U, 1);
  // No flush runs between save and restore, so the device still has the old values and restoring
  // them clears the marks as well.
  RenderState_Restore();
  EXPECT_EQ(RenderState_Get(RS_DEPTH_TEST), 0u);
  EXPECT_EQ(RenderState_Get(RS_COLOUR_WRITE), 15u);
  EXPECT_EQ(SamplerState_Get(2, SAMPLER_ADDRESS_U), 0u);
  EXPECT_EQ(g_renderStates.dirty, 0u);
}

TEST_F(RenderStates, StateOperationsSetTheirStates) {
  Graphics_SetColourWriteEnable(true, false, true, false);
  // Red is bit 1, green 2, blue 4 and alpha 8, so red and blue give 1 + 4 = 5, and all four give
  // the 15 seen in the restore test.
  EXPECT_EQ(RenderState_Get(RS_COLOUR_WRITE), 5u);
  Graphics_SetBlendMode(3);
  EXPECT_EQ(RenderState_Get(RS_SRC_BLEND), 1u);
  EXPECT_EQ(RenderState_Get(RS_DEST_BLEND), 4u);
  Graphics_SetAlphaTestRef(200);
  EXPECT_EQ(Graphics_GetAlphaTestRef(), 200u);
  D3D_SetCulling(true);
  EXPECT_EQ(RenderState_Get(RS_CULL_MODE), 2u);
  // Without a device the alpha test switch is ignored.
  Graphics_SetAlphaTest(true);
  EXPECT_FALSE(Graphics_GetAlphaTest());
}

TEST_F(RenderStates, FogStartsAtZeroForAnOrthographicRangeStartingAtOne) {
  // The projection a 2D room sets (a 3D test may have left a perspective one).
  const bool ortho = Graphics_ProjectionIsOrtho;
  const float nearest = Graphics_ProjectionNear, farthest = Graphics_ProjectionFar;
  Graphics_ProjectionIsOrtho = true;
  Graphics_ProjectionNear = 1.0f;
  Graphics_ProjectionFar = 32000.0f;
  D3D_SetFog(true, 0x0000FF, 1, 32000);
  EXPECT_EQ(RenderState_Get(RS_FOG), 1u);
  // The colour arrives with red in the low byte: 0x0000FF becomes 0xFFFF0000, with red and blue
  // exchanged and alpha full.
  EXPECT_EQ(RenderState_Get(RS_FOG_COLOUR), 0xFFFF0000u);
  float start;
  // The cache holds 32-bit words, so a float state is kept as its bit pattern and has to be copied
  // back, not converted.
  const uint32_t bits = RenderState_Get(RS_FOG_START);
  std::memcpy(&start, &bits, sizeof start);
  EXPECT_EQ(start, 0.0f);
  D3D_SetFog(false, 0, 0, 0);
  EXPECT_EQ(RenderState_Get(RS_FOG), 0u);
  // The projection values are globals that outlast the test. A failed EXPECT does not leave the
  // function, so these lines still run.
  Graphics_ProjectionIsOrtho = ortho;
  Graphics_ProjectionNear = nearest;
  Graphics_ProjectionFar = farthest;
}

}  // namespace
