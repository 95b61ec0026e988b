// The 3D primitive builder cuts long primitives into pieces that join up, the
// shapes give the geometry their sizes and steps call for, and the recorder
// turns strips and fans into lists that keep their facing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <cmath>
#include <vector>

#include "core/memory_manager.h"
#include "gfx/graphics_recorder.h"
#include "gfx/primitives.h"
#include "gfx/primitives3d.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "platform/gl_device.h"

namespace {

using Vertex = SVertexNormalTexColour;

Vertex V(float x, float y = 0, float z = 0) {
  Vertex v{};
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

std::vector<float> Xs(const RecorderList& list) {
  std::vector<float> xs;
  for (int i = 0; i < list.count; ++i) xs.push_back(list.vertices[i].x);
  return xs;
}

// The z of a triangle's normal in the xy plane, its sign the winding.
float Winding(const Vertex& a, const Vertex& b, const Vertex& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Everything the builder finishes goes to a recorder of the test's own.
class Builder : public ::testing::Test {
 protected:
  void SetUp() override {
    D3D_Primitive().recorder = &recorder_;
    Graphics_SetColour(0x0000FF);
    Graphics_SetAlpha(1.0f);
  }
  void TearDown() override {
    D3D_Primitive().recorder = nullptr;
    GraphicsRecorder_Free(&recorder_);
    // The draw colour and alpha are the process's: later tests draw with them.
    Graphics_SetColour(0x000000);
    Graphics_SetAlpha(1.0f);
  }
  const RecorderList& Triangles() const { return recorder_.lists[RECORDER_TRIANGLES]; }
  const RecorderList& Lines() const { return recorder_.lists[RECORDER_LINES]; }
  const RecorderList& Points() const { return recorder_.lists[RECORDER_POINTS]; }
  GraphicsRecorder recorder_;
};

TEST_F(Builder, LongStripsAndListsAreCutIntoPiecesThatJoin) {
  // A strip of 1200 vertices: 1000, then the last two of those and 200 more.
  D3D_PrimitiveBegin(DEVPT_TRIANGLESTRIP, -1);
  std::vector<Vertex> strip;
  for (int i = 0; i < 1200; ++i) {
    const float x = static_cast<float>(i / 2), y = static_cast<float>(i % 2);
    D3D_Vertex(x, y, 0);
    strip.push_back(V(x, y));
  }
  EXPECT_EQ(D3D_Primitive().count, 202);
  D3D_PrimitiveEnd();
  // The pieces record exactly the triangles of the whole strip, all facing one way.
  GraphicsRecorder whole;
  GraphicsRecorder_AddPrimitive(&whole, DEVPT_TRIANGLESTRIP, 1200, strip.data());
  ASSERT_EQ(Triangles().count, 3 * 1198);
  ASSERT_EQ(Xs(Triangles()), Xs(whole.lists[RECORDER_TRIANGLES]));
  const Vertex* t = Triangles().vertices;
  const float first = Winding(t[0], t[1], t[2]);
  for (int i = 0; i < Triangles().count; i += 3) {
    ASSERT_GT(Winding(t[i], t[i + 1], t[i + 2]) * first, 0.0f) << "triangle " << i / 3;
  }
  GraphicsRecorder_Free(&whole);

  GraphicsRecorder_Free(&recorder_);
  D3D_PrimitiveBegin(DEVPT_TRIANGLELIST, -1);
  for (int i = 0; i < 1500; ++i) D3D_Vertex(static_cast<float>(i), 0, 0);
  EXPECT_EQ(D3D_Primitive().count, 501);
  D3D_PrimitiveEnd();
  ASSERT_EQ(Triangles().count, 1500);
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(Triangles().vertices[i].x, static_cast<float>(i));
}

TEST_F(Builder, FansAndLineStripsCarryTheirSharedVerticesAcrossABreak) {
  D3D_PrimitiveBegin(DEVPT_TRIANGLEFAN, -1);
  for (int i = 0; i < 1100; ++i) D3D_Vertex(static_cast<float>(i), 0, 0);
  EXPECT_EQ(D3D_Primitive().count, 102);
  EXPECT_EQ(D3D_Primitive().vertices[0].x, 0.0f);
  EXPECT_EQ(D3D_Primitive().vertices[1].x, 999.0f);
  D3D_PrimitiveEnd();
  EXPECT_EQ(Triangles().count, 3 * 1098);

  D3D_PrimitiveBegin(DEVPT_LINESTRIP, -1);
  for (int i = 0; i < 1001; ++i) D3D_Vertex(static_cast<float>(i), 0, 0);
  D3D_PrimitiveEnd();
  EXPECT_EQ(Lines().count, 2 * 1000);
}

TEST_F(Builder, EndDrawsWhatIsCollectedAgainAndAKindOutsideTheListDrawsNothing) {
  D3D_PrimitiveBegin(DEVPT_LINELIST, -1);
  D3D_Vertex(1, 0, 0);
  D3D_Vertex(2, 0, 0);
  D3D_PrimitiveEnd();
  D3D_PrimitiveEnd();
  D3D_Vertex(3, 0, 0);
  D3D_Vertex(4, 0, 0);
  D3D_PrimitiveEnd();
  EXPECT_EQ(Xs(Lines()), (std::vector<float>{1, 2, 1, 2, 1, 2, 3, 4}));

  D3D_PrimitiveBegin(9, -1);
  for (int i = 0; i < 5; ++i) D3D_Vertex(1, 1, 1);
  EXPECT_EQ(D3D_Primitive().count, 1);
  D3D_PrimitiveEnd();
  EXPECT_EQ(Points().count, 0);
  EXPECT_EQ(Triangles().count, 0);
}

TEST_F(Builder, VerticesTakeTheDrawColourWithBitZeroClearOrTheirOwnWithTheRedBitSet) {
  Graphics_SetColour(0x00FF01);  // green, with the low red bit
  Graphics_SetAlpha(0.5f);
  D3D_PrimitiveBegin(DEVPT_POINTLIST, -1);
  D3D_Vertex(0, 0, 0);
  D3D_VertexColour(0, 0, 0, 0x102030, 2.0f);
  D3D_VertexNormalTextureColour(0, 0, 0, 1, 2, 3, 0.25f, 0.75f, 0x000000, -1.0f);
  D3D_PrimitiveEnd();
  ASSERT_EQ(Points().count, 3);
  EXPECT_EQ(Points().vertices[0].colour, Graphics_Colour & ~1u);
  EXPECT_EQ(Points().vertices[0].colour & 1u, 0u);
  EXPECT_EQ(Points().vertices[1].colour, 0xFF312010u);
  EXPECT_EQ(Points().vertices[2].colour, 0x00010000u);
  EXPECT_EQ(Points().vertices[2].ny, 2.0f);
  EXPECT_EQ(Points().vertices[2].u, 0.25f);
  EXPECT_EQ(Points().vertices[2].v, 0.75f);
}

TEST_F(Builder, TexturePageEntriesMapUvsIntoTheirRectangleAndUnknownHandlesGiveNoTexture) {
  const int page = Texture_AddExisting(nullptr, 256, 128);
  ASSERT_GE(page, 0);
  TexturePageEntry entry{};
  entry.x = 64;
  entry.y = 32;
  entry.cropWidth = 16;
  entry.cropHeight = 8;
  entry.texture = static_cast<int16_t>(page);
  const int64_t handle = Texture_EntryHandle(&entry);
  D3D_PrimitiveBegin(DEVPT_POINTLIST, handle);
  EXPECT_EQ(D3D_Primitive().texture, page);
  D3D_VertexTexture(0, 0, 0, 1, 1);
  D3D_VertexTexture(0, 0, 0, 0, 0);
  D3D_PrimitiveEnd();
  ASSERT_EQ(Points().count, 2);
  EXPECT_FLOAT_EQ(Points().vertices[0].u, 80.0f / 256);
  EXPECT_FLOAT_EQ(Points().vertices[0].v, 40.0f / 128);
  EXPECT_FLOAT_EQ(Points().vertices[1].u, 64.0f / 256);
  EXPECT_FLOAT_EQ(Points().vertices[1].v, 32.0f / 128);

  // A plain id has no entry; forged numbers and an entry whose page is gone
  // give no texture, and nothing is read through them.
  D3D_PrimitiveBegin(DEVPT_POINTLIST, page);
  EXPECT_EQ(D3D_Primitive().texture, page);
  EXPECT_EQ(D3D_Primitive().entry, nullptr);
  for (const int64_t forged : {int64_t{16385}, handle + 1, int64_t{-5}, int64_t{0x7FFFFFF0}}) {
    D3D_PrimitiveBegin(DEVPT_POINTLIST, forged);
    EXPECT_EQ(D3D_Primitive().texture, -1) << forged;
    EXPECT_EQ(D3D_Primitive().entry, nullptr) << forged;
  }
  Texture_Free(page);
  D3D_PrimitiveBegin(DEVPT_POINTLIST, handle);
  EXPECT_EQ(D3D_Primitive().texture, -1);
  EXPECT_EQ(D3D_Primitive().entry, nullptr);
  Texture_UnregisterEntry(&entry);
}

TEST_F(Builder, ShapesOfRevolutionClampTheirStepsAndBuildTheirBands) {
  struct Case {
    const char* shape;
    int steps;
    bool closed;
    int triangles;
  };
  // Sides s: a strip of s + 1 pairs (2s triangles) and caps of s triangles.
  const Case cases[] = {
      {"cylinder", 1, true, 3 * 2 + 3 + 3},       {"cylinder", 200, false, 128 * 2},
      {"cylinder", 24, true, 48 + 24 + 24},       {"cone", 24, true, 48 + 24},
      {"cone", 24, false, 48},                    {"ellipsoid", 24, false, 12 * 48},
      {"ellipsoid", 3, false, 2 * 6},
  };
  for (const Case& c : cases) {
    GraphicsRecorder_Free(&recorder_);
    const std::string shape = c.shape;
    if (shape == "cylinder") D3D_DrawCylinder(-1, -1, -1, 1, 1, 1, -1, 1, 1, c.closed, c.steps);
    if (shape == "cone") D3D_DrawCone(-1, -1, -1, 1, 1, 1, -1, 1, 1, c.closed, c.steps);
    if (shape == "ellipsoid") D3D_DrawEllipsoid(-1, -1, -1, 1, 1, 1, -1, 1, 1, c.steps);
    EXPECT_EQ(Triangles().count, 3 * c.triangles) << c.shape << " " << c.steps;
  }
}

TEST_F(Builder, AClosedCylinderDrawsItsTopCapFirstAndItsBottomCapLastWithFixedUvs) {
  D3D_DrawCylinder(0, 0, 0, 10, 10, 20, -1, 2, 3, true, 4);
  // Caps of 4 triangles each around a strip of 8.
  ASSERT_EQ(Triangles().count, 3 * (4 + 8 + 4));
  const Vertex* t = Triangles().vertices;
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(t[i].z, 20.0f);
    EXPECT_EQ(t[i].nz, 1.0f);
    EXPECT_EQ(t[i].u, 0.0f);
    EXPECT_EQ(t[i].v, 3.0f);
  }
  for (int i = 36; i < 48; ++i) {
    EXPECT_EQ(t[i].z, 0.0f);
    EXPECT_EQ(t[i].nz, -1.0f);
    EXPECT_EQ(t[i].u, 0.0f);
    EXPECT_EQ(t[i].v, 0.0f);
  }
  // The side's first ring point sits at angle 0 on the +x radius, with the
  // repeats as its texture coordinates' range.
  EXPECT_EQ(t[12].x, 10.0f);
  EXPECT_EQ(t[12].y, 5.0f);
  EXPECT_EQ(t[12].nx, 1.0f);
  float maxU = 0;
  for (int i = 12; i < 36; ++i) maxU = std::max(maxU, t[i].u);
  EXPECT_EQ(maxU, 2.0f);
}

TEST_F(Builder, ABlockHasSixFacesWoundOneWayWithOutwardNormals) {
  D3D_DrawBlock(0, 0, 0, 10, 20, 30, -1, 1, 1);
  ASSERT_EQ(Triangles().count, 36);
  const Vertex* t = Triangles().vertices;
  const float centre[3] = {5, 10, 15};
  for (int i = 0; i < 36; i += 3) {
    // Every triangle's corners turn the same way about its face normal, and
    // the normal points away from the centre.
    const float ax = t[i + 1].x - t[i].x, ay = t[i + 1].y - t[i].y, az = t[i + 1].z - t[i].z;
    const float bx = t[i + 2].x - t[i].x, by = t[i + 2].y - t[i].y, bz = t[i + 2].z - t[i].z;
    const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    const float along = cx * t[i].nx + cy * t[i].ny + cz * t[i].nz;
    const float outward =
        (t[i].x - centre[0]) * t[i].nx + (t[i].y - centre[1]) * t[i].ny + (t[i].z - centre[2]) * t[i].nz;
    EXPECT_GT(outward, 0.0f) << "triangle " << i / 3;
    EXPECT_GT(along, 0.0f) << "triangle " << i / 3;
  }
}

TEST_F(Builder, AWallOrFloorOfNoLengthDrawsNothingAndKeepsTheRepeatSetting) {
  for (const bool repeat : {false, true}) {
    Graphics_SetRepeat(repeat);
    D3D_DrawWall(5, 5, 0, 5, 5, 10, -1, 1, 1);
    D3D_DrawFloor(5, 0, 3, 5, 10, 3, -1, 1, 1);
    EXPECT_EQ(Graphics_GetRepeat(), repeat);
    D3D_DrawWall(0, 0, 0, 10, 0, 10, -1, 1, 1);
    EXPECT_EQ(Graphics_GetRepeat(), repeat);
  }
  ASSERT_EQ(Triangles().count, 2 * 6);
  // A wall along +x faces -y.
  EXPECT_EQ(Triangles().vertices[0].ny, -1.0f);
  Graphics_SetRepeat(false);
}

TEST(GraphicsRecorder, StripsFansAndLineStripsBecomeLists) {
  const Vertex a = V(1), b = V(2), c = V(3), d = V(4), e = V(5);
  GraphicsRecorder r;
  const Vertex strip[] = {a, b, c, d};
  GraphicsRecorder_AddPrimitive(&r, DEVPT_TRIANGLESTRIP, 4, strip);
  EXPECT_EQ(Xs(r.lists[RECORDER_TRIANGLES]), (std::vector<float>{1, 2, 3, 4, 3, 2}));
  GraphicsRecorder_Free(&r);

  const Vertex fan[] = {a, b, c, d, e};
  GraphicsRecorder_AddPrimitive(&r, DEVPT_TRIANGLEFAN, 5, fan);
  EXPECT_EQ(Xs(r.lists[RECORDER_TRIANGLES]), (std::vector<float>{1, 2, 3, 1, 3, 4, 1, 4, 5}));

  const Vertex lines[] = {a, b, c};
  GraphicsRecorder_AddPrimitive(&r, DEVPT_LINESTRIP, 3, lines);
  EXPECT_EQ(Xs(r.lists[RECORDER_LINES]), (std::vector<float>{1, 2, 2, 3}));
  // Too short to make a line or a triangle: nothing.
  GraphicsRecorder_AddPrimitive(&r, DEVPT_LINESTRIP, 1, lines);
  GraphicsRecorder_AddPrimitive(&r, DEVPT_TRIANGLESTRIP, 2, lines);
  GraphicsRecorder_AddPrimitive(&r, DEVPT_TRIANGLEFAN, 2, lines);
  EXPECT_EQ(r.lists[RECORDER_LINES].count, 4);
  EXPECT_EQ(r.lists[RECORDER_TRIANGLES].count, 9);
  // Point lists and unknown kinds are points.
  GraphicsRecorder_AddPrimitive(&r, DEVPT_POINTLIST, 2, lines);
  GraphicsRecorder_AddPrimitive(&r, 42, 1, lines);
  EXPECT_EQ(Xs(r.lists[RECORDER_POINTS]), (std::vector<float>{1, 2, 1}));
  GraphicsRecorder_Free(&r);
}

TEST(GraphicsRecorder, ListsGrowByDoublingAndShrinkToTheirCount) {
  SVertexNormalTexColour* v = nullptr;
  int capacity = 0, count = 0;
  v = GraphicsRecorder_Reserve(v, capacity, count, 5);
  EXPECT_EQ(capacity, 5);
  EXPECT_EQ(count, 5);
  for (int i = 0; i < 5; ++i) v[i] = V(static_cast<float>(i));
  v = GraphicsRecorder_Reserve(v, capacity, count, 6);
  EXPECT_EQ(capacity, 20);
  EXPECT_EQ(count, 11);
  EXPECT_EQ(v[4].x, 4.0f);
  v = GraphicsRecorder_Reserve(v, capacity, count, 0);
  EXPECT_EQ(count, 11);
  v = GraphicsRecorder_Reserve(v, capacity, count, -1);
  EXPECT_EQ(capacity, 11);
  EXPECT_EQ(v[4].x, 4.0f);
  // A list that would pass the limit is refused and left as it was.
  EXPECT_EQ(GraphicsRecorder_Reserve(v, capacity, count, kRecorderMaxVertices), nullptr);
  EXPECT_EQ(count, 11);
  EXPECT_EQ(capacity, 11);
  MemoryManager_Free(v);
}

TEST(GraphicsRecorder, RecolouringChangesOnlyTheVerticesOfTheRecordedColour) {
  GraphicsRecorder r;
  r.colour = 0xFF00FF00;
  Vertex own = V(1), follows = V(2);
  own.colour = 0xFF010000;
  follows.colour = 0xFF00FF00;
  const Vertex points[] = {own, follows, follows};
  GraphicsRecorder_AddPrimitive(&r, DEVPT_POINTLIST, 3, points);
  GraphicsRecorder_SetColour(&r, 0xFF0000FF);
  EXPECT_EQ(r.colour, 0xFF0000FEu);
  EXPECT_EQ(r.lists[RECORDER_POINTS].vertices[0].colour, 0xFF010000u);
  EXPECT_EQ(r.lists[RECORDER_POINTS].vertices[1].colour, 0xFF0000FEu);
  EXPECT_EQ(r.lists[RECORDER_POINTS].vertices[2].colour, 0xFF0000FEu);
  GraphicsRecorder_Free(&r);
}

}  // namespace
