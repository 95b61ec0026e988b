// Motion-planning grids: creation limits, cells and rectangles, instances,
// breadth-first routes and the cells they leave behind.
#include "gameplay/mp_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/function_table.h"
#include "gameplay/gameplay_startup.h"
#include "world/path.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/world_fixture.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

// Each test gets an empty set of grids and one fresh path, into which the searches write their
// routes. Teardown deletes all grids, which matters because tests expect the first grid they
// create to have id 0.
class MPGridTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Function_FreeTable();
    InitGameFunctions();
    Path_Init();
    path = Path_Add();
  }
  void TearDown() override {
    MPGrid_DeleteAll();
    Path_FreeAll();
    Function_FreeTable();
    WorldFixture::TearDown();
  }
  // The result starts at -123, so a function that leaves it unwritten can be told from one that
  // answers 0 or -1.
  double Real(const char* name, const std::vector<TestValue>& arguments, CInstance* self = nullptr) {
    return CallFunction(name, arguments, self, nullptr, -123.0).Real();
  }
  Points PathPoints() const {
    Points out;
    const CPath* p = Path_Get(path);
    for (int32_t i = 0; i < p->GetNumber(); ++i) out.emplace_back(p->GetPoint(i).x, p->GetPoint(i).y);
    return out;
  }
  // Every cell is -1 or 0, as between searches.
  static void ExpectNoDistancesLeft(const CGrid* grid) {
    for (int32_t i = 0; i < grid->Columns(); ++i) {
      for (int32_t j = 0; j < grid->Rows(); ++j) {
        const int32_t v = grid->GetCell(i, j);
        // Any other value would be a step count left by a search, which the next search would meet
        // in place of an open cell.
        EXPECT_TRUE(v == 0 || v == -1) << i << "," << j << " holds " << v;
      }
    }
  }

  int32_t path = -1;
};

TEST_F(MPGridTest, CellSizesAndCountsBelowOneOrTooManyCellsGiveMinusOne) {
  ErrorCapture capture;
  // The last two rows have valid sizes but too many cells: 1 << 13 each way makes 2^26, and the
  // largest int squared does not even fit in 32 bits.
  const struct {
    int columns, rows, width, height;
  } bad[] = {{10, 10, 0, 10}, {10, 10, 10, 0}, {0, 10, 10, 10}, {10, -1, 10, 10}, {10, 10, -5, 10},
             {1 << 13, 1 << 13, 1, 1}, {2147483647, 2147483647, 1, 1}};
  for (const auto& b : bad) {
    EXPECT_EQ(Real("mp_grid_create", {0, 0, b.columns, b.rows, b.width, b.height}), -1)
        << b.columns << "x" << b.rows << " of " << b.width << "x" << b.height;
    EXPECT_NE(capture.Take().find("mp_grid_create"), std::string::npos);
  }
  // 1 << 12 each way, 2^24 cells, is still accepted. Getting id 0 also shows that the failed
  // attempts used up no slot.
  EXPECT_EQ(Real("mp_grid_create", {0, 0, 1 << 12, 1 << 12, 1, 1}), 0);
}

TEST_F(MPGridTest, ADestroyedSlotIsReusedAndMissingIdsDoNothing) {
  EXPECT_EQ(Real("mp_grid_create", {0, 0, 4, 4, 8, 8}), 0);
  EXPECT_EQ(Real("mp_grid_create", {0, 0, 4, 4, 8, 8}), 1);
  Real("mp_grid_destroy", {0});
  EXPECT_EQ(MPGrid_Get(0), nullptr);
  // On a missing grid a cell reads as -1, the same as a blocked one, and a search answers 0 for no
  // route.
  EXPECT_EQ(Real("mp_grid_get_cell", {0, 1, 1}), -1);
  EXPECT_EQ(Real("mp_grid_path", {0, path, 1, 1, 20, 20, false}), 0);
  Real("mp_grid_add_cell", {7, 0, 0});
  // The freed slot 0 is filled first. Grid 1 still exists, so the next one has to take slot 2.
  EXPECT_EQ(Real("mp_grid_create", {0, 0, 4, 4, 8, 8}), 0);
  EXPECT_EQ(Real("mp_grid_create", {0, 0, 4, 4, 8, 8}), 2);
}

TEST_F(MPGridTest, CellsAndRectangles) {
  // The origin is (100, 50) and cells are 10 wide and 20 high. The unequal numbers would show a
  // mix-up of the two axes.
  const int32_t id = MPGrid_Create(100, 50, 10, 10, 10, 20);
  CGrid* grid = MPGrid_Get(id);
  Real("mp_grid_add_cell", {id, 3, 4});
  Real("mp_grid_add_cell", {id, 10, 0});  // outside: nothing
  EXPECT_EQ(Real("mp_grid_get_cell", {id, 3, 4}), -1);
  EXPECT_EQ(Real("mp_grid_get_cell", {id, 3, 5}), 0);
  // A cell outside the grid reads as blocked, so -1 here does not mean that anything was added.
  EXPECT_EQ(Real("mp_grid_get_cell", {id, -1, 0}), -1);
  Real("mp_grid_clear_cell", {id, 3, 4});
  EXPECT_EQ(grid->GetCell(3, 4), 0);

  // Corners in either order block the same cells: columns 0..2 (x 100..129),
  // rows 0..1 (y 50..89).
  Real("mp_grid_add_rectangle", {id, 129, 89, 100, 50});
  // Cells are collected column by column, which is why cell (i, j) is looked up at i * 10 + j
  // further down.
  std::vector<int32_t> reversed;
  for (int32_t i = 0; i < 10; ++i) {
    for (int32_t j = 0; j < 10; ++j) reversed.push_back(grid->GetCell(i, j));
  }
  Real("mp_grid_clear_all", {id});
  Real("mp_grid_add_rectangle", {id, 100, 50, 129, 89});
  for (int32_t i = 0; i < 10; ++i) {
    for (int32_t j = 0; j < 10; ++j) {
      EXPECT_EQ(grid->GetCell(i, j), (i <= 2 && j <= 1) ? -1 : 0) << i << "," << j;
      EXPECT_EQ(grid->GetCell(i, j), reversed[static_cast<size_t>(i * 10 + j)]);
    }
  }
  // Clipped at the grid's edges, and a rectangle wholly outside does nothing.
  Real("mp_grid_clear_rectangle", {id, -1000, -1000, 105, 55});
  EXPECT_EQ(grid->GetCell(0, 0), 0);
  EXPECT_EQ(grid->GetCell(1, 0), -1);
  Real("mp_grid_add_rectangle", {id, 5000, 5000, 6000, 6000});
  EXPECT_EQ(grid->GetCell(9, 9), 0);
  // (195 - 100) / 10 and (245 - 50) / 20 both come to cell 9, the last one. What reaches beyond
  // the grid is cut off.
  Real("mp_grid_add_rectangle", {id, 195, 245, 100000, 100000});
  EXPECT_EQ(grid->GetCell(9, 9), -1);
}

TEST_F(MPGridTest, AStraightRouteRunsThroughTheCellCentres) {
  const int32_t id = MPGrid_Create(0, 0, 10, 10, 10, 10);
  EXPECT_EQ(Real("mp_grid_path", {id, path, 5, 5, 35, 5, false}), 1);
  EXPECT_EQ(PathPoints(), (Points{{5, 5}, {15, 5}, {25, 5}, {35, 5}}));
  EXPECT_FALSE(Path_Get(path)->GetClosed());
  EXPECT_EQ(Path_Get(path)->GetKind(), kPathKindStraight);
  ExpectNoDistancesLeft(MPGrid_Get(id));
  // Start and goal in one cell: just the two points.
  EXPECT_EQ(Real("mp_grid_path", {id, path, 1, 2, 8, 9, true}), 1);
  EXPECT_EQ(PathPoints(), (Points{{1, 2}, {8, 9}}));
}

TEST_F(MPGridTest, RoutesGoAroundWallsAndDiagonalsNeedBothSidesOpen) {
  const int32_t id = MPGrid_Create(0, 0, 5, 5, 10, 10);
  CGrid* grid = MPGrid_Get(id);
  // A diagonal step from (0, 0) to (1, 1).
  EXPECT_EQ(Real("mp_grid_path", {id, path, 5, 5, 15, 15, true}), 1);
  EXPECT_EQ(PathPoints(), (Points{{5, 5}, {15, 15}}));
  // With (1, 0) blocked the corner may not be cut: through (0, 1) instead.
  grid->AddCell(1, 0);
  EXPECT_EQ(Real("mp_grid_path", {id, path, 5, 5, 15, 15, true}), 1);
  EXPECT_EQ(PathPoints(), (Points{{5, 5}, {5, 15}, {15, 15}}));
  // A wall down column 2 with a gap at the bottom row.
  grid->ClearAll();
  // Rows 0 to 3 of the column are blocked, so the one way through is cell (2, 4), whose centre is
  // (25, 45).
  for (int32_t j = 0; j < 4; ++j) grid->AddCell(2, j);
  EXPECT_EQ(Real("mp_grid_path", {id, path, 5, 5, 45, 5, false}), 1);
  const Points route = PathPoints();
  // Twelve steps round the wall: start, 11 centres, goal, through the gap.
  ASSERT_EQ(route.size(), 13u);
  // Several routes are equally short, so only the gap is looked for, as each of them has to pass
  // it.
  EXPECT_NE(std::find(route.begin(), route.end(), std::pair<float, float>{25, 45}), route.end());
  ExpectNoDistancesLeft(grid);
}

TEST_F(MPGridTest, SearchesThatCannotStartOrArriveFailAndLeaveThePath) {
  const int32_t id = MPGrid_Create(10, 10, 4, 4, 10, 10);
  CGrid* grid = MPGrid_Get(id);
  // A known point is put in beforehand, so that a failed search which cleared or changed the path
  // would show.
  Path_Get(path)->AddPoint(1, 1, 100);
  grid->AddCell(3, 3);
  for (int32_t j = 0; j < 4; ++j) grid->AddCell(2, j);
  // The grid covers 10 up to but not including 50, since (50 - 10) / 10 = 4 is one past the last
  // column. A start at 9 gives -0.1, which would pass for column 0 if it were merely cut to a
  // whole number.
  const struct {
    int xs, ys, xg, yg;
  } cases[] = {
      {50, 15, 15, 15},  // start on the right edge
      {9, 15, 15, 15},   // start left of the grid
      {15, 15, 15, 50},  // goal below the grid
      {45, 45, 15, 15},  // start blocked
      {15, 15, 45, 45},  // goal blocked
      {15, 15, 45, 15},  // the wall cuts the grid in two
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real("mp_grid_path", {id, path, c.xs, c.ys, c.xg, c.yg, true}), 0) << c.xs << "," << c.ys;
    EXPECT_EQ(PathPoints(), (Points{{1, 1}}));
  }
  // The case with the full wall has valid ends and fails only after searching, so its step counts
  // must be cleared as well.
  ExpectNoDistancesLeft(grid);
}

TEST_F(MPGridTest, AMissingPathIsReportedAndTheResultLeftAlone) {
  const int32_t id = MPGrid_Create(0, 0, 4, 4, 10, 10);
  ErrorCapture capture;
  // A missing path writes no result and the marker survives, unlike a missing grid, which answers
  // 0.
  EXPECT_EQ(Real("mp_grid_path", {id, 99, 5, 5, 15, 5, false}), -123.0);
  EXPECT_NE(capture.Take().find("Trying to assign to a non-existing path."), std::string::npos);
}

TEST_F(MPGridTest, InstancesBlockTheCellsOfTheirBoundingBoxes) {
  const int32_t sprite = AddSprite(10, 10);
  AddObject(0, "obj_block", 0, sprite);
  AddObject(1, "obj_other", 0, sprite);
  CInstance* a = AddInstance(100001, 0, 15.0f, 15.0f);  // box 15..24: cells 1..2
  a->SetSpriteIndex(sprite);
  // b's box is 50..59, which fills cell (5, 5) alone.
  CInstance* b = AddInstance(100002, 1, 50.0f, 50.0f);
  b->SetSpriteIndex(sprite);
  const int32_t id = MPGrid_Create(0, 0, 10, 10, 10, 10);
  CGrid* grid = MPGrid_Get(id);
  // Object 0 has a as its only instance, so b's cell must stay open in the check below.
  Real("mp_grid_add_instances", {id, 0, false});
  for (int32_t i = 0; i < 10; ++i) {
    for (int32_t j = 0; j < 10; ++j) {
      EXPECT_EQ(grid->GetCell(i, j), (i >= 1 && i <= 2 && j >= 1 && j <= 2) ? -1 : 0) << i << "," << j;
    }
  }
  // -1 is the calling instance; an id names one instance.
  grid->ClearAll();
  // The caller is b, so its cell is blocked and a's cells stay open.
  Real("mp_grid_add_instances", {id, -1, false}, b);
  EXPECT_EQ(grid->GetCell(5, 5), -1);
  EXPECT_EQ(grid->GetCell(1, 1), 0);
  Real("mp_grid_add_instances", {id, 100001, true});
  EXPECT_EQ(grid->GetCell(2, 2), -1);
  // An index without an object does nothing.
  grid->ClearAll();
  Real("mp_grid_add_instances", {id, 55, false});
  ExpectNoDistancesLeft(grid);
  EXPECT_EQ(grid->GetCell(1, 1), 0);
}

}  // namespace
