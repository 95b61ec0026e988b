// Vertex buffers on the graphics device: a submitted triangle and a frozen
// one land on the same pixels, colours come from the colour element, textures
// from the texture table, and a device that refuses a frozen buffer leaves
// the builder drawable from memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/function_table.h"
#include "ds/buffer_table.h"
#include "gfx/gfx_startup.h"
#include "gfx/primitives.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_builder.h"
#include "gfx/vertex_format.h"
#include "platform/gl_device.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "unit/gfx/gfx_fixture.h"

namespace {

constexpr int kTriangleList = 4;

class VertexDraw : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    ASSERT_TRUE(StartDevice());
    Function_FreeTable();
    InitVertexBufferFunctions();
    InitVertexFormatFunctions();
    Graphics_Clear(0xFF000000);
  }
  void TearDown() override {
    VertexBuilder_ReleaseFrozenAll();
    VertexBuilder_FreeAll();
    VertexFormat_Reset();
    Buffer_FreeAll();
    Function_FreeTable();
    GfxTest::TearDown();
  }

  static double Call(const char* name, const std::vector<TestValue>& args = {}) {
    return CallFunction(name, args).Real();
  }

  // A triangle with its corners at (10, 10), (50, 10), (10, 50), through a
  // format of position, colour and (with uv) texture coordinate.
  static double Triangle(uint32_t colour, bool uv) {
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_colour");
    if (uv) Call("vertex_format_add_textcoord");
    const double format = Call("vertex_format_end");
    const double vb = Call("vertex_create_buffer");
    Call("vertex_begin", {vb, format});
    const double corners[3][2] = {{10, 10}, {50, 10}, {10, 50}};
    for (const auto& c : corners) {
      Call("vertex_position", {vb, c[0], c[1]});
      Call("vertex_colour", {vb, static_cast<double>(colour), 1});
      if (uv) Call("vertex_texcoord", {vb, 0.5, 0.5});
    }
    Call("vertex_end", {vb});
    return vb;
  }
};

TEST_F(VertexDraw, SubmittedAndFrozenTrianglesDrawTheSamePixels) {
  const double vb = Triangle(0x0000FF, false);
  Call("vertex_submit", {vb, kTriangleList, -1});
  const Image submitted = ReadScreen();
  EXPECT_EQ(submitted.Rgb(15, 15), 0xFF0000u);
  EXPECT_EQ(submitted.Rgb(45, 12), 0xFF0000u);
  EXPECT_EQ(submitted.Rgb(45, 45), 0u);
  EXPECT_EQ(submitted.Rgb(5, 5), 0u);

  Graphics_Clear(0xFF000000);
  ErrorCapture capture;
  Call("vertex_freeze", {vb});
  ASSERT_TRUE(VertexBuilder_Get(static_cast<int64_t>(vb))->frozen);
  EXPECT_EQ(VertexBuilder_Get(static_cast<int64_t>(vb))->data, nullptr);
  const uint64_t draws = Device_GetStats().drawCalls;
  Call("vertex_submit", {vb, kTriangleList, -1});
  const Image frozen = ReadScreen();
  EXPECT_GT(Device_GetStats().drawCalls, draws);
  ASSERT_EQ(frozen.width, submitted.width);
  ASSERT_EQ(frozen.height, submitted.height);
  int lit = 0;
  for (int y = 0; y < frozen.height; ++y) {
    for (int x = 0; x < frozen.width; ++x) {
      ASSERT_EQ(frozen.Rgb(x, y), submitted.Rgb(x, y)) << x << "," << y;
      if (frozen.Rgb(x, y) != 0) ++lit;
    }
  }
  EXPECT_GT(lit, 700);
  // A frozen builder can only be drawn or deleted.
  Call("vertex_begin", {vb, 16777216});
  EXPECT_NE(capture.Take().find("vertex_begin: Illegal vertex buffer specified."), std::string::npos);
  Call("vertex_freeze", {vb});
  EXPECT_NE(capture.Take().find("vertex_freeze: Illegal vertex buffer specified."), std::string::npos);
}

TEST_F(VertexDraw, TexturesComeFromTheTextureTable) {
  std::vector<uint32_t> green(16, 0xFF00FF00);  // bytes blue, green, red, alpha
  const int texture = Texture_CreateFromPixels(4, 4, green.data(), green.size() * 4);
  ASSERT_GE(texture, 0);
  const double vb = Triangle(0xFFFFFF, true);
  Call("vertex_submit", {vb, kTriangleList, texture});
  EXPECT_EQ(ReadScreen().Rgb(15, 15), 0x00FF00u);
  // A number that names no texture draws untextured, never as an address.
  Graphics_Clear(0xFF000000);
  Call("vertex_submit", {vb, kTriangleList, 0x7654321});
  EXPECT_EQ(ReadScreen().Rgb(15, 15), 0xFFFFFFu);
  Texture_Free(texture);
}

// Usage indices count per usage: of two texture coordinates the shader reads
// the first (index 0), here the left half of a green | blue texture.
TEST_F(VertexDraw, TheFirstTextureCoordinateIsTheOneDrawn) {
  std::vector<uint32_t> pixels(16);
  for (int i = 0; i < 16; ++i) pixels[i] = (i % 4) < 2 ? 0xFF00FF00 : 0xFF0000FF;
  const int texture = Texture_CreateFromPixels(4, 4, pixels.data(), pixels.size() * 4);
  ASSERT_GE(texture, 0);
  for (const bool firstIsGreen : {true, false}) {
    Call("vertex_format_begin");
    Call("vertex_format_add_position");
    Call("vertex_format_add_custom", {2, 4});
    Call("vertex_format_add_custom", {2, 4});
    const double format = Call("vertex_format_end");
    const double vb = Call("vertex_create_buffer");
    Call("vertex_begin", {vb, format});
    const double corners[3][2] = {{10, 10}, {50, 10}, {10, 50}};
    for (const auto& c : corners) {
      Call("vertex_position", {vb, c[0], c[1]});
      Call("vertex_texcoord", {vb, firstIsGreen ? 0.25 : 0.75, 0.5});
      Call("vertex_texcoord", {vb, firstIsGreen ? 0.75 : 0.25, 0.5});
    }
    Call("vertex_end", {vb});
    Graphics_Clear(0xFF000000);
    Call("vertex_submit", {vb, kTriangleList, texture});
    EXPECT_EQ(ReadScreen().Rgb(15, 15), firstIsGreen ? 0x00FF00u : 0x0000FFu);
  }
  Texture_Free(texture);
}

TEST_F(VertexDraw, ARefusedDeviceBufferLeavesTheBuilderInMemory) {
  const double vb = Triangle(0x00FF00, false);
  Device_FailVertexBufferCreations(1);
  Call("vertex_freeze", {vb});
  Device_FailVertexBufferCreations(0);
  const VertexBuilder* b = VertexBuilder_Get(static_cast<int64_t>(vb));
  EXPECT_FALSE(b->frozen);
  ASSERT_NE(b->data, nullptr);
  Call("vertex_submit", {vb, kTriangleList, -1});
  EXPECT_EQ(ReadScreen().Rgb(15, 15), 0x00FF00u);
}

TEST_F(VertexDraw, AFormatDeletedAfterSubmitStillDrawsItsBatch) {
  const double vb = Triangle(0x0000FF, false);
  Call("vertex_submit", {vb, kTriangleList, -1});
  // The builder lets go of its format; the batch draws before the layout goes.
  Call("vertex_format_delete", {16777216});
  Call("vertex_delete_buffer", {vb});
  EXPECT_EQ(ReadScreen().Rgb(15, 15), 0xFF0000u);
}

}  // namespace
