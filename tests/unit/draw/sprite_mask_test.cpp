// Collision masks and bounding boxes of sprites: masks built from bitmaps and
// shapes, the box modes, and the pixel tests that map room pixels into a
// posed frame (scaled, mirrored, rotated, or scaled to nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "core/memory_manager.h"
#include "draw/sprite.h"
#include "gfx/bitmap.h"
#include "gfx/texture_table.h"

namespace {

// Gives the sprite masks of its size; the first has the given solid pixels.
void SetMask(CSprite* s, std::initializer_list<std::pair<int, int>> solid, int masks = 1) {
  s->FreeMasks();
  s->masks = static_cast<SpriteMask*>(QZ_ALLOC_ZERO(sizeof(SpriteMask) * masks));
  s->maskCount = masks;
  for (int m = 0; m < masks; ++m) {
    const size_t n = static_cast<size_t>(s->width) * s->height;
    s->masks[m].size = static_cast<uint32_t>(n);
    s->masks[m].data = static_cast<uint8_t*>(QZ_ALLOC_ZERO(n));
  }
  for (const auto& [x, y] : solid) s->masks[0].data[y * s->width + x] = 1;
  s->hasMasks = 1;
}

struct Sprite {
  CSprite s;
  Sprite(int w, int h, int ox = 0, int oy = 0, int frames = 1) {
    s.width = w;
    s.height = h;
    s.originX = ox;
    s.originY = oy;
    s.frameCount = frames;
    s.precise = 1;
  }
};

SpriteCollisionPose At(int x, int y, float xscale = 1, float yscale = 1, float angle = 0) {
  SpriteCollisionPose p;
  p.x = x;
  p.y = y;
  p.xscale = xscale;
  p.yscale = yscale;
  p.angle = angle;
  p.box = {-1000, -1000, 1000, 1000};
  return p;
}

// A 1 x 1 probe without masks, solid at its one pixel.
struct Probe {
  Sprite sprite{1, 1};
  bool Meets(const CSprite& other, const SpriteCollisionPose& pose, int x, int y) {
    SpriteCollisionPose p = At(x, y);
    p.box = {x, y, x, y};
    return PreciseCollision(&other, pose, &sprite.s, p);
  }
};

TEST(SpriteMask, OneSolidPixelCollidesOnlyWhereBothFramesHoldIt) {
  Sprite a(8, 8);
  SetMask(&a.s, {{3, 3}});
  EXPECT_FALSE(PreciseCollision(&a.s, At(0, 0), &a.s, At(0, 1)));
  EXPECT_TRUE(PreciseCollision(&a.s, At(0, 0), &a.s, At(0, 0)));
  // The overlap of the boxes limits the pixels looked at.
  SpriteCollisionPose boxed = At(0, 0);
  boxed.box = {4, 4, 7, 7};
  EXPECT_FALSE(PreciseCollision(&a.s, boxed, &a.s, At(0, 0)));
}

TEST(SpriteMask, WithoutMasksTheWholeImageIsSolid) {
  Sprite plain(4, 4);
  Probe probe;
  EXPECT_TRUE(plain.s.CollisionPoint(At(0, 0), 100, 100));  // the box was the caller's to test
  EXPECT_TRUE(probe.Meets(plain.s, At(10, 10), 13, 13));
  EXPECT_FALSE(probe.Meets(plain.s, At(10, 10), 14, 13));
  Sprite empty(4, 4, 0, 0, 0);
  EXPECT_FALSE(empty.s.CollisionPoint(At(0, 0), 0, 0));
  EXPECT_FALSE(PreciseCollision(&empty.s, At(0, 0), &plain.s, At(0, 0)));
}

TEST(SpriteMask, FramesPickTheirMaskModuloTheCount) {
  Sprite three(2, 2, 0, 0, 3);
  SetMask(&three.s, {}, 3);
  three.s.masks[2].data[0] = 1;
  SpriteCollisionPose pose = At(0, 0);
  pose.frame = -1;
  EXPECT_TRUE(three.s.CollisionPoint(pose, 0, 0));
  pose.frame = 5;
  EXPECT_TRUE(three.s.CollisionPoint(pose, 0, 0));
  pose.frame = 0;
  EXPECT_FALSE(three.s.CollisionPoint(pose, 0, 0));
  Sprite shared(2, 2, 0, 0, 3);
  SetMask(&shared.s, {{1, 1}});
  for (const int frame : {0, 1, 2, -7}) {
    pose.frame = frame;
    EXPECT_TRUE(shared.s.CollisionPoint(pose, 1, 1)) << frame;
  }
}

// Pixel (3, 3) of an 8 x 8 frame with its origin at (0, 0), at (10, 10).
TEST(SpriteMask, ScalesMirrorAndStretchTheMapping) {
  Sprite a(8, 8);
  SetMask(&a.s, {{3, 3}});
  Probe probe;
  struct Case {
    float xscale, yscale;
    std::vector<std::pair<int, int>> hits, misses;
  };
  const Case cases[] = {
      {1, 1, {{13, 13}}, {{12, 13}, {14, 13}}},
      {-1, 1, {{7, 13}}, {{13, 13}, {6, 13}, {8, 13}}},  // u = -(x - 10)
      {2, 1, {{16, 13}, {17, 13}}, {{15, 13}, {18, 13}}},
      {1, -1, {{13, 7}}, {{13, 13}}},
  };
  for (const Case& c : cases) {
    for (const auto& [x, y] : c.hits) EXPECT_TRUE(probe.Meets(a.s, At(10, 10, c.xscale, c.yscale), x, y)) << c.xscale;
    for (const auto& [x, y] : c.misses) EXPECT_FALSE(probe.Meets(a.s, At(10, 10, c.xscale, c.yscale), x, y)) << c.xscale;
    for (const auto& [x, y] : c.hits) EXPECT_TRUE(a.s.CollisionPoint(At(10, 10, c.xscale, c.yscale), x, y));
    for (const auto& [x, y] : c.misses) EXPECT_FALSE(a.s.CollisionPoint(At(10, 10, c.xscale, c.yscale), x, y));
  }
}

// Origin (4, 4), solid pixel (5, 4): turned by 90 degrees, the room pixel
// just above the position maps to it.
TEST(SpriteMask, AQuarterTurnRotatesTheMapping) {
  Sprite a(8, 8, 4, 4);
  SetMask(&a.s, {{5, 4}});
  Probe probe;
  EXPECT_TRUE(probe.Meets(a.s, At(20, 20, 1, 1, 90), 20, 19));
  EXPECT_FALSE(probe.Meets(a.s, At(20, 20, 1, 1, 90), 21, 20));
  EXPECT_TRUE(probe.Meets(a.s, At(20, 20), 21, 20));
  EXPECT_TRUE(a.s.CollisionPoint(At(20, 20, 1, 1, 90), 20, 19));
  EXPECT_FALSE(a.s.CollisionPoint(At(20, 20, 1, 1, 90), 21, 20));
  // Below the tolerance of 0.0001 degrees the single tests take no turn.
  EXPECT_TRUE(a.s.CollisionPoint(At(20, 20, 1, 1, 0.00005f), 21, 20));
}

TEST(SpriteMask, AScaleOfZeroOrANonFinitePoseFindsNothing) {
  Sprite a(8, 8, 4, 4);
  SetMask(&a.s, {{4, 4}});
  Probe probe;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const SpriteCollisionPose& pose : {At(10, 10, 0, 1), At(10, 10, 1, 0), At(10, 10, 0, 0, 30),
                                          At(10, 10, nan, 1), At(10, 10, 1, 1, inf), At(10, 10, 1, nan, 45)}) {
    EXPECT_FALSE(probe.Meets(a.s, pose, 10, 10));
    EXPECT_FALSE(a.s.CollisionPoint(pose, 10, 10));
    EXPECT_FALSE(a.s.CollisionRectangle(pose, {0, 0, 20, 20}));
    EXPECT_FALSE(a.s.CollisionEllipse(pose, {0, 0, 20, 20}));
    EXPECT_FALSE(a.s.CollisionLine(pose, 0, 0, 20, 20));
  }
}

TEST(SpriteMask, RectanglesEllipsesAndLinesFindTheSolidPixel) {
  Sprite a(8, 8);
  SetMask(&a.s, {{3, 3}});
  const SpriteCollisionPose pose = At(10, 10);
  EXPECT_TRUE(a.s.CollisionRectangle(pose, {13, 13, 20, 20}));
  EXPECT_FALSE(a.s.CollisionRectangle(pose, {14, 13, 20, 20}));
  EXPECT_TRUE(a.s.CollisionRectangle(At(10, 10, 2, 2), {16, 16, 16, 16}));
  // A circle about (13, 13) holds it; one about (16, 16) of radius 2 not.
  EXPECT_TRUE(a.s.CollisionEllipse(pose, {11, 11, 15, 15}));
  EXPECT_FALSE(a.s.CollisionEllipse(pose, {14, 14, 18, 18}));
  // An ellipse one pixel wide holds only its centre column.
  EXPECT_TRUE(a.s.CollisionEllipse(pose, {13, 10, 13, 16}));
  EXPECT_FALSE(a.s.CollisionEllipse(pose, {12, 10, 13, 16}));  // centre column 12
  // Lines: through the pixel steeply, flatly, straight, and past it.
  EXPECT_TRUE(a.s.CollisionLine(pose, 12, 10, 14, 16));
  EXPECT_TRUE(a.s.CollisionLine(pose, 10, 12, 16, 14));
  EXPECT_TRUE(a.s.CollisionLine(pose, 13, 0, 13, 30));
  EXPECT_FALSE(a.s.CollisionLine(pose, 10, 10, 17, 17 - 3));
  EXPECT_FALSE(a.s.CollisionLine(pose, 0, 14, 30, 14));
}

CBitmap32* Bitmap(int w, int h, std::initializer_list<std::tuple<int, int, int>> alphas) {
  auto* b = new CBitmap32(w, h, 0);
  for (int i = 0; i < w * h; ++i) b->GetPixels()[i] = 0x00FFFFFF;
  for (const auto& [x, y, alpha] : alphas) b->GetPixels()[y * w + x] = (static_cast<uint32_t>(alpha) << 24) | 0xFFFFFF;
  return b;
}

void GiveBitmaps(CSprite* s, std::vector<CBitmap32*> frames) {
  s->FreeBitmaps();
  s->bitmaps = static_cast<CBitmap32**>(QZ_ALLOC_ZERO(sizeof(CBitmap32*) * frames.size()));
  for (size_t i = 0; i < frames.size(); ++i) s->bitmaps[i] = frames[i];
  s->bitmapCount = static_cast<int32_t>(frames.size());
  s->frameCount = static_cast<int32_t>(frames.size());
}

std::vector<int> Solid(const SpriteMask& m, int w) {
  std::vector<int> cells;
  for (uint32_t i = 0; i < m.size; ++i) {
    if (m.data[i]) cells.push_back(static_cast<int>(i % w) * 100 + static_cast<int>(i / w));
  }
  std::sort(cells.begin(), cells.end());
  return cells;
}

TEST(SpriteMask, ToleranceDecidesWhichAlphaIsSolid) {
  Sprite a(3, 1);
  GiveBitmaps(&a.s, {Bitmap(3, 1, {{0, 0, 1}, {1, 0, 254}, {2, 0, 255}})});
  SpriteMask m;
  for (const auto& [tolerance, cells] : std::vector<std::pair<int, std::vector<int>>>{
           {0, {0, 100, 200}}, {1, {100, 200}}, {254, {200}}, {255, {}}}) {
    a.s.BuildMask(nullptr, &m, a.s.bitmaps[0], kMaskShapePrecise, tolerance);
    EXPECT_EQ(Solid(m, 3), cells) << tolerance;
  }
  MemoryManager_Free(m.data);
}

TEST(SpriteMask, ShapesAreDrawnInsideTheBoxAndNeverPastTheImage) {
  Sprite a(5, 5);
  a.s.bboxLeft = 0;
  a.s.bboxTop = 0;
  a.s.bboxRight = 4;
  a.s.bboxBottom = 4;
  SpriteMask m;
  a.s.BuildMask(nullptr, &m, nullptr, kMaskShapeDiamond, 0);
  EXPECT_EQ(Solid(m, 5), (std::vector<int>{2, 101, 102, 103, 200, 201, 202, 203, 204, 301, 302, 303, 402}));
  a.s.BuildMask(nullptr, &m, nullptr, kMaskShapeEllipse, 0);
  EXPECT_EQ(Solid(m, 5).size(), 21u);  // the corners stay out
  a.s.BuildMask(nullptr, &m, nullptr, 9, 0);
  EXPECT_TRUE(Solid(m, 5).empty());
  // A box reaching past the image: only the image's pixels are written and
  // the stored box stays as given.
  a.s.bboxLeft = -3;
  a.s.bboxTop = 2;
  a.s.bboxRight = 400;
  a.s.bboxBottom = 90000;
  a.s.BuildMask(nullptr, &m, nullptr, kMaskShapeRectangle, 0);
  EXPECT_EQ(m.size, 25u);
  EXPECT_EQ(Solid(m, 5).size(), 15u);
  EXPECT_EQ(a.s.bboxRight, 400);
  MemoryManager_Free(m.data);
}

TEST(SpriteMask, SharedMasksAddFrameZeroToEveryLaterFrame) {
  Sprite a(3, 1, 0, 0, 3);
  GiveBitmaps(&a.s, {Bitmap(3, 1, {{0, 0, 255}}), Bitmap(3, 1, {{1, 0, 255}}), Bitmap(3, 1, {{2, 0, 255}})});
  a.s.SetCollisionMask(false, kBBoxAutomatic, {}, kMaskShapePrecise, 0);
  ASSERT_EQ(a.s.maskCount, 3);
  EXPECT_EQ(Solid(a.s.masks[2], 3), (std::vector<int>{0, 200}));
  EXPECT_EQ(Solid(a.s.masks[1], 3), (std::vector<int>{0, 100}));
  a.s.SetCollisionMask(true, kBBoxManual, {-5, 0, 99, 0}, kMaskShapePrecise, 0);
  EXPECT_EQ(Solid(a.s.masks[2], 3), (std::vector<int>{200}));
  EXPECT_EQ(a.s.bboxLeft, 0);
  EXPECT_EQ(a.s.bboxRight, 2);
  EXPECT_EQ(a.s.bboxMode, kBBoxAutomatic);  // the mode itself is not changed
  // Frames of the game data have no bitmaps: the sprite is left without masks.
  Sprite data(3, 1);
  SetMask(&data.s, {{0, 0}});
  data.s.SetCollisionMask(true, kBBoxAutomatic, {}, kMaskShapeRectangle, 0);
  EXPECT_EQ(data.s.hasMasks, 0);
}

TEST(SpriteMask, PreciseRebuildsTheMasksOfBitmaps) {
  Sprite a(2, 2);
  a.s.precise = 0;
  GiveBitmaps(&a.s, {Bitmap(2, 2, {{1, 1, 3}})});
  a.s.SetPrecise(1);
  ASSERT_EQ(a.s.hasMasks, 1);
  EXPECT_EQ(Solid(a.s.masks[0], 2), (std::vector<int>{101}));
  a.s.SetPrecise(0);
  EXPECT_EQ(a.s.hasMasks, 0);
}

TEST(SpriteBox, ModesAndManualBoxes) {
  Sprite a(10, 10, 0, 0, 2);
  GiveBitmaps(&a.s, {Bitmap(10, 10, {{5, 7, 255}}), Bitmap(10, 10, {{5, 7, 255}})});
  a.s.bboxMode = kBBoxFullImage;
  a.s.SetBBoxMode(kBBoxAutomatic);
  EXPECT_EQ((std::vector<int>{a.s.bboxLeft, a.s.bboxTop, a.s.bboxRight, a.s.bboxBottom}),
            (std::vector<int>{5, 7, 5, 7}));
  a.s.SetBBoxMode(kBBoxFullImage);
  EXPECT_EQ((std::vector<int>{a.s.bboxLeft, a.s.bboxTop, a.s.bboxRight, a.s.bboxBottom}),
            (std::vector<int>{0, 0, 9, 9}));
  // Mode 3 and the current mode change nothing; the box is set only in mode 2.
  a.s.SetBBoxMode(3);
  a.s.SetBoundingBox({1, 2, 3, 4});
  EXPECT_EQ(a.s.bboxMode, kBBoxFullImage);
  EXPECT_EQ(a.s.bboxRight, 9);
  a.s.SetBBoxMode(kBBoxManual);
  a.s.SetBoundingBox({1, 2, 3, 4});
  EXPECT_EQ((std::vector<int>{a.s.bboxLeft, a.s.bboxTop, a.s.bboxRight, a.s.bboxBottom}),
            (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(a.s.boundingRadius, 15);  // ceil(sqrt(200))
}

// A frame of the game data has no bitmap; its page entry keeps the part that
// is not transparent, which the automatic box takes.
TEST(SpriteBox, AutomaticBoxOfGameDataFramesComesFromTheirEntries) {
  Sprite a(16, 16);
  TexturePageEntry entry{};
  entry.xoffset = 4;
  entry.yoffset = 6;
  entry.width = entry.cropWidth = 8;
  entry.height = entry.cropHeight = 8;
  TexturePageEntry* entries[1] = {&entry};
  a.s.entries = static_cast<TexturePageEntry**>(QZ_ALLOC(sizeof entries));
  std::memcpy(a.s.entries, entries, sizeof entries);
  a.s.bboxMode = kBBoxManual;
  a.s.SetBBoxMode(kBBoxAutomatic);
  EXPECT_EQ((std::vector<int>{a.s.bboxLeft, a.s.bboxTop, a.s.bboxRight, a.s.bboxBottom}),
            (std::vector<int>{4, 6, 11, 13}));
  a.s.transparent = 0;
  a.s.ComputeBoundingBox();
  EXPECT_EQ(a.s.bboxRight, 15);
}

}  // namespace
