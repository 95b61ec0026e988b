// Vector sprite data: the fields as read, the checks on every count, length
// and index, the bitmaps' pixels, gradient colours, and a sprite's size, box,
// radius and masks after loading.
#include "draw/vector_sprite.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "draw/sprite.h"
#include "gfx/image_png.h"
#include "support/image_files.h"
#include "support/vector_fixture.h"

namespace {

using vector_fixture::DisplayItem;
using vector_fixture::Fill;
using vector_fixture::Frame;
using vector_fixture::Item;
using vector_fixture::Point;
using vector_fixture::Subshape;

// Describes sprites as fixture structures, encodes them to bytes and decodes those with
// VectorData_Read, then compares the decoded fields with the description. Tests of refused data
// start from Rich(), which is valid, and spoil one thing in it, so the reported reason can be tied
// to that change. The gradient tests fill in a style directly and need no bytes. The last group
// hands encoded bytes to CSprite::LoadVector and checks the size, box, radius and masks that it
// derives from them.
bool Read(const std::vector<uint8_t>& bytes, VectorData* out, std::string* error = nullptr) {
  std::string ignored;
  return VectorData_Read(bytes.data(), bytes.size(), out, error ? error : &ignored);
}

// A shape with a solid, a gradient and a bitmap fill, a line and a fringe; a
// raw bitmap; two frames.
vector_fixture::Sprite Rich() {
  vector_fixture::Sprite s;
  Item bitmap;
  bitmap.kind = 2;
  bitmap.id = 7;
  bitmap.format = 6;
  bitmap.width = 2;
  bitmap.height = 1;
  // Two pixels as R, G, B, A bytes, read back as the ARGB words 0xFFFF0000 and 0x800000FF. The 8
  // bytes are exactly what 2 x 1 pixels need, so raising the height to 2 is enough to make the
  // data too short.
  bitmap.data = {255, 0, 0, 255, 0, 0, 255, 128};
  Item shape;
  shape.id = 3;
  Fill solid;
  // Each channel has a different value, so any swap of channels shows in the decoded colour.
  solid.rgba = 0x11223344;
  Fill gradient;
  gradient.kind = 2;
  gradient.matrix[0] = 2;
  gradient.matrix[2] = 5;
  gradient.records = {{0, 0x000000FF}, {255, 0xFFFFFFFF}};
  Fill bitmapFill;
  bitmapFill.kind = 3;
  bitmapFill.bitmapFillKind = 1;
  // Fills name a bitmap by its id, here 7, and the reader turns that into the item's index, 0.
  bitmapFill.bitmapId = 7;
  Fill missing;
  missing.kind = 3;
  // No item has id 99. That is no error: the fill is kept with the bitmap index -1, which users of
  // the fill have to allow for.
  missing.bitmapId = 99;
  Fill empty;
  // A fill of unknown kind is read as a null entry that still takes its place, so the style
  // indices in subshapes keep their meaning. Code that walks the fills must check for null.
  empty.kind = 9;
  shape.fills = {solid, gradient, bitmapFill, missing, empty};
  shape.lines = {0x00FF00FF};
  Subshape sub;
  sub.fill = 0;
  sub.line = 0;
  sub.fillVertices = {{0, 0}, {100, 0}, {0, 100}};
  sub.fillTriangles = {0, 1, 2};
  sub.fillFringeEdges = {0, 1};
  // One vector for each of the three fill vertices; a fourth would be refused.
  sub.fillFringeVectors = {{-1, -1}, {1, -1}, {-1, 1}};
  sub.lineVertices = {{0, 0}, {10, 0}, {10, 10}};
  sub.lineTriangles = {2, 1, 0};
  shape.subshapes = {sub};
  s.items = {bitmap, shape};
  DisplayItem d;
  // A display item names its shape by index in the item list, not by id: 1 is the shape, whose id
  // is 3.
  d.item = 1;
  d.depth = 4;
  d.clipDepth = 6;
  // Terms go in as R, G, B, A and come out as B, G, R, A, so this 10 is read back at index 2 and
  // the 30 at index 0. Unequal values make a missed swap visible.
  d.multiply[0] = 10;  // R
  d.multiply[2] = 30;  // B
  d.add[0] = -5;
  d.matrix[0] = 2;
  d.matrix[1] = 3;
  d.matrix[2] = 40;
  d.matrix[3] = 5;
  d.matrix[4] = 6;
  d.matrix[5] = 60;
  s.frames = {Frame{{d}}, Frame{}};
  // The order is left, right, top, bottom, in twips, 20 to the pixel: -20 becomes -1, 400 becomes
  // 20 and 300 becomes 15.
  s.bounds[0] = -20;
  s.bounds[1] = 400;
  s.bounds[2] = 40;
  s.bounds[3] = 300;
  return s;
}

TEST(VectorData, FieldsAreReadAsTheirFormSays) {
  VectorData v;
  std::string error;
  ASSERT_TRUE(Read(vector_fixture::Encode(Rich()), &v, &error)) << error;
  EXPECT_EQ(v.version, 6u);
  ASSERT_EQ(v.items.size(), 2u);
  const VectorItem& bitmap = v.items[0];
  EXPECT_EQ(bitmap.kind, kVectorItemBitmap);
  ASSERT_EQ(bitmap.pixels.size(), 2u);
  EXPECT_EQ(bitmap.pixels[0], 0xFFFF0000u);
  EXPECT_EQ(bitmap.pixels[1], 0x800000FFu);

  const VectorItem& shape = v.items[1];
  ASSERT_EQ(shape.groups.size(), 1u);
  const VectorStyleGroup& g = shape.groups[0];
  ASSERT_EQ(g.fills.size(), 5u);
  EXPECT_EQ(g.fills[0]->colour, 0x44112233u);  // R, G, B, A bytes as ARGB
  EXPECT_EQ(g.fills[1]->kind, kVectorFillGradient);
  EXPECT_EQ(g.fills[1]->matrix[0], 2.0f);
  // The third term of the stored 2 x 3 matrix is the x translation, which sits at element 12 of
  // the 4 x 4 row-vector form.
  EXPECT_EQ(g.fills[1]->matrix[12], 5.0f);
  EXPECT_EQ(g.fills[1]->textureId, -1);
  EXPECT_EQ(g.fills[2]->bitmapIndex, 0);  // the bitmap item with id 7
  EXPECT_EQ(g.fills[3]->bitmapIndex, -1);
  EXPECT_EQ(g.fills[4], nullptr);
  EXPECT_EQ(g.lineColours[0], 0xFF00FF00u);
  const VectorSubshape& sub = g.subshapes[0];
  EXPECT_EQ(sub.fillTriangles, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(sub.lineTriangles, (std::vector<uint16_t>{2, 1, 0}));
  EXPECT_EQ(sub.fillFringeEdges, (std::vector<uint16_t>{0, 1}));
  ASSERT_EQ(sub.fillFringeVectors.size(), 3u);
  EXPECT_EQ(sub.fillFringeVectors[2].y, 1.0f);

  const VectorTimeline& t = v.timeline;
  EXPECT_EQ(t.frameCount, 2u);
  EXPECT_FLOAT_EQ(t.bounds[0], -1.0f);
  EXPECT_FLOAT_EQ(t.bounds[1], 20.0f);
  EXPECT_FLOAT_EQ(t.bounds[3], 15.0f);
  ASSERT_EQ(t.frames[0].items.size(), 1u);
  const VectorDisplayItem& d = t.frames[0].items[0];
  EXPECT_EQ(d.item, 1u);
  EXPECT_EQ(d.clipDepth, 6);
  // Colour terms B, G, R, A.
  EXPECT_EQ(d.multiply[0], 30);
  EXPECT_EQ(d.multiply[2], 10);
  EXPECT_EQ(d.add[2], -5);
  // xx, xy, xt, yx, yy, yt in row-vector form.
  EXPECT_EQ(d.matrix[0], 2.0f);
  // The off-diagonal terms change places: xy (3) goes to element 4 and yx (5) to element 1. A
  // point then maps to x' = 2x + 3y + 40 and y' = 5x + 6y + 60.
  EXPECT_EQ(d.matrix[4], 3.0f);
  EXPECT_EQ(d.matrix[12], 40.0f);
  EXPECT_EQ(d.matrix[1], 5.0f);
  EXPECT_EQ(d.matrix[5], 6.0f);
  EXPECT_EQ(d.matrix[13], 60.0f);
  EXPECT_EQ(d.matrix[15], 1.0f);
}

TEST(VectorData, VersionFourHasNoFringesAndTablesArePadded) {
  vector_fixture::Sprite s;
  s.version = 4;
  s.jpegTables = {1, 2, 3, 4, 5};
  Item shape = vector_fixture::SolidTriangle(1, 0xFF0000FF, {0, 0}, {10, 0}, {0, 10});
  s.items = {shape};
  s.frames = {Frame{{DisplayItem{}}}};
  VectorData v;
  std::string error;
  ASSERT_TRUE(Read(vector_fixture::Encode(s), &v, &error)) << error;
  EXPECT_EQ(v.version, 4u);
  EXPECT_EQ(v.jpegTables, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(v.items[0].groups[0].subshapes[0].fillFringeEdges.empty());
  // The corner given as x 10 reads back as 200: vertices are in twips, whereas the timeline's
  // bounds come out in pixels.
  EXPECT_EQ(v.items[0].groups[0].subshapes[0].fillVertices[1].x, 200.0f);
}

TEST(VectorData, EveryShortenedCopyFailsWithAReason) {
  const std::vector<uint8_t> whole = vector_fixture::Encode(Rich());
  // Every prefix is tried, from no bytes to all but the last, so the data also ends in the middle
  // of fields and not just between them.
  for (size_t n = 0; n < whole.size(); n += 1) {
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    VectorData v;
    std::string error;
    EXPECT_FALSE(Read(part, &v, &error)) << n;
    EXPECT_FALSE(error.empty()) << n;
    // A failed read must not leave the items it had already decoded.
    EXPECT_TRUE(v.items.empty()) << n;
  }
}

TEST(VectorData, IndicesAndCountsPastTheDataAreRefused) {
  struct Case {
    const char* name;
    void (*change)(vector_fixture::Sprite&);
    // Part of the expected message. In "vertex 3 of 3" the index equals the count, the first value
    // that is out of range.
    const char* reason;
  };
  const Case cases[] = {
      {"triangle index", [](vector_fixture::Sprite& s) { s.items[1].subshapes[0].fillTriangles[2] = 3; },
       "fill triangle names vertex 3 of 3"},
      {"line triangle index", [](vector_fixture::Sprite& s) { s.items[1].subshapes[0].lineTriangles[0] = 70000; },
       "line triangle names vertex 70000"},
      {"fringe edge index", [](vector_fixture::Sprite& s) { s.items[1].subshapes[0].fillFringeEdges[1] = 3; },
       "fill fringe edge names vertex 3"},
      {"fill style index", [](vector_fixture::Sprite& s) { s.items[1].subshapes[0].fill = 5; },
       "fill style 5 of 5"},
      {"negative line style", [](vector_fixture::Sprite& s) { s.items[1].subshapes[0].line = -2; },
       "line style -2"},
      {"display item names a bitmap", [](vector_fixture::Sprite& s) { s.frames[0].items[0].item = 0; },
       "names item 0, which is not a shape"},
      {"display item past the items", [](vector_fixture::Sprite& s) { s.frames[0].items[0].item = 2; },
       "names item 2"},
      {"gradient ratio", [](vector_fixture::Sprite& s) { s.items[1].fills[1].records[1].ratio = 256; },
       "gradient ratio 256"},
      {"raw bitmap too short", [](vector_fixture::Sprite& s) { s.items[0].height = 2; }, "pixels run past"},
      {"too many vertices",
       [](vector_fixture::Sprite& s) { s.items[1].subshapes[0].fillVertices.resize(65537, Point{0, 0}); },
       "more than 65536 vertices"},
      {"more fringe vectors than vertices",
       [](vector_fixture::Sprite& s) { s.items[1].subshapes[0].fillFringeVectors.push_back({0, 0}); },
       "more fringe vectors"},
      {"colour-table index",
       [](vector_fixture::Sprite& s) {
         // Each row of 3 indices takes 4 bytes, so both 9s are padding and must not be checked as
         // indices. The 8 table bytes are 2 colours of 4 bytes, which makes the last pixel's index
         // 2 the first bad one.
         Item& b = s.items[0];
         b.format = 5;
         b.width = 3;
         b.height = 2;
         b.data = {0, 1, 0, 9, 1, 1, 2, 9};  // rows padded to 4
         b.table = {1, 2, 3, 4, 5, 6, 7, 8};
       },
       "colour-table index 2 is past its 2 colours"},
      {"mask size", [](vector_fixture::Sprite& s) {
         // A size of zero matters only because a mask is present here.
         s.masks = {{0x80}};
         s.maskWidth = 0;
         s.maskHeight = 5;
       },
       "mask size"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh sprite, so changes do not add up.
    vector_fixture::Sprite s = Rich();
    c.change(s);
    VectorData v;
    std::string error;
    EXPECT_FALSE(Read(vector_fixture::Encode(s), &v, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(VectorData, AHugeItemCountIsRefusedBeforeAnythingIsMade) {
  std::vector<uint8_t> bytes = vector_fixture::Encode(Rich());
  // Header and version, then the item count.
  for (int i = 8; i < 12; ++i) bytes[i] = 0xFF;
  VectorData v;
  std::string error;
  EXPECT_FALSE(Read(bytes, &v, &error));
  // Four 0xFF bytes read as 4294967295. The message shows that the count itself was turned down,
  // not that the reader ran dry at some later item.
  EXPECT_NE(error.find("item count 4294967295 runs past the data"), std::string::npos) << error;
}

TEST(VectorData, ColourMappedAndPngBitmapsGetTheirOwnPixels) {
  vector_fixture::Sprite s;
  Item mapped;
  mapped.kind = 2;
  mapped.id = 1;
  mapped.format = 8;
  mapped.width = 3;
  mapped.height = 2;
  // Rows are padded to 4 bytes, and 77 is the padding. Taken as an index it would lie past the two
  // colours and the whole read would fail. Row one is colours 0, 1, 0 and row two is 1, 1, 0.
  mapped.data = {0, 1, 0, 77, 1, 1, 0, 77};
  mapped.table = {255, 0, 0, 255, 0, 0, 255, 64};
  std::vector<uint8_t> red, green;
  const uint32_t redPixel = 0xFFFF0000u, greenPixel = 0xFF00FF00u;
  // The two images differ in size and colour, so that pixels or dimensions carried over from one
  // decode to the next would show.
  std::vector<uint32_t> reds(4, redPixel), greens(2, greenPixel);
  ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(reds.data()), 2, 2, &red));
  ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(greens.data()), 1, 2, &green));
  Item first, second;
  first.kind = second.kind = 2;
  first.format = second.format = 3;
  first.id = 2;
  second.id = 3;
  first.data = red;
  second.data = green;
  s.items = {mapped, first, second, vector_fixture::SolidTriangle(4, 0xFFFFFFFF, {0, 0}, {1, 0}, {0, 1})};
  // The 3 is the triangle's index. The three items before it are bitmaps, which a display item may
  // not name.
  s.frames = {Frame{{DisplayItem{1, 3}}}};
  VectorData v;
  std::string error;
  ASSERT_TRUE(Read(vector_fixture::Encode(s), &v, &error)) << error;
  EXPECT_EQ(v.items[0].pixels,
            (std::vector<uint32_t>{0xFFFF0000u, 0x400000FFu, 0xFFFF0000u, 0x400000FFu, 0x400000FFu, 0xFFFF0000u}));
  // The test sets no size on the PNG items; the width and height read back are those of the image.
  EXPECT_EQ(v.items[1].width, 2);
  EXPECT_EQ(v.items[1].pixels, reds);
  EXPECT_EQ(v.items[2].width, 1);
  EXPECT_EQ(v.items[2].height, 2);
  EXPECT_EQ(v.items[2].pixels, greens);
}

TEST(VectorData, AJpegsAlphaPlaneReplacesTheAlphaOfThePixelsItCovers) {
  const std::vector<uint8_t> jpeg = ImageFile_Jpeg(2, 2, 1, {200, 200, 200, 200});
  // Three alpha bytes for four pixels: the last pixel keeps its own.
  const std::vector<uint8_t> plane = {10, 20, 30};
  std::vector<uint8_t> packed(64);
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress(packed.data(), &packedSize, plane.data(), plane.size()), Z_OK);
  // compress has put the real length in packedSize. Cutting the buffer to it keeps the unused rest
  // of the 64 bytes out of the encoded item.
  packed.resize(packedSize);
  vector_fixture::Sprite s;
  Item withAlpha, tablesMissing;
  withAlpha.kind = tablesMissing.kind = 2;
  withAlpha.format = 2;
  withAlpha.data = jpeg;
  withAlpha.alpha = packed;
  tablesMissing.format = 0;  // no shared tables: decoded alone
  tablesMissing.data = jpeg;
  s.items = {withAlpha, tablesMissing};
  VectorData v;
  std::string error;
  ASSERT_TRUE(Read(vector_fixture::Encode(s), &v, &error)) << error;
  ASSERT_EQ(v.items[0].pixels.size(), 4u);
  // JPEG has no alpha channel, so decoded pixels start opaque; the fourth, which the plane does
  // not reach, stays at 255.
  const uint32_t alphas[4] = {10, 20, 30, 255};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v.items[0].pixels[i] >> 24, alphas[i]) << i;
    // JPEG is lossy, so the grey 200 is compared with a tolerance.
    EXPECT_NEAR(static_cast<int>(v.items[0].pixels[i] & 0xFF), 200, 3) << i;
  }
  ASSERT_EQ(v.items[1].pixels.size(), 4u);
  EXPECT_EQ(v.items[1].pixels[3] >> 24, 255u);
}

TEST(VectorData, ABrokenImageLeavesItsBitmapEmpty) {
  vector_fixture::Sprite s;
  Item png;
  png.kind = 2;
  png.format = 3;
  png.data = {0x89, 'P', 'N', 'G', 1, 2, 3};
  Item unknown;
  unknown.kind = 2;
  unknown.format = 12;
  unknown.data = {1, 2, 3, 4};
  s.items = {png, unknown};
  VectorData v;
  std::string error;
  // The read succeeds although neither image can be decoded, so code that uses a bitmap has to
  // check for empty pixels itself.
  ASSERT_TRUE(Read(vector_fixture::Encode(s), &v, &error)) << error;
  EXPECT_TRUE(v.items[0].pixels.empty());
  EXPECT_TRUE(v.items[1].pixels.empty());
}

TEST(VectorGradient, ColoursBetweenRecords) {
  VectorFillStyle g;
  // A gradient without records gives 0, fully transparent, instead of reading a first record.
  EXPECT_EQ(VectorGradient_ColourAt(g, 10), 0u);
  g.records = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
  // The blend truncates. At ratio 128 white adds 0x7F to a colour channel, not 0x80, and two
  // opaque ends give alpha 0xFE, not 0xFF. Changing the rounding changes these pixels.
  EXPECT_EQ(VectorGradient_ColourAt(g, 128), 0xFE7F7F7Fu);
  // Ratios outside the records take the colour of the nearer end and are not extrapolated.
  EXPECT_EQ(VectorGradient_ColourAt(g, -40), 0xFF000000u);
  EXPECT_EQ(VectorGradient_ColourAt(g, 900), 0xFFFFFFFFu);
  g.records = {{100, 0xFF0000FFu}};
  // With a single record there is no span to blend across, so its colour holds on both sides of
  // it.
  for (int r : {0, 100, 255}) EXPECT_EQ(VectorGradient_ColourAt(g, r), 0xFF0000FFu) << r;
  // Two records at 50 form a span of zero width; the lookup has to settle on one of them without
  // dividing by that width.
  g.records = {{10, 0xFF0000FFu}, {50, 0xFFFF0000u}, {50, 0xFF00FF00u}, {200, 0xFFFFFFFFu}};
  EXPECT_EQ(VectorGradient_ColourAt(g, 5), 0xFF0000FFu);   // before the first
  EXPECT_EQ(VectorGradient_ColourAt(g, 50), 0xFFFF0000u);  // first record reaching 50
  EXPECT_EQ(VectorGradient_ColourAt(g, 220), 0xFFFFFFFFu);
}

TEST(VectorGradient, LinearAndRadialTextures) {
  VectorFillStyle g;
  g.records = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(VectorGradient_Pixels(g, &px, &w, &h));
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 1);
  // Column x of the linear strip is ratio x, so this is the same colour as the lookup at 128.
  EXPECT_EQ(px[128], 0xFE7F7F7Fu);
  g.gradientType = kVectorGradientRadial;
  ASSERT_TRUE(VectorGradient_Pixels(g, &px, &w, &h));
  // The radial image has its centre at (31, 31) and reaches ratio 255 at 31 pixels, so the corner
  // (0, 0), about 44 away, is held at the last colour.
  EXPECT_EQ(w, 64);
  EXPECT_EQ(px[31 * 64 + 31], 0xFF000000u);  // the centre: ratio 0
  EXPECT_EQ(px[31 * 64 + 62], 0xFFFFFFFFu);  // 31 out: ratio 255
  EXPECT_EQ(px[0], 0xFFFFFFFFu);             // past the circle
  g.gradientType = 5;
  EXPECT_FALSE(VectorGradient_Pixels(g, &px, &w, &h));
}

std::vector<uint8_t> Bytes(const vector_fixture::Sprite& s) { return vector_fixture::Encode(s); }

TEST(VectorSpriteLoad, WithoutMasksTheSizeIsTheTimelinesRightAndBottom) {
  vector_fixture::Sprite s;
  s.items = {vector_fixture::SolidTriangle(1, 0xFF0000FF, {0, 0}, {10, 0}, {0, 10})};
  s.frames = {Frame{{DisplayItem{}}}, Frame{}, Frame{}};
  s.bounds[0] = -10;  // twips
  s.bounds[1] = 650;
  s.bounds[2] = 30;
  s.bounds[3] = 419;
  const std::vector<uint8_t> bytes = Bytes(s);
  CSprite sprite;
  // Set beforehand so that the 0 checked below shows the load clearing it.
  sprite.precise = 1;
  std::string error;
  ASSERT_TRUE(sprite.LoadVector(bytes.data(), bytes.size(), 3, 4, &error)) << error;
  EXPECT_EQ(sprite.frameCount, 3);
  // 650 twips are 32.5 pixels, truncated to 32. Only the right edge counts: taking the left edge
  // of -0.5 into account would give 33.
  EXPECT_EQ(sprite.width, 32);
  // 419 twips are 20.95 pixels; rounding would give 21.
  EXPECT_EQ(sprite.height, 20);
  EXPECT_EQ(sprite.precise, 0);
  EXPECT_EQ(sprite.hasMasks, 0);
  EXPECT_EQ(sprite.bboxLeft, 0);  // -0.5 truncated toward zero
  EXPECT_EQ(sprite.bboxTop, 1);
  EXPECT_EQ(sprite.bboxRight, 32);
  EXPECT_EQ(sprite.bboxBottom, 20);
  EXPECT_EQ(sprite.originX, 3);
  // The farthest corner (32, 20) from (3, 4): sqrt(29² + 16²) = 33.12, truncated.
  EXPECT_EQ(sprite.boundingRadius, 33);
  ASSERT_NE(sprite.vectorTimeline, nullptr);
  EXPECT_EQ(sprite.vectorItemCount, 1);
}

TEST(VectorSpriteLoad, RunLengthMasksFillInRowOrderAndStopAtTheEnd) {
  vector_fixture::Sprite s;
  s.items = {vector_fixture::SolidTriangle(1, 0xFF0000FF, {0, 0}, {10, 0}, {0, 10})};
  s.frames = {Frame{{DisplayItem{}}}, Frame{}};
  // In a mask byte the top bit says solid and the low seven bits hold the run's length less one:
  // 0x81 is 2 solid, 0x00 is 1 empty and 0x82 is 3 solid, together the 6 pixels of 3 x 2.
  s.maskWidth = 3;
  s.maskHeight = 2;
  // 2 solid, 1 empty, 3 solid; then a second mask with a run far past its end.
  s.masks = {{0x81, 0x00, 0x82}, {0x00, 0xFF, 0xFF}};
  const std::vector<uint8_t> bytes = Bytes(s);
  CSprite sprite;
  std::string error;
  ASSERT_TRUE(sprite.LoadVector(bytes.data(), bytes.size(), 0, 0, &error)) << error;
  // With masks present, the sprite's size is the masks' size and not the timeline's right and
  // bottom.
  EXPECT_EQ(sprite.width, 3);
  EXPECT_EQ(sprite.height, 2);
  EXPECT_EQ(sprite.precise, 1);
  ASSERT_EQ(sprite.maskCount, 2);
  EXPECT_EQ(std::vector<uint8_t>(sprite.masks[0].data, sprite.masks[0].data + 6),
            (std::vector<uint8_t>{1, 1, 0, 1, 1, 1}));
  // The first 0xFF stands for 128 solid pixels but only 5 are left, so it is cut there, and the
  // second adds nothing. Writing the full run would go past the mask's buffer.
  EXPECT_EQ(std::vector<uint8_t>(sprite.masks[1].data, sprite.masks[1].data + 6),
            (std::vector<uint8_t>{0, 1, 1, 1, 1, 1}));
}

TEST(VectorSpriteLoad, BadDataLeavesNoVectorData) {
  vector_fixture::Sprite s = Rich();
  // Item 0 is the bitmap, so the load fails late, after the items themselves have been read, and
  // there is something to discard.
  s.frames[0].items[0].item = 0;
  const std::vector<uint8_t> bytes = Bytes(s);
  CSprite sprite;
  std::string error;
  EXPECT_FALSE(sprite.LoadVector(bytes.data(), bytes.size(), 0, 0, &error));
  EXPECT_NE(error.find("not a shape"), std::string::npos) << error;
  EXPECT_EQ(sprite.vectorData, nullptr);
  EXPECT_EQ(sprite.vectorTimeline, nullptr);
}

}  // namespace
