// The copies between buffers and surfaces: their registration among the
// buffer functions, the order of their checks with the buffer functions'
// messages, and a surface's pixels through a buffer and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/function_table.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_startup.h"
#include "gfx/gfx_startup.h"
#include "gfx/surface.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "unit/gfx/gfx_fixture.h"
#include "vm/function_lookup.h"

namespace {

void RegisterBufferSurfaceGroup() {
  Function_FreeTable();
  InitBufferFunctions();
  InitBufferSurfaceFunctions();
}

class BufferSurfaceGroup : public ::testing::Test {
 protected:
  void SetUp() override { RegisterBufferSurfaceGroup(); }
  void TearDown() override {
    Function_FreeTable();
    Buffer_FreeAll();
  }
};

TEST_F(BufferSurfaceGroup, RegistersEachNameOnceAfterTheBufferFunctions) {
  std::set<std::string> names;
  for (int i = 0; i < Function_Count(); ++i) names.insert(Function_Table()[i].name);
  EXPECT_EQ(names.size(), static_cast<size_t>(Function_Count()));
  int address = -1;
  ASSERT_TRUE(Function_Find("buffer_get_address", &address));
  const char* const copies[] = {"buffer_get_surface", "buffer_set_surface"};
  for (int i = 0; i < 2; ++i) {
    int id = -1;
    ASSERT_TRUE(Function_Find(copies[i], &id)) << copies[i];
    EXPECT_EQ(id, address + 1 + i) << copies[i];
    EXPECT_EQ(Function_Table()[id].argumentCount, 5) << copies[i];
  }
}

TEST_F(BufferSurfaceGroup, ChecksComeInOrder) {
  ErrorCapture capture;
  CallReal("buffer_create", {8, kBufferFixed, 1});
  const struct {
    const char* name;
    std::vector<TestValue> args;
    const char* message;
  } cases[] = {
      {"buffer_get_surface", {0, 0, 0, 0}, "Error in buffer_get_surface(): Illegal argument count"},
      {"buffer_get_surface", {0, 0, 0, 0, "x"}, "Error in buffer_get_surface(): Illegal argument type"},
      {"buffer_get_surface", {4, 0, 0, 0, 0}, "Error in buffer_get_surface(): Illegal Buffer Index"},
      {"buffer_get_surface", {0, 0, 0, 0, 0}, "Error in buffer_get_surface(): surface does not exist"},
      {"buffer_set_surface", {0, 3, 0, 0, 0}, "Error in buffer_set_surface(): surface does not exist"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallReal(c.name, c.args), -1) << c.name;
    const std::string text = capture.Take();
    EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
  }
}

class BufferSurfaceCopies : public GfxTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartDevice());
    RegisterBufferSurfaceGroup();
  }
  void TearDown() override {
    Function_FreeTable();
    Buffer_FreeAll();
    GfxTest::TearDown();
  }
};

// A 3 x 2 surface set from a buffer's bytes at an offset and read back into
// another with a gap between the rows: the pixels land row by row, the gaps
// stay as they were, and the used size reaches the last row's end.
TEST_F(BufferSurfaceCopies, PixelsGoThroughABufferAndBack) {
  const int surface = Surface_Create(3, 2, -1);
  ASSERT_TRUE(Surface_Exists(surface));
  const int source = static_cast<int>(CallReal("buffer_create", {64, kBufferFixed, 1}));
  const int dest = static_cast<int>(CallReal("buffer_create", {64, kBufferFixed, 1}));
  IBuffer* in = Buffer_Get(source);
  IBuffer* out = Buffer_Get(dest);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  std::vector<uint8_t> pixels;
  for (int p = 0; p < 6; ++p) {
    const uint8_t pixel[4] = {static_cast<uint8_t>(10 * p), static_cast<uint8_t>(100 + p),
                              static_cast<uint8_t>(200 + p), 255};
    pixels.insert(pixels.end(), pixel, pixel + 4);
  }
  std::copy(pixels.begin(), pixels.end(), in->data + 4);
  std::fill(out->data, out->data + out->size, 0xEE);
  out->usedSize = 0;  // as a buffer that nothing was written to yet
  CallReal("buffer_set_surface", {source, surface, 0, 4, 0});
  CallReal("buffer_get_surface", {dest, surface, 0, 2, 5});
  const int rowBytes = 12, step = rowBytes + 5;
  for (int row = 0; row < 2; ++row) {
    const std::vector<uint8_t> got(out->data + 2 + row * step, out->data + 2 + row * step + rowBytes);
    const std::vector<uint8_t> want(pixels.begin() + row * rowBytes, pixels.begin() + (row + 1) * rowBytes);
    EXPECT_EQ(got, want) << "row " << row;
  }
  for (int gap = 0; gap < 5; ++gap) EXPECT_EQ(out->data[2 + rowBytes + gap], 0xEE) << gap;
  EXPECT_EQ(out->GetUsedSize(), 2 + step + rowBytes);
  // Rows that would run past the buffer's end leave it as it was.
  std::fill(out->data, out->data + out->size, 0);
  CallReal("buffer_get_surface", {dest, surface, 0, 41, 0});
  EXPECT_EQ(std::vector<uint8_t>(out->data, out->data + out->size), std::vector<uint8_t>(64, 0));
}

}  // namespace
