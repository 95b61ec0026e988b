// Vector sprites played by the real runner (native games of
// tests/native/vector_games.cpp): the drawn pixels of solid, wrapped,
// colour-transformed, clipped, gradient and fringed art, ".qzs" files added
// at run time, and game data whose vector data cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/golden_image.h"
#include "support/image_files.h"
#include "support/native_run.h"
#include "support/run_process.h"
#include "support/vector_fixture.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using Played = NativePlayed;

Played Play(const std::string& game, const std::string& saveFolder, void (*before)(const RunFolder&) = nullptr) {
  return PlayNative(game, saveFolder, before);
}

void ExpectLines(const Played& p, std::initializer_list<const char*> lines) { ExpectNativeLines(p, lines); }

struct Pixel {
  int x, y;
  uint32_t rgb;
  const char* what;
};

// Solid colours come out a shade darker than their data (255 x 255 >> 8 is
// 254, drawn with alpha 254), and the blend of such an alpha leaves a trace of
// what lies below: each channel may be off by 3.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > 3 || d < -3) return false;
  }
  return true;
}

void ExpectPixels(const Played& p, std::initializer_list<Pixel> pixels) {
  ASSERT_EQ(p.shot.width, 128) << p.out;
  for (const Pixel& px : pixels) {
    const uint32_t got = p.shot.Rgb(px.x, px.y);
    EXPECT_TRUE(Near(got, px.rgb)) << px.what << " at " << px.x << "," << px.y << ": " << std::hex << got
                                   << " for " << px.rgb;
  }
}

TEST(VectorSprites, SolidWrappedTransformedClippedAndGradientArtDraws) {
  const Played p = Play("vector_draw", "Vector Draw");
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  ExpectPixels(p, {
                      // The triangle (0, 0), (40, 0), (0, 40).
                      {8, 8, 0xFF0000, "inside the triangle"},
                      {30, 4, 0xFF0000, "inside near the top edge"},
                      {30, 30, 0x000000, "past the long edge"},
                      {44, 4, 0x000000, "right of the triangle"},
                      // Frame 4 of 3 is frame 1, frame 5 is frame 2.
                      {56, 8, 0x00FF00, "frame 4"},
                      {80, 8, 0x0000FF, "frame 5"},
                      // Multiply 128 without blending.
                      {104, 8, 0x7F0000, "colour multiply 128"},
                      // The clipping layer over 0..16 x 64..104.
                      {8, 68, 0xFF0000, "unclipped top strip, inside the layer"},
                      {24, 68, 0xFF0000, "unclipped top strip, outside the layer"},
                      {8, 76, 0x00FF00, "green inside the layer"},
                      {24, 76, 0x000000, "green outside the layer"},
                      {8, 88, 0x0000FF, "blue inside the layer"},
                      {24, 88, 0x000000, "blue outside the layer"},
                      {8, 100, 0x000000, "the clip shape paints nothing"},
                      // The gradient strips from x = 60 to 100.
                      {82, 68, 0x7F7F7F, "ratio 128"},
                      {61, 78, 0x000000, "the wide gradient's black end"},
                      {99, 78, 0xFFFFFF, "the wide gradient's white end"},
                      {58, 68, 0x000000, "left of the gradient"},
                      // Frame 0 stretched to 32 x 32 at (96, 96).
                      {97, 97, 0xFF0000, "stretched, top left"},
                      {126, 126, 0xFF0000, "stretched, bottom right"},
                      {94, 110, 0x000000, "left of the stretched frame"},
                  });
  // Drawn without blending, these two are exact.
  EXPECT_EQ(p.shot.Rgb(104, 8), 0x7F0000u);
  EXPECT_EQ(p.shot.Rgb(82, 68), 0x7F7F7Fu);
}

TEST(VectorSprites, AntiAliasingAddsAOnePixelFringe) {
  const Played p = Play("vector_fringe", "Vector Fringe");
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  ASSERT_EQ(p.shot.width, 128);
  // Without anti-aliasing the column left of the square stays black.
  ExpectPixels(p, {{16, 16, 0xFFFFFF, "square"}, {8, 16, 0xFFFFFF, "its left column"},
                   {7, 16, 0x000000, "left of it"}, {16, 80, 0xFFFFFF, "square with fringes"},
                   {5, 80, 0x000000, "two columns left of it"}, {24, 80, 0x000000, "right of it: no fringe there"}});
  // With it, the column left of the square is part-covered.
  const uint32_t fringe = p.shot.Rgb(7, 80) & 0xFF;
  EXPECT_GT(fringe, 40u);
  EXPECT_LT(fringe, 215u);
}

void WriteVectorFiles(const RunFolder& run) {
  const std::string folder = run.dataHome() + "/Vector Files";
  std::filesystem::create_directories(folder);
  vector_fixture::Sprite s;
  s.items = {vector_fixture::SolidTriangle(1, 0xFF0000FF, {0, 0}, {40, 0}, {0, 40})};
  s.frames = {vector_fixture::Frame{{vector_fixture::DisplayItem{}}}};
  s.bounds[1] = s.bounds[3] = 800;
  ImageFile_Write(folder + "/TRI.QZS", vector_fixture::Encode(s));
  s.items[0].subshapes[0].fillTriangles[1] = 5;
  ImageFile_Write(folder + "/broken.qzs", vector_fixture::Encode(s));
}

TEST(VectorSprites, SpriteAddReadsAQzsFileAndRefusesABrokenOne) {
  const Played p = Play("vector_files", "Vector Files", WriteVectorFiles);
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  ExpectLines(p, {"added 1", "size 40 40 frames 1", "broken -1", "missing -1"});
  EXPECT_NE(p.out.find("Error: the vector sprite broken.qzs cannot be loaded: a fill triangle names vertex 5 of 3"),
            std::string::npos)
      << p.out;
  // Drawn at (20, 20) with its origin (10, 10): the triangle from (10, 10).
  ExpectPixels(p, {{14, 14, 0xFF0000, "inside"}, {6, 6, 0x000000, "above and left"},
                   {45, 45, 0x000000, "past the long edge"}});
}

TEST(VectorSprites, UnreadableVectorDataStopsTheLoad) {
  const Played p = Play("vector_broken_entry", "Vector Broken Entry");
  EXPECT_EQ(p.result.exitCode, 1) << p.out;
  ExpectLines(p, {"The game data is damaged: the vector data of sprite 3 in SPRT cannot be read"});
  EXPECT_NE(p.out.find("Error: a fill triangle names vertex 3 of 3"), std::string::npos) << p.out;
}

}  // namespace

}  // namespace QZ_UNITY_ID
