// Run-time tiles of a room: adding, finding, layer operations and sorting.
#include <gtest/gtest.h>

#include <vector>

#include "world/room.h"

namespace {

// Coordinates and size are unscaled. The id is not set here, because AddTile hands one out.
RoomTile Tile(float x, float y, float depth, int32_t width = 10, int32_t height = 10) {
  RoomTile t;
  t.x = x;
  t.y = y;
  t.depth = depth;
  t.width = width;
  t.height = height;
  return t;
}

class RoomTilesTest : public ::testing::Test {
 protected:
  // The id counters are global, so each test starts them afresh. They hold the last id given,
  // which is why the first tile added gets 501 and not 500.
  void SetUp() override { Instance_SetIdCounters(100000, 500); }
  std::vector<float> Depths() const {
    std::vector<float> d;
    for (int32_t i = 0; i < room.tileCount; ++i) d.push_back(room.tiles[i].depth);
    return d;
  }
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < room.tileCount; ++i) ids.push_back(room.tiles[i].id);
    return ids;
  }
  CRoom room;
};

TEST_F(RoomTilesTest, AnEmptyRoomFindsNothingAndIgnoresLayerOperations) {
  EXPECT_EQ(room.FindTile(501), -1);
  EXPECT_EQ(room.FindTileAt(0.0f, 0.0f, 0.0f), -1);
  room.HideTileLayer(0.0f);
  room.ShowTileLayer(0.0f);
  room.ShiftTileLayer(0.0f, 1.0f, 1.0f);
  room.SetTileLayerDepth(0.0f, 5.0f);
  room.DeleteTileLayer(0.0f);
  room.DeleteTileLayerAt(0.0f, 1.0f, 1.0f);
  room.DeleteTile(0);
  room.SortTiles();
  EXPECT_EQ(room.tileCount, 0);
  EXPECT_EQ(room.tiles, nullptr);
}

TEST_F(RoomTilesTest, AddingGivesNewIdsAndGrowsByTen) {
  EXPECT_EQ(room.AddTile(Tile(0, 0, 100)), 0);
  EXPECT_EQ(room.tileCapacity, 10);
  EXPECT_EQ(room.tiles[0].id, 501);
  EXPECT_EQ(room.lastTileHit, 0);
  // With these ten the room holds eleven tiles. The eleventh no longer fits the capacity of 10, so
  // the array grows to 20. Ids run from 501 to 511, which puts id 507 at index 6.
  for (int i = 1; i < 11; ++i) room.AddTile(Tile(0, 0, 100));
  EXPECT_EQ(room.tileCapacity, 20);
  EXPECT_EQ(room.tiles[10].id, 511);
  EXPECT_EQ(g_lastTileId, 511);
  EXPECT_EQ(room.FindTile(507), 6);
  EXPECT_EQ(room.lastTileHit, 6);
  // The repeated lookup starts with lastTileHit already at index 6 and must give the same answer.
  EXPECT_EQ(room.FindTile(507), 6);
  EXPECT_EQ(room.FindTile(9999), -1);
}

TEST_F(RoomTilesTest, DeletingTheOnlyTileFreesTheArray) {
  room.AddTile(Tile(0, 0, 1));
  // Index 1 equals the count, so it is out of range and the call is ignored.
  room.DeleteTile(1);
  EXPECT_EQ(room.tileCount, 1);
  room.DeleteTile(0);
  EXPECT_EQ(room.tileCount, 0);
  EXPECT_EQ(room.tileCapacity, 0);
  EXPECT_EQ(room.tiles, nullptr);
  room.AddTile(Tile(0, 0, 1));
  EXPECT_EQ(room.tileCapacity, 10);
}

TEST_F(RoomTilesTest, DeletingKeepsTheOrderOfTheRest) {
  room.AddTile(Tile(0, 0, 1));
  room.AddTile(Tile(0, 0, 2));
  room.AddTile(Tile(0, 0, 1));
  room.AddTile(Tile(50, 50, 1));
  room.DeleteTile(1);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{501, 503, 504}));
  // Tiles 501, 503 and 504 all have depth 1, but only 504, which spans 50 to 60 on both axes,
  // contains the point (55, 55).
  room.DeleteTileLayerAt(1.0f, 55.0f, 55.0f);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{501, 503}));
  room.DeleteTileLayer(1.0f);
  EXPECT_EQ(room.tileCount, 0);
  EXPECT_EQ(room.tiles, nullptr);
}

TEST_F(RoomTilesTest, PointsOnTheLeftAndTopEdgesAreInside) {
  room.AddTile(Tile(10, 20, 0, 8, 4));
  // The tile covers x from 10 up to but not including 18, and y from 20 up to but not including
  // 24.
  struct Case {
    float x, y;
    int32_t found;
  } cases[] = {
      {10, 20, 0}, {17.9f, 23.9f, 0}, {18, 22, -1}, {12, 24, -1}, {9.9f, 22, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(room.FindTileAt(0.0f, c.x, c.y), c.found) << c.x << "," << c.y;
  EXPECT_EQ(room.FindTileAt(1.0f, 12, 22), -1);
  // Doubling the scale widens the tile from 8 to 16, so it now reaches x = 26 and contains 25.
  room.tiles[0].xscale = 2.0f;
  EXPECT_EQ(room.FindTileAt(0.0f, 25, 22), 0);
}

TEST_F(RoomTilesTest, TheNearestCentreWinsAndTiesGoToTheEarlierTile) {
  room.AddTile(Tile(0, 0, 5, 20, 20));   // centre (10, 10)
  room.AddTile(Tile(4, 4, 5, 20, 20));   // centre (14, 14)
  room.AddTile(Tile(8, 8, 5, 4, 4));     // centre (10, 10), same distance as 0
  // Tile 2 ends at 12 and does not contain the point. Of the others, centre (14, 14) is at squared
  // distance 2 and (10, 10) at 18.
  EXPECT_EQ(room.FindTileAt(5.0f, 13, 13), 1);
  EXPECT_EQ(room.FindTileAt(5.0f, 10, 10), 0);
  // All three tiles contain (9, 9). Tiles 0 and 2 tie at squared distance 2, so the lower index
  // wins.
  EXPECT_EQ(room.FindTileAt(5.0f, 9, 9), 0);
}

TEST_F(RoomTilesTest, LayerOperationsTouchOnlyThatDepth) {
  room.AddTile(Tile(0, 0, 100));
  room.AddTile(Tile(0, 0, 200));
  room.HideTileLayer(100.0f);
  EXPECT_EQ(room.tiles[0].visible, 0);
  EXPECT_EQ(room.tiles[1].visible, 1);
  // No tile lies at depth 300, so the hidden tile at 100 must stay hidden.
  room.ShowTileLayer(300.0f);
  EXPECT_EQ(room.tiles[0].visible, 0);
  room.ShowTileLayer(100.0f);
  EXPECT_EQ(room.tiles[0].visible, 1);
  room.ShiftTileLayer(200.0f, 3.0f, -4.0f);
  EXPECT_EQ(room.tiles[1].x, 3.0f);
  EXPECT_EQ(room.tiles[1].y, -4.0f);
  EXPECT_EQ(room.tiles[0].x, 0.0f);
  room.SetTileLayerDepth(200.0f, 50.0f);
  EXPECT_EQ(Depths(), (std::vector<float>{100, 50}));
}

TEST_F(RoomTilesTest, SortingIsDescendingAndStable) {
  room.AddTile(Tile(0, 0, 100));
  room.AddTile(Tile(0, 0, 200));
  room.AddTile(Tile(0, 0, 100));
  room.SortTiles();
  EXPECT_EQ(Depths(), (std::vector<float>{200, 100, 100}));
  EXPECT_EQ(Ids(), (std::vector<int32_t>{502, 501, 503}));
  // Sorting a sorted room must not swap 501 and 503, which share depth 100.
  room.SortTiles();
  EXPECT_EQ(Ids(), (std::vector<int32_t>{502, 501, 503}));
}

}  // namespace
