// Skeleton sprites played by the real runner (native games of
// tests/native/skeleton_games.cpp): animation by image_index, the skeleton_*
// functions, collisions, instance_copy, skeletons added from files, load
// errors and the drawn pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/golden_image.h"
#include "support/image_files.h"
#include "support/native_run.h"
#include "support/run_process.h"
#include "support/skeleton_fixture.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using Played = NativePlayed;

// The optional hook gets the run folder, so a test can put files in place for the game; without
// one, null is passed on. The save folder must be the name the game saves under, which is also the
// folder a hook writes to below the data home.
Played Play(const std::string& game, const std::string& saveFolder, void (*before)(const RunFolder&) = nullptr) {
  return PlayNative(game, saveFolder, before);
}

void ExpectLines(const Played& p, std::initializer_list<const char*> lines) { ExpectNativeLines(p, lines); }

TEST(SkeletonSprites, ImageIndexPosesTheAnimationAndTheFunctionsAnswer) {
  const Played p = Play("skeleton_state", "Skeleton State");
  // A failed run ends the test here with its error text and output, rather than as a long list of
  // lines not found.
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  // The numbers hang together: 1.5 seconds at 30 frames a second give 45 images, at 60 they give
  // 90. The angle grows by 2 degrees an image, so 15 gives 30 and 44 gives 88; 11 images on from
  // 44 is 55, which wraps by 45 to 10 and gives 20.
  ExpectLines(p, {"image_number 45", "image_number at 60 90", "animation walk", "duration 1.5", "angle at 15 30",
                  // 29 frames on from 15, then 11 more wrapping through the end.
                  "angle at 44 88", "angle at 10 after 44 20", "angle at 10 again 20", "root data 1",
                  "root has parent 0", "torso parent root", "missing bone 0", "set wave 1",
                  "image_index after set 0", "animation wave", "track 1 walk", "track 0 wave",
                  "track 1 cleared []", "skin default", "skin red", "weapon sword", "weapon emptied []",
                  "negative image -1", "not made []", "made 1", "weapon spr_yellow", "lists walk wave default red ",
                  "slot cloak root cape", "slot body torso body", "slot weapon arm sword",
                  "slot hitbox torso hitbox", "skeleton_slot_map: Sprite is not a Skeleton",
                  "Data structure with index does not exist.", "no state -1"});
}

TEST(SkeletonSprites, CollisionsFollowTheBoundingPolygons) {
  const Played p = Play("skeleton_collisions", "Skeleton Collisions");
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  // The pairs matter here: the box corner misses under the precise test but hits by the box, and a
  // shape lying wholly inside counts as a miss while one crossing an outline counts as a hit.
  ExpectLines(p, {"centre 1", "box corner precise 0", "box corner by box 1", "rectangle inside 0",
                  "rectangle across 1", "skeletons crossing 1", "skeleton inside 0", "mask pixel outside 0",
                  "mask pixel inside 1", "without a box 0"});
}

TEST(SkeletonSprites, InstanceCopyKeepsTracksSkinAndAttachments) {
  const Played p = Play("skeleton_copy", "Skeleton Copy");
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  // The weapon line expects an empty name, so a slot that was cleared must stay cleared in the
  // copy instead of going back to its default attachment.
  ExpectLines(p, {"copy tracks wave walk", "copy skin red", "copy body body", "copy weapon []"});
}

// Passed to Play as the hook, with a folder name that has to equal the save folder given there. It
// writes one good skeleton and one whose JSON is wrong.
void WriteSkeletonFiles(const RunFolder& run) {
  const std::string folder = run.dataHome() + "/Skeleton Files";
  std::filesystem::create_directories(folder);
  // One opaque red ARGB value per pixel; the cast makes the product a size_t before it sizes the
  // vector.
  std::vector<uint32_t> page(static_cast<size_t>(skeleton_fixture::kPageWidth) * skeleton_fixture::kPageHeight,
                             0xFFFF0000);
  ImageFile_Write(folder + "/hero.png", ImageFile_PngArgb(skeleton_fixture::kPageWidth, skeleton_fixture::kPageHeight, page));
  // The end pointer comes from strlen, so the terminating zero stays out of the file.
  ImageFile_Write(folder + "/hero.atlas", std::vector<uint8_t>(skeleton_fixture::kAtlas,
                                                              skeleton_fixture::kAtlas + std::strlen(skeleton_fixture::kAtlas)));
  ImageFile_Write(folder + "/hero.json", std::vector<uint8_t>(skeleton_fixture::kJson,
                                                             skeleton_fixture::kJson + std::strlen(skeleton_fixture::kJson)));
  // The broken skeleton gets the same good atlas, so that only its JSON can make the load fail.
  ImageFile_Write(folder + "/broken.atlas", std::vector<uint8_t>(skeleton_fixture::kAtlas,
                                                                skeleton_fixture::kAtlas + std::strlen(skeleton_fixture::kAtlas)));
  // The only bone names a parent that is not in the list; the expected error quotes both names.
  const std::string broken = R"({"bones": [{"name": "root", "parent": "hip"}]})";
  ImageFile_Write(folder + "/broken.json", std::vector<uint8_t>(broken.begin(), broken.end()));
}

TEST(SkeletonSprites, SpriteAddReadsAJsonWithItsAtlasAndPage) {
  const Played p = Play("skeleton_files", "Skeleton Files", WriteSkeletonFiles);
  ASSERT_EQ(p.result.exitCode, 0) << p.result.err << p.out;
  ExpectLines(p, {"First region name: body, x: 0, y: 0", "First page name: hero.png, size: 64, 32",
                  "Default skin name: default", "added 1", "file animations walk wave",
                  "Error: bone \"root\": parent \"hip\" not found", "broken -1"});
}

TEST(SkeletonSprites, ABrokenSkeletonEntryStopsTheLoad) {
  const Played p = Play("skeleton_broken_entry", "Skeleton Broken Entry");
  // EXPECT rather than ASSERT, so the messages are still compared when the exit code differs.
  EXPECT_EQ(p.result.exitCode, 1) << p.out;
  ExpectLines(p, {"Error: bone \"root\": parent \"hip\" not found",
                  "The game data is damaged: the skeleton of sprite 0 in SPRT cannot be read"});
}

// The hero at (32, 48): body (red) 24..40 x 20..36, sword (green) 48..56 x
// 12..44, the cape's triangle (blue) with its corners at (24, 56), (40, 56),
// (40, 40).
TEST(SkeletonSprites, RegionsAndMeshesDrawAtTheirBones) {
  struct Case {
    const char* game;
    const char* folder;
    struct Pixel {
      int x, y;
      uint32_t rgb;
    };
    std::vector<Pixel> pixels;
  };
  // Points are picked inside the shapes and in the gaps, where the background is black: (42, 28)
  // lies between body and sword. The triangle's slanted edge is x + y = 80, so (38, 54) with 92 is
  // blue and (26, 42) with 68 is black. Mirroring maps x to 64 - x, which moves the sword from
  // 48..56 to 8..16.
  const Case cases[] = {
      {"skeleton_draw", "Skeleton Draw",
       {{32, 28, 0xFF0000}, {25, 21, 0xFF0000}, {42, 28, 0x000000}, {52, 14, 0x00FF00}, {52, 42, 0x00FF00},
        {38, 54, 0x0000FF}, {26, 42, 0x000000}, {20, 28, 0x000000}}},
      // Mirrored about x = 32: the sword to the left, the triangle's right
      // angle at the bottom left.
      {"skeleton_draw_mirrored", "Skeleton Draw Mirrored",
       {{32, 28, 0xFF0000}, {12, 14, 0x00FF00}, {52, 14, 0x000000}, {26, 54, 0x0000FF}, {38, 42, 0x000000}}},
      // The weapon slot emptied, the body showing the yellow sprite.
      {"skeleton_draw_attachments", "Skeleton Draw Attachments",
       {{32, 28, 0xFFFF00}, {52, 14, 0x000000}, {38, 54, 0x0000FF}}},
  };
  for (const Case& c : cases) {
    const Played p = Play(c.game, c.folder);
    ASSERT_EQ(p.result.exitCode, 0) << c.game << p.result.err << p.out;
    // Checked before any pixel is read, since a run without a full screenshot has nothing to
    // compare.
    ASSERT_EQ(p.shot.width, 64) << c.game;
    for (const auto& px : c.pixels) EXPECT_EQ(p.shot.Rgb(px.x, px.y), px.rgb) << c.game << " " << px.x << "," << px.y;
  }
}

}  // namespace

}  // namespace QZ_UNITY_ID
