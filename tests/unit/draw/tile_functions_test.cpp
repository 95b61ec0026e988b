// The tile functions on the current room: getters and setters by id with the
// message of a missing tile, tile_add and its defaults, the id arrays, and the
// layer operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/function_table.h"
#include "draw/background.h"
#include "draw/draw_startup.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

// Calls the tile functions by name against a room that the fixture owns. SetUp fills the function
// table, fixes the id counters, makes one background for tile_add to name and points
// g_runState.currentRoom at room_; TearDown puts the saved pointer back, since room_ dies with the
// fixture. The tests keep the ids that tile_add returns and check the effect through the getter
// functions or directly in room_.
class TileFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_FreeTable();
    InitGraphicFunctions();
    Instance_SetIdCounters(100000, 1000);
    background_ = Background_New();
    saved_ = g_runState.currentRoom;
    g_runState.currentRoom = &room_;
  }
  void TearDown() override {
    g_runState.currentRoom = saved_;
    Background_Delete(background_);
    Function_FreeTable();
  }
  // tile_add wants the region's size before the position, while this helper takes the size last so
  // that it can be left out. The region starts at (0, 0) of the background.
  double Add(double x, double y, double depth, double width = 10, double height = 10) {
    return CallReal("tile_add", {background_, 0, 0, width, height, x, y, depth});
  }
  // Copies row 0 of an array result. A result that is no array, or has no rows, gives an empty
  // vector, which then fails the comparison instead of being read through a bad pointer.
  std::vector<double> Array(const TestValue& v) {
    std::vector<double> out;
    if (v.Kind() != VALUE_ARRAY || !v.v.arr || v.v.arr->rowCount < 1) return out;
    for (int i = 0; i < v.v.arr->rows[0].length; ++i) out.push_back(RefArrayRow_Values(&v.v.arr->rows[0])[i].real);
    return out;
  }

  int32_t background_ = -1;
  CRoom room_;
  CRoom* saved_ = nullptr;
};

TEST_F(TileFunctions, AnAddedTileHasItsFieldsAndTheDefaults) {
  const double id = CallReal("tile_add", {background_, 1, 2, 30, 40, 5.5, 6.5, 100});
  // The tile counter was set to 1000 in SetUp and is raised before use, so the first id is 1001.
  EXPECT_EQ(id, 1001);
  // Visibility, both scales, blend and alpha are not passed to tile_add, so these rows check its
  // defaults; blend 16777215 is 0xFFFFFF, white.
  const std::vector<std::pair<const char*, double>> fields = {
      {"tile_get_x", 5.5},      {"tile_get_y", 6.5},      {"tile_get_left", 1},       {"tile_get_top", 2},
      {"tile_get_width", 30},   {"tile_get_height", 40},  {"tile_get_depth", 100},    {"tile_get_visible", 1},
      {"tile_get_xscale", 1},   {"tile_get_yscale", 1},   {"tile_get_blend", 16777215}, {"tile_get_alpha", 1},
      {"tile_get_background", background_}};
  for (const auto& [name, value] : fields) EXPECT_EQ(CallReal(name, {id}), value) << name;
  EXPECT_EQ(CallReal("tile_exists", {id}), 1);
  EXPECT_EQ(CallReal("tile_get_count", {}), 1);
  EXPECT_EQ(CallReal("tile_get_id", {0}), id);
  EXPECT_EQ(CallReal("tile_get_id", {1}), -1);
  EXPECT_EQ(CallReal("tile_get_id", {-1}), -1);
}

TEST_F(TileFunctions, SettersChangeTheRecordInPlace) {
  const double id = Add(0, 0, 5);
  CallFunction("tile_set_visible", {id, 0});
  CallFunction("tile_set_background", {id, 77});  // accepted unchecked
  CallFunction("tile_set_region", {id, 3, 4, 5, 6});
  CallFunction("tile_set_position", {id, 7.25, 8.5});
  CallFunction("tile_set_depth", {id, -3});
  CallFunction("tile_set_scale", {id, 2, 0.5});
  CallFunction("tile_set_blend", {id, 0x112233});
  CallFunction("tile_set_alpha", {id, 0.25});
  // Reading the record itself keeps a setter and a getter with the same mistake from hiding each
  // other. The fractions used, such as 7.25 and 0.25, are exact in a float, so plain equality
  // works.
  const RoomTile& t = room_.tiles[0];
  EXPECT_EQ(t.visible, 0);
  EXPECT_EQ(t.background, 77);
  EXPECT_EQ((std::vector<int>{t.left, t.top, t.width, t.height}), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(t.x, 7.25f);
  EXPECT_EQ(t.y, 8.5f);
  EXPECT_EQ(t.depth, -3.0f);
  EXPECT_EQ(t.xscale, 2.0f);
  EXPECT_EQ(t.yscale, 0.5f);
  EXPECT_EQ(t.blend, 0x112233);
  EXPECT_EQ(t.alpha, 0.25f);
}

TEST_F(TileFunctions, AMissingTileIsReportedByEveryLookUpButTileExists) {
  ErrorCapture capture;
  // One real tile gives the search a record to pass over, and the count of 1 further down shows
  // that the failed tile_delete removed nothing.
  Add(0, 0, 0);
  for (const char* getter : {"tile_get_x", "tile_get_alpha", "tile_get_visible", "tile_get_background"}) {
    // The marker 99 must turn into 0: a getter for a missing tile does write a result, unlike the
    // id arrays of an empty room.
    EXPECT_EQ(CallFunction(getter, {4242}, nullptr, nullptr, 99).Real(), 0) << getter;
    EXPECT_NE(capture.Take().find("Tile does not exist."), std::string::npos) << getter;
  }
  CallFunction("tile_set_alpha", {4242, 0.5});
  EXPECT_NE(capture.Take().find("Tile does not exist."), std::string::npos);
  CallFunction("tile_delete", {4242});
  EXPECT_NE(capture.Take().find("Tile does not exist."), std::string::npos);
  EXPECT_EQ(room_.tileCount, 1);
  EXPECT_EQ(CallReal("tile_exists", {4242}), 0);
  // This relies on Take emptying the capture; the messages of the earlier calls would otherwise
  // still be found.
  EXPECT_EQ(capture.Take().find("Tile does not exist."), std::string::npos);
}

TEST_F(TileFunctions, AddingWithAMissingBackgroundFails) {
  ErrorCapture capture;
  EXPECT_EQ(CallReal("tile_add", {background_ + 5, 0, 0, 8, 8, 0, 0, 0}), -1);
  EXPECT_NE(capture.Take().find("Background does not exist."), std::string::npos);
  EXPECT_EQ(room_.tileCount, 0);
}

TEST_F(TileFunctions, IdArraysHoldZeroWhenNothingMatchesAndNothingInAnEmptyRoom) {
  ErrorCapture capture;
  // The result is left as the caller set it (the marker 99).
  EXPECT_EQ(CallFunction("tile_get_ids", {}, nullptr, nullptr, 99).Real(), 99);
  EXPECT_EQ(CallFunction("tile_get_ids_at_depth", {5}, nullptr, nullptr, 99).Real(), 99);
  const double a = Add(0, 0, 5), b = Add(0, 0, 7), c = Add(0, 0, 5);
  EXPECT_EQ(Array(CallFunction("tile_get_ids", {})), (std::vector<double>{a, b, c}));
  EXPECT_EQ(Array(CallFunction("tile_get_ids_at_depth", {5})), (std::vector<double>{a, c}));
  // No match gives one element holding 0, not an empty array, so the array's length alone does not
  // tell a script whether a tile was found.
  EXPECT_EQ(Array(CallFunction("tile_get_ids_at_depth", {6})), (std::vector<double>{0}));
  // The room has tiles by now, so the untouched marker comes from the surplus argument and not
  // from an empty room.
  EXPECT_EQ(CallFunction("tile_get_ids", {1}, nullptr, nullptr, 99).Real(), 99);
  EXPECT_NE(capture.Take().find("Incorrect argument count"), std::string::npos);
}

TEST_F(TileFunctions, LayersAreEveryTileOfOneDepth) {
  const double a = Add(0, 0, 1000000), b = Add(20, 0, 1000000), other = Add(0, 0, 3);
  CallFunction("tile_layer_shift", {1000000, 16, 0});
  EXPECT_EQ(CallReal("tile_get_x", {a}), 16);
  EXPECT_EQ(CallReal("tile_get_x", {b}), 36);
  EXPECT_EQ(CallReal("tile_get_x", {other}), 0);
  CallFunction("tile_layer_hide", {1000000});
  EXPECT_EQ(CallReal("tile_get_visible", {b}), 0);
  EXPECT_EQ(CallReal("tile_get_visible", {other}), 1);
  CallFunction("tile_layer_show", {1000000});
  EXPECT_EQ(CallReal("tile_get_visible", {b}), 1);
  // This moves the whole layer, so the calls below have to name depth 9; nothing is left at
  // 1000000.
  CallFunction("tile_layer_depth", {1000000, 9});
  EXPECT_EQ(CallReal("tile_get_depth", {a}), 9);
  // After the shift by 16, b covers x 36 to 46 and a covers 16 to 26, so the point (40, 5) hits b
  // alone. Without the shift b would end at 30 and be missed.
  CallFunction("tile_layer_delete_at", {9, 40, 5});
  EXPECT_EQ(CallReal("tile_exists", {b}), 0);
  EXPECT_EQ(CallReal("tile_exists", {a}), 1);
  CallFunction("tile_layer_delete", {9});
  EXPECT_EQ(CallReal("tile_get_count", {}), 1);
  CallFunction("tile_delete", {other});
  EXPECT_EQ(CallReal("tile_get_count", {}), 0);
}

// Two tiles of one depth under the point: the one whose centre is nearer; on
// equal distances the earlier one.
TEST_F(TileFunctions, FindingAtAPointPicksTheNearestCentre) {
  const double wide = Add(0, 0, 2, 100, 100);  // centre (50, 50)
  const double small = Add(10, 10, 2, 10, 10);  // centre (15, 15)
  // Both tiles cover (12, 12): the small centre is about 4 away, the wide one about 54.
  EXPECT_EQ(CallReal("tile_layer_find", {2, 12, 12}), small);
  // The small tile ends at 20, so only the wide one covers this point.
  EXPECT_EQ(CallReal("tile_layer_find", {2, 60, 60}), wide);
  EXPECT_EQ(CallReal("tile_layer_find", {3, 12, 12}), -1);
  const double twin = Add(0, 0, 4, 10, 10), second = Add(0, 0, 4, 10, 10);
  EXPECT_EQ(CallReal("tile_layer_find", {4, 5, 5}), twin);
  // Distinct ids make the check above meaningful: it really chose between two tiles.
  EXPECT_NE(twin, second);
}

}  // namespace
