// The texture table with its handles, device textures from pixels and "RAW "
// blocks, textured quads of page entries, surfaces with their target stack,
// and the mapping of window pixels to room positions.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/memory_manager.h"
#include "gfx/display.h"
#include "gfx/builtin_images.h"
#include "gfx/gui.h"
#include "gfx/image_png.h"
#include "gfx/primitives.h"
#include "gfx/read_back.h"
#include "draw/room_draw.h"
#include "gfx/surface.h"
#include "gfx/texture_manager.h"
#include "gfx/texture_table.h"
#include "gfx/textured_quad.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "gfx/view_map.h"
#include "gfx/window.h"
#include "io/input_events.h"
#include "support/error_capture.h"
#include "support/image_files.h"
#include "support/world_fixture.h"
#include "unit/gfx/gfx_fixture.h"
#include "world/run_state.h"

namespace {

class Textures : public GfxTest {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so the tests below can count on a
  // running device.
  void SetUp() override { ASSERT_TRUE(StartDevice()); }
};

// The built-in images' sizes, written beside the table when it is built, are
// those their PNG headers give; outside the table there is none.
TEST(BuiltinImages, SizesAreThoseOfTheirHeaders) {
  // The image table must be filled before an image or a size is asked for.
  TexturesM_SetEmbeddedImages();
  for (int n = 0; n < kBuiltinImageCount; ++n) {
    size_t size = 0;
    const uint8_t* image = TexturesM_EmbeddedImage(n, &size);
    int pngWidth = 0, pngHeight = 0, width = 0, height = 0;
    ASSERT_TRUE(image && PNG_GetSize(image, size, &pngWidth, &pngHeight)) << n;
    ASSERT_TRUE(TexturesM_EmbeddedImageSize(n, &width, &height)) << n;
    EXPECT_EQ(width, pngWidth) << n;
    EXPECT_EQ(height, pngHeight) << n;
  }
  int width = 0, height = 0;
  // The count is the first number past the table and -1 the first before it; both ends are
  // refused.
  EXPECT_FALSE(TexturesM_EmbeddedImageSize(kBuiltinImageCount, &width, &height));
  EXPECT_FALSE(TexturesM_EmbeddedImageSize(-1, &width, &height));
}

TEST_F(Textures, AFreedIdIsHandedOutAgain) {
  const int a = Texture_Create(8, 8, false), b = Texture_Create(8, 8, false), c = Texture_Create(8, 8, false);
  const int count = Texture_Count();
  Texture_Free(b);
  EXPECT_FALSE(Texture_Exists(b));
  // The new texture fills the freed slot, so the count is unchanged and the neighbours a and c
  // keep their ids.
  EXPECT_EQ(Texture_Create(8, 8, false), b);
  EXPECT_EQ(Texture_Count(), count);
  EXPECT_TRUE(Texture_Exists(a) && Texture_Exists(c));
}

TEST_F(Textures, WidthIsTheFractionOfThePowerOfTwoTexture) {
  const int id = Texture_Create(100, 50, false);
  // Each side is rounded up to a power of two on its own: 100 to 128 and 50 to 64, both giving
  // 0.78125.
  EXPECT_FLOAT_EQ(Texture_GetWidth(id), 100.0f / 128.0f);
  EXPECT_FLOAT_EQ(Texture_GetHeight(id), 50.0f / 64.0f);
  Texture_Free(id);
  // An id without a texture gives the factor 1, so code that scales by it leaves its value
  // unchanged.
  EXPECT_FLOAT_EQ(Texture_GetWidth(id), 1.0f);
  EXPECT_FLOAT_EQ(Texture_GetWidth(-1), 1.0f);
}

// Sizes are worked out in 64 bits; outside 1 .. the device's largest side no
// device texture is made, and the id draws nothing.
TEST_F(Textures, SizesOutsideTheDeviceRangeMakeNoTexture) {
  // The flag keeps the size as it is; without it 300 goes up to the next power of two, 512.
  EXPECT_EQ(TexturesM_DeviceSize(300, false), 512);
  EXPECT_EQ(TexturesM_DeviceSize(300, true), 300);
  // 8193 is one more than the largest side of 8192, and 1 << 40 would become 0 if it were cut to
  // 32 bits before the check.
  for (const int64_t bad : {int64_t{0}, int64_t{-5}, int64_t{8193}, int64_t{1} << 40}) {
    EXPECT_EQ(TexturesM_DeviceSize(bad, false), 0) << bad;
  }
  EXPECT_EQ(TexturesM_Create(int64_t{1} << 33, 4, 1, kFormatARGB, false), nullptr);
  // The id is taken even though no device texture could be made, so a caller gets a valid id that
  // has no texture and whose draw returns false.
  const int id = Texture_Create(0, 16, true);
  ASSERT_TRUE(Texture_Exists(id));
  EXPECT_EQ(Texture_GetTexture(id), nullptr);
  EXPECT_FALSE(Texture_DrawSimple(id, 0, 0));
}

// A 300 x 200 upload makes a 512 x 256 texture holding the image at its
// top-left, rows 512 pixels apart; a larger upload is clipped to it.
TEST_F(Textures, UploadsGoRowByRowClippedToTheTexture) {
  std::vector<uint32_t> pixels(300 * 200, 0xFF112233);
  // Index 299 is the last pixel of the first row, marked so that the edge of the image can be told
  // from the empty columns to its right.
  pixels[299] = 0xFFABCDEF;
  TextureImageInfo info;
  TextureM* t = TexturesM_CreateFromPixels(300, 200, pixels.data(), &info);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 512);
  EXPECT_EQ(info.height, 256);
  uint32_t at299, at300, row1;
  // The shadow holds bytes, four to a pixel. Pixel 300 lies right of the image and stays 0, and
  // the second row starts at pixel 512, not 300, because rows are as long as the texture.
  std::memcpy(&at299, &t->shadow[299 * 4], 4);
  std::memcpy(&at300, &t->shadow[300 * 4], 4);
  std::memcpy(&row1, &t->shadow[512 * 4], 4);
  EXPECT_EQ(at299, 0xFFABCDEFu);
  EXPECT_EQ(at300, 0u);
  EXPECT_EQ(row1, 0xFF112233u);
  std::vector<uint32_t> wide(600 * 300, 0xFF445566);
  // 600 x 300 exceeds the 512 x 256 texture both ways. The upload still succeeds, with the surplus
  // columns and rows left out.
  EXPECT_TRUE(TexturesM_Upload(t, 0, 600, 300, wide.data()));
  // This texture was made directly and has no id in the table, so it is freed directly too.
  TexturesM_Free(t);
}

// Builds a block of 16 header bytes, the tag and then width, height and kind with the low byte
// first, followed by the pixels as given. The sizes are not compared with the pixels, which lets
// the refusal test build blocks that contradict their header.
std::vector<uint8_t> Raw(uint32_t w, uint32_t h, uint32_t kind, std::vector<uint8_t> pixels) {
  std::vector<uint8_t> block = {'R', 'A', 'W', ' '};
  for (const uint32_t v : {w, h, kind}) {
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  block.insert(block.end(), pixels.begin(), pixels.end());
  return block;
}

TEST(RawBlocks, PixelsAreConvertedIntoTheTexturesOwnCopy) {
  std::vector<uint8_t> pixels;
  int w, h;
  uint32_t code;
  const std::vector<uint8_t> argb = Raw(1, 1, 0, {10, 20, 30, 40});
  ASSERT_TRUE(TexturesM_DecodeData(argb.data(), argb.size(), &pixels, &w, &h, &code));
  // Kind 0 has four bytes to a pixel; the first and third change places and alpha stays, so 10,
  // 20, 30, 40 become 30, 20, 10, 40.
  EXPECT_EQ(pixels, (std::vector<uint8_t>{30, 20, 10, 40}));
  EXPECT_EQ(code, kFormatARGB);
  // Byte 16 is the first pixel byte behind the header.
  EXPECT_EQ(argb[16], 10);  // the block itself is only read
  const std::vector<uint8_t> word = Raw(1, 1, 1, {0x34, 0x12});
  ASSERT_TRUE(TexturesM_DecodeData(word.data(), word.size(), &pixels, &w, &h, &code));
  // Kind 1 has 16-bit pixels whose four nibbles are put in reverse order: 0x1234 is stored as 34
  // 12 and comes out as 0x4321, stored as 21 43.
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0x21, 0x43}));
  EXPECT_EQ(code, kFormatARGB4444);
}

TEST(RawBlocks, BlocksThatDoNotHoldTheirPixelsAreRefused) {
  std::vector<uint8_t> pixels;
  int w, h;
  uint32_t code;
  // Each block breaks one rule. 2 x 2 pixels of four bytes need 16 and get 15. 0x10000 x 0x10000
  // is 2 to the 32nd, which wraps to 0 in 32 bits and would then seem to fit the 16 bytes given.
  // The header-only block ends after 6 of its 16 bytes.
  const struct {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {
      {"one byte short", Raw(2, 2, 0, std::vector<uint8_t>(15))},
      {"kind 2", Raw(1, 1, 2, std::vector<uint8_t>(4))},
      {"no width", Raw(0, 1, 0, {})},
      {"product past 32 bits", Raw(0x10000, 0x10000, 0, std::vector<uint8_t>(16))},
      {"header only", std::vector<uint8_t>{'R', 'A', 'W', ' ', 1, 0}},
      {"not an image", std::vector<uint8_t>(64, 7)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(TexturesM_DecodeData(c.block.data(), c.block.size(), &pixels, &w, &h, &code)) << c.what;
  }
}

TEST(PngImages, DecodeWhatWasEncoded) {
  // The second pixel is half transparent, so the round trip also shows that colours are not
  // changed by their alpha.
  const std::vector<uint8_t> bgra = {1, 2, 3, 255, 4, 5, 6, 128};
  std::vector<uint8_t> png, back;
  ASSERT_TRUE(PNG_Encode(bgra.data(), 2, 1, &png));
  int w = 0, h = 0;
  ASSERT_TRUE(PNG_GetSize(png.data(), png.size(), &w, &h));
  EXPECT_EQ(w, 2);
  ASSERT_TRUE(PNG_Decode(png.data(), png.size(), &back, &w, &h));
  EXPECT_EQ(back, bgra);
  // Half a file still begins with a sound header, so the decoder has to notice the missing data
  // and return false.
  png.resize(png.size() / 2);
  EXPECT_FALSE(PNG_Decode(png.data(), png.size(), &back, &w, &h));
}

// A DDS file of 8 x 4: DXT1 blocks (red, then blue) or 32-bit pixels.
std::vector<uint8_t> DdsPage(bool blocks) {
  std::vector<uint8_t> f = {'D', 'D', 'S', ' '};
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(124);
  put(0x100F);
  // The DDS header gives the height before the width, so 4 comes before 8.
  put(4);
  put(8);
  for (int i = 0; i < 14; ++i) put(0);
  put(32);
  put(blocks ? 0x4 : 0x41);
  put(blocks ? 0x31545844 : 0);  // "DXT1"
  // The bit count and channel masks describe uncompressed pixels only. For the block form they
  // stay 0, since the four-character code names the format.
  for (const uint32_t v : {32u, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) put(blocks ? 0 : v);
  for (int i = 0; i < 5; ++i) put(i == 0 ? 0x1000 : 0);
  if (blocks) {
    // A DXT1 block covers 4 x 4 pixels in 8 bytes, so two blocks fill 8 x 4. Both end colours of a
    // block are equal, 0xF800 for red or 0x001F for blue, and index bits of 0 pick the first one
    // for every pixel.
    for (const uint32_t end : {0xF800F800u, 0x001F001Fu}) {
      put(end);
      put(0);
    }
  } else {
    for (int i = 0; i < 32; ++i) put(i % 8 < 4 ? 0xFFFF0000u : 0xFF0000FFu);
  }
  return f;
}

// Texture pages of every image kind the game data may carry become textures
// of the image's own size holding its pixels: at once, or in the
// create-on-demand mode when first bound.
TEST_F(Textures, PagesOfEveryImageKindHoldTheirPixels) {
  // The same picture is prepared in the form each file writer takes: packed words, bytes, palette
  // indices, words with red in the low byte, and floats.
  std::vector<uint32_t> rgb(32), argb(32);
  std::vector<uint8_t> samples, indices;
  std::vector<uint32_t> bgrWords;
  std::vector<float> floats;
  for (int i = 0; i < 32; ++i) {
    const bool left = i % 8 < 4;
    rgb[i] = left ? 0xFF0000 : 0x0000FF;
    argb[i] = 0xFF000000u | rgb[i];
    samples.insert(samples.end(), {static_cast<uint8_t>(left ? 255 : 0), 0, static_cast<uint8_t>(left ? 0 : 255)});
    // Index 0 must be red and 1 blue, in step with the order of the palette passed to the 8-bit
    // BMP below.
    indices.push_back(left ? 0 : 1);
    bgrWords.push_back(left ? 0x0000FF : 0xFF0000);
    floats.insert(floats.end(), {left ? 1.0f : 0.0f, 0.0f, left ? 0.0f : 1.0f});
  }
  // Red in the low byte, blue in the third.
  const uint32_t kBgrMasks[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    // Largest difference allowed per channel. JPEG is lossy and gets 8 levels; the other kinds
    // must match exactly.
    int tolerance;
  } cases[] = {
      {"PNG", ImageFile_PngArgb(8, 4, argb), 0},
      {"JPEG", ImageFile_Jpeg(8, 4, 3, samples), 8},
      {"24-bit BMP", ImageFile_Bmp24(8, 4, rgb), 0},
      {"8-bit BMP", ImageFile_Bmp8(8, 4, indices, {0xFF0000, 0x0000FF}), 0},
      {"DXT1 DDS", DdsPage(true), 0},
      {"32-bit DDS", DdsPage(false), 0},
      {"32-bit BMP of bit fields", ImageFile_BmpBitFields(8, 4, 32, bgrWords, kBgrMasks), 0},
      {"PFM", ImageFile_Pfm(8, 4, 3, floats, true), 0},
  };
  for (const bool onDemand : {false, true}) {
    TexturesM_SetCreateOnDemand(onDemand);
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + (onDemand ? " on demand" : "");
      const int id = Texture_CreateFromData(c.file.data(), c.file.size(), 0);
      TextureM* t = Texture_GetTexture(id);
      ASSERT_NE(t, nullptr) << what;
      EXPECT_EQ(TextureM_Width(t), 8) << what;
      EXPECT_EQ(TextureM_Height(t), 4) << what;
      EXPECT_FLOAT_EQ(Texture_GetWidth(id), 1.0f) << what;
      // On demand, the size is known from the start but the device texture is still 0 at this
      // point.
      EXPECT_EQ(t->texture != 0, !onDemand) << what;
      // Binding creates the device texture in the on-demand mode. The slot is cleared again at
      // once, so the texture is not left bound when it is freed below.
      TexturesM_SetTexture(0, t);
      TexturesM_SetTexture(0, nullptr);
      auto* block = static_cast<uint8_t*>(Graphics_ReadTexturePixels(t, 0, 0, 8, 4));
      ASSERT_NE(block, nullptr) << what;
      // Each tuple is a position with the blue and red expected there: (1, 1) lies in the red half
      // and (6, 2) in the blue one.
      for (const auto& [x, y, b, r] : {std::tuple{1, 1, 0, 255}, std::tuple{6, 2, 255, 0}}) {
        const uint8_t* p = block + (y * 8 + x) * 4;
        EXPECT_NEAR(p[0], b, c.tolerance) << what;
        EXPECT_NEAR(p[1], 0, c.tolerance) << what;
        EXPECT_NEAR(p[2], r, c.tolerance) << what;
        EXPECT_EQ(p[3], 255) << what;
      }
      // The pixels come back in a block that the caller owns and must give back to the memory
      // manager.
      MemoryManager_Free(block);
      Texture_Free(id);
    }
  }
  // The mode is a global switch, so it is turned off for the tests that follow.
  TexturesM_SetCreateOnDemand(false);
}

TEST_F(Textures, HandlesNameIdsEntriesOrNothingAndForgedOnesAreIllegal) {
  const int id = Texture_Create(8, 8, false);
  // The last member ties the entry to its texture, which is how an entry handle can be turned into
  // a texture id below.
  TexturePageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(id)};
  const int64_t handle = Texture_EntryHandle(&entry);
  // Asking again for the same entry gives the same handle and does not register it twice.
  EXPECT_EQ(Texture_EntryHandle(&entry), handle);
  int got = -2;
  TexturePageEntry* e = nullptr;
  EXPECT_EQ(Texture_ResolveHandle(id, &got, &e), TextureHandleKind::kId);
  EXPECT_EQ(got, id);
  EXPECT_EQ(Texture_ResolveHandle(handle, &got, &e), TextureHandleKind::kEntry);
  EXPECT_EQ(e, &entry);
  EXPECT_EQ(Texture_HandleToId(handle), id);
  EXPECT_EQ(Texture_ResolveHandle(-1, &got, &e), TextureHandleKind::kNone);
  // Illegal values are ids that were never handed out, negatives other than -1, the neighbour of a
  // real handle, and the number just below the range of entry handles. None of them may be taken
  // for an entry.
  for (const int64_t forged : {int64_t{12345}, int64_t{16384}, handle + 1, int64_t{-7}, kTextureEntryHandleBase - 1}) {
    EXPECT_EQ(Texture_ResolveHandle(forged, &got, &e), TextureHandleKind::kIllegal) << forged;
    EXPECT_EQ(Texture_HandleToId(forged), -1);
  }
  // The entry is a local, so its handle has to stop resolving before the entry goes away;
  // afterwards it is illegal like any forged one.
  Texture_UnregisterEntry(&entry);
  EXPECT_EQ(Texture_ResolveHandle(handle, &got, &e), TextureHandleKind::kIllegal);
}

// An entry whose drawn width is 0 draws one pixel wide and keeps the 1.
TEST_F(Textures, AnEmptyEntryDrawsOnePixelWide) {
  const uint32_t white[16] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                              0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                              0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  const int id = Texture_CreateFromPixels(4, 4, white, sizeof white);
  // The entry draws 2 to the right and 3 down from its position with a drawn width of 0. Drawn at
  // (10, 10), its only column is x = 12 and its first row y = 13.
  TexturePageEntry entry{0, 0, 4, 4, 2, 3, 0, 4, 4, 4, static_cast<int16_t>(id)};
  Graphics_Clear(0xFF000000);
  ASSERT_TRUE(TexturePageEntry_DrawSimple(&entry, 10, 10));
  EXPECT_EQ(entry.cropWidth, 1);
  const Image image = ReadScreen();
  EXPECT_EQ(image.Rgb(12, 13), 0xFFFFFFu);
  // The columns on both sides stay black: a width taken from the 4-pixel source would have lit x =
  // 13.
  EXPECT_EQ(image.Rgb(13, 13), 0u);
  EXPECT_EQ(image.Rgb(11, 13), 0u);
}

class Surfaces : public GfxTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartDevice());
    // The run state is global, so the application surface is set back to its defaults before each
    // test.
    g_runState.applicationSurface = ApplicationSurfaceState{};
  }
};

TEST_F(Surfaces, IdsCountOnAfterAFree) {
  // Ids may already have been used by earlier tests, so the expected ones are counted from the
  // next id and not from 0.
  const int first = Surface_NextId();
  const int a = Surface_Create(16, 16, -1), b = Surface_Create(16, 16, -1);
  EXPECT_EQ(a, first);
  EXPECT_EQ(b, first + 1);
  Surface_Free(a, false);
  EXPECT_FALSE(Surface_Exists(a));
  // Unlike texture ids, a freed surface id is not given out again here: the new surface gets first
  // + 2, so a kept id of the old one does not come to name it.
  EXPECT_EQ(Surface_Create(16, 16, -1), first + 2);
  EXPECT_EQ(Surface_GetWidth(b), 16);
  EXPECT_EQ(Surface_GetWidth(a), -1);
}

TEST_F(Surfaces, ATargetSavesTheViewAndTheResetRestoresIt) {
  const int s = Surface_Create(16, 8, -1);
  // All the numbers differ, so a value restored to the wrong place would show.
  Graphics_SetViewport(1, 2, 30, 40);
  Graphics_SetView(5, 6, 70, 80, 30);
  ASSERT_TRUE(Surface_SetTarget(0, s));
  EXPECT_EQ(Surface_CurrentTarget(0), s);
  int vp[4];
  Graphics_GetViewport(&vp[0], &vp[1], &vp[2], &vp[3]);
  // Setting a target makes the viewport cover the whole surface, here 16 x 8.
  EXPECT_EQ((std::vector<int>{vp[0], vp[1], vp[2], vp[3]}), (std::vector<int>{0, 0, 16, 8}));
  ASSERT_TRUE(Surface_PopTarget());
  float view[5];
  Graphics_GetView(view);
  EXPECT_EQ((std::vector<float>{view[0], view[1], view[2], view[3], view[4]}),
            (std::vector<float>{5, 6, 70, 80, 30}));
  Graphics_GetViewport(&vp[0], &vp[1], &vp[2], &vp[3]);
  EXPECT_EQ((std::vector<int>{vp[0], vp[1], vp[2], vp[3]}), (std::vector<int>{1, 2, 30, 40}));
  EXPECT_EQ(Surface_CurrentTarget(0), -1);
  // With the stack empty there is nothing to restore, and the pop reports false.
  EXPECT_FALSE(Surface_PopTarget());
}

// Eight targets deep the render-target stack is full: the ninth set is
// refused with its message and leaves the state stack as it was.
// Stages 1 to 3 take surfaces without saving anything; the reset of the
// stage-0 target gives every stage back what it had when that target was set.
TEST_F(Surfaces, StagesOneToThreeTakeSurfacesAndTheResetGivesTheirsBack) {
  const int a = Surface_Create(16, 16, -1), b = Surface_Create(16, 16, -1), c = Surface_Create(16, 16, -1),
            d = Surface_Create(16, 16, -1);
  auto deviceTarget = [](int stage) { return Device_GetRenderTarget(stage); };
  // The device knows a target by its texture, so a surface id has to be followed through its
  // texture id to the device texture before the two can be compared.
  auto textureOf = [](int id) { return Texture_GetTexture(Surface_GetTexture(id))->texture; };
  ASSERT_TRUE(Surface_SetTarget(0, a));
  ASSERT_TRUE(Surface_SetTarget(1, b));
  ASSERT_TRUE(Surface_SetTarget(3, d));
  // Three targets are set but only the one for stage 0 was pushed, so a single pop undoes all of
  // them.
  EXPECT_EQ(Surface_StackDepth(), 1);
  EXPECT_EQ(Surface_CurrentTarget(1), b);
  EXPECT_EQ(deviceTarget(1), textureOf(b));
  EXPECT_EQ(deviceTarget(3), textureOf(d));
  // Stages run from 0 to 3, and 999 names no surface. Both calls must fail without disturbing the
  // stages already set.
  EXPECT_FALSE(Surface_SetTarget(4, c));
  EXPECT_FALSE(Surface_SetTarget(2, 999));
  // A nested target saves stages 1 to 3 as they are and starts from them.
  ASSERT_TRUE(Surface_SetTarget(0, c));
  // Stage 1 changes from b to d inside the nested target; after the pop it must be b again, while
  // stage 3 has kept d throughout.
  ASSERT_TRUE(Surface_SetTarget(1, d));
  EXPECT_EQ(deviceTarget(1), textureOf(d));
  ASSERT_TRUE(Surface_PopTarget());
  EXPECT_EQ(Surface_CurrentTarget(0), a);
  EXPECT_EQ(Surface_CurrentTarget(1), b);
  EXPECT_EQ(deviceTarget(0), textureOf(a));
  EXPECT_EQ(deviceTarget(1), textureOf(b));
  EXPECT_EQ(deviceTarget(3), textureOf(d));
  ASSERT_TRUE(Surface_PopTarget());
  // Three records must agree that nothing is set: the surface code, the device and the texture
  // manager.
  for (int stage = 0; stage < 4; ++stage) {
    EXPECT_EQ(Surface_CurrentTarget(stage), -1) << stage;
    EXPECT_EQ(deviceTarget(stage), 0u) << stage;
    EXPECT_EQ(TexturesM_GetRenderTarget(stage), nullptr) << stage;
  }
}

TEST_F(Surfaces, TheNinthTargetIsRefusedAndTheStacksStayInStep) {
  const int s = Surface_Create(8, 8, -1);
  ErrorCapture errors;
  // The same surface may be pushed more than once, since each set takes a place on the stack
  // whatever its id.
  for (int i = 0; i < kRenderTargetStackDepth; ++i) ASSERT_TRUE(Surface_SetTarget(0, s)) << i;
  EXPECT_FALSE(Surface_SetTarget(0, s));
  EXPECT_EQ(Surface_StackDepth(), kRenderTargetStackDepth);
  EXPECT_NE(errors.Take().find("surface stack is full"), std::string::npos);
  // Every successful set must still have its pop. If the refused one had pushed onto only one of
  // the two stacks, they would be out of step and one would not end at 0.
  for (int i = 0; i < kRenderTargetStackDepth; ++i) EXPECT_TRUE(Surface_PopTarget()) << i;
  EXPECT_EQ(Surface_StackDepth(), 0);
  EXPECT_EQ(TexturesM_RenderTargetDepth(), 0);
}

TEST_F(Surfaces, FreeingTheTargetPopsItAndAResetRemovesEverySurface) {
  const int outer = Surface_Create(8, 8, -1), inner = Surface_Create(8, 8, -1);
  ASSERT_TRUE(Surface_SetTarget(0, outer));
  ASSERT_TRUE(Surface_SetTarget(0, inner));
  // Freeing the surface that is the current target pops it first, so drawing goes back to the
  // outer surface.
  Surface_Free(inner, false);
  EXPECT_EQ(Surface_CurrentTarget(0), outer);
  EXPECT_TRUE(Surface_PopTarget());
  Surface_ReleaseAll();
  EXPECT_FALSE(Surface_Exists(outer));
  EXPECT_EQ(Surface_GetWidth(outer), -1);
  // Removing every surface does not start the ids again, so the next one is still greater than the
  // last one used.
  EXPECT_GT(Surface_Create(8, 8, -1), inner);
}

// A surface resized to width 0 exists and draws nothing.
TEST_F(Surfaces, AResizeToWidthZeroKeepsASurfaceThatDrawsNothing) {
  const int s = Surface_Create(8, 8, -1);
  // The resize succeeds and the surface keeps its id, but it cannot become a target.
  EXPECT_TRUE(Surface_Resize(s, 0, 10));
  EXPECT_TRUE(Surface_Exists(s));
  EXPECT_EQ(Surface_GetWidth(s), 0);
  EXPECT_FALSE(Surface_SetTarget(0, s));
}

// The pixels of a surface as 0xAARRGGBB words, row by row.
std::vector<uint32_t> SurfacePixels(int surface) {
  TextureM* t = Texture_GetTexture(Surface_GetTexture(surface));
  const int w = Surface_GetWidth(surface), h = Surface_GetHeight(surface);
  auto* block = static_cast<uint8_t*>(Graphics_ReadTexturePixels(t, 0, 0, w, h));
  std::vector<uint32_t> out;
  if (!block) return out;
  for (int i = 0; i < w * h; ++i) {
    const uint8_t* p = block + i * 4;
    out.push_back(static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                  static_cast<uint32_t>(p[1]) << 8 | p[2]);
  }
  MemoryManager_Free(block);
  return out;
}

// Clears a surface through the target stack and pops it again, so no target is left set. It
// returns void because the fatal assertions need that.
void FillSurface(int surface, uint32_t colour) {
  ASSERT_TRUE(Surface_SetTarget(0, surface));
  Graphics_Clear(colour);
  ASSERT_TRUE(Surface_PopTarget());
}

// Rectangles far off either surface, whose edges lie past the largest int,
// copy nothing; one that runs past an edge copies the part inside.
TEST_F(Surfaces, ACopiedPartFarOffEitherSurfaceClipsToNothing) {
  const int from = Surface_Create(8, 8, -1), to = Surface_Create(8, 8, -1);
  FillSurface(from, 0xFFFFFFFF);
  FillSurface(to, 0xFF000000);
  TextureM* source = Texture_GetTexture(Surface_GetTexture(from));
  TextureM* dest = Texture_GetTexture(Surface_GetTexture(to));
  const std::vector<uint32_t> black(64, 0xFF000000);
  ASSERT_EQ(SurfacePixels(to), black);
  // Adding a width of 10 to this goes past the largest int, so an edge worked out in 32 bits would
  // overflow.
  constexpr int kFar = INT_MAX - 5;
  // In the sixth case the target span ends at -kFar + INT_MAX = 5 and so does reach the surface,
  // but the matching source columns lie far outside. In the last two, INT_MIN + INT_MAX is -1,
  // which ends just left of the surface.
  const struct {
    int dx, dy, sx, sy, w, h;
  } far[] = {
      {kFar, 0, 0, 0, 10, 1},       {0, kFar, 0, 0, 1, 10},    {0, 0, kFar, 0, 10, 1},
      {0, 0, 0, kFar, 1, 10},       {kFar, kFar, 0, 0, 10, 10}, {-kFar, 0, kFar, 0, INT_MAX, 1},
      {0, 0, INT_MIN, 0, INT_MAX, 1}, {INT_MIN, 0, 0, 0, INT_MAX, 8},
  };
  for (const auto& c : far) {
    Graphics_CopyTextureRect(dest, c.dx, c.dy, source, c.sx, c.sy, c.w, c.h);
    EXPECT_EQ(SurfacePixels(to), black) << c.dx << " " << c.dy << " " << c.sx << " " << c.sy << " " << c.w;
  }
  // From (6, 7) an 8 x 8 target has room for two columns and one row, so just pixels 62 and 63
  // turn white.
  Graphics_CopyTextureRect(dest, 6, 7, source, 0, 0, INT_MAX, INT_MAX);
  std::vector<uint32_t> corner = black;
  corner[7 * 8 + 6] = corner[7 * 8 + 7] = 0xFFFFFFFF;
  EXPECT_EQ(SurfacePixels(to), corner);
}

// Fixture for mapping window pixels to the room. The mapping depends on the main window, the
// display settings and the view map, all of them global, so the first two are saved whole and put
// back, and the map is reset before and after each test.
class MouseMapping : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    ViewMap_Reset();
    g_runState.applicationSurface = ApplicationSurfaceState{};
    g_runState.applicationSurface.inUse = false;
    saved_ = g_mainWindow;
    saved_display_ = g_display;
    g_display.keepAspect = false;
  }
  void TearDown() override {
    g_mainWindow = saved_;
    g_display = saved_display_;
    ViewMap_Reset();
    WorldFixture::TearDown();
  }
  // A visible view drawn through its port, without following; the view scale
  // comes from the ports (View_UpdateAll).
  void View(int n, float x, float y, float w, float h, int px, int py, int pw, int ph, float angle) {
    room.viewsEnabled = 1;
    RoomView& v = room.views[n];
    v.visible = 1;
    v.surfaceId = -1;
    v.object = -1;
    v.xview = x;
    v.yview = y;
    v.wview = w;
    v.hview = h;
    v.xport = px;
    v.yport = py;
    v.wport = pw;
    v.hport = ph;
    v.angle = angle;
  }
  MainWindow saved_;
  DisplayDevice saved_display_;
};

TEST_F(MouseMapping, WithoutViewsTheWindowScalesToTheRoom) {
  room.width = 640;
  room.height = 480;
  g_mainWindow.clientWidth = 1280;
  g_mainWindow.clientHeight = 960;
  int x = -1, y = -1;
  // The client area is twice the room in each direction, so (640, 480) is halved to (320, 240).
  Mouse_WindowToRoom(640, 480, &x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  // A client area of no size keeps the factors at 1.
  g_mainWindow.clientWidth = g_mainWindow.clientHeight = 0;
  Mouse_WindowToRoom(33, 44, &x, &y);
  EXPECT_EQ(x, 33);
  EXPECT_EQ(y, 44);
}

TEST_F(MouseMapping, OverlappingViewsAnswerThroughTheHigherOne) {
  g_mainWindow.clientWidth = g_mainWindow.clientHeight = 100;
  // Client area and application surface have the same size, so window pixels equal port pixels and
  // only the views move the result.
  g_runState.applicationSurface.width = g_runState.applicationSurface.height = 100;
  View(0, 0, 0, 100, 100, 0, 0, 100, 100, 0);
  View(1, 500, 500, 50, 50, 0, 0, 50, 50, 0);
  View_UpdateAll();
  int x = -1, y = -1;
  // (10, 10) lies in both ports. View 1 answers and adds its corner at 500, giving 510.
  Mouse_WindowToRoom(10, 10, &x, &y);
  EXPECT_EQ(x, 510);
  EXPECT_EQ(y, 510);
  // (70, 70) is outside the 50 x 50 port of view 1, so view 0 answers and leaves the position as
  // it is.
  Mouse_WindowToRoom(70, 70, &x, &y);
  EXPECT_EQ(x, 70);
  EXPECT_EQ(y, 70);
}

TEST_F(MouseMapping, ARotatedViewMapsThePortEdgeToTheViewEdgeAndBack) {
  g_mainWindow.clientWidth = g_mainWindow.clientHeight = 100;
  g_runState.applicationSurface.width = g_runState.applicationSurface.height = 100;
  View(0, 0, 0, 100, 100, 0, 0, 100, 100, 90);
  View_UpdateAll();
  int x = -1, y = -1;
  // The middle of the right edge is (50, 0) from the centre. Turned by 90 degrees it is (0, 50),
  // which is the middle of the bottom edge, (50, 100).
  ViewMap_WindowToRoom(0, 100, 50, &x, &y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 100);
  int wx = -1, wy = -1;
  // The way back has to undo the rotation in the opposite direction, ending at the window position
  // the test began with.
  ViewMap_RoomToWindow(0, 50, 100, &wx, &wy);
  EXPECT_EQ(wx, 100);
  EXPECT_EQ(wy, 50);
}

TEST_F(MouseMapping, APortOrClientOfNoSizeMapsNothing) {
  g_mainWindow.clientWidth = g_mainWindow.clientHeight = 100;
  // Width 0 in the first rectangle leaves nothing to divide by. The call must return without
  // writing, so x and y keep the 7 and 8 they started with.
  ViewMap_Set(0, 0, 0, 0, 100, 0, 0, 100, 100, 0, -1);
  int x = 7, y = 8;
  ViewMap_WindowToRoom(0, 50, 50, &x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  // The map is made sound again first, so the second check depends on the client width of 0 alone.
  ViewMap_Set(0, 0, 0, 100, 100, 0, 0, 100, 100, 0, -1);
  g_mainWindow.clientWidth = 0;
  ViewMap_WindowToRoom(0, 50, 50, &x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
}

}  // namespace
