#include "ds/ds_grid.h"

#include "core/console.h"
#include "ds_test_values.h"

namespace {

using GridTest = DsTest;

// Cell values of a grid of reals, row by row.
std::vector<double> Cells(const CDS_Grid& g) {
  std::vector<double> out;
  for (int32_t y = 0; y < g.Height(); ++y) {
    for (int32_t x = 0; x < g.Width(); ++x) out.push_back(g.Cell(x, y)->real);
  }
  return out;
}

void Number(CDS_Grid& g) {
  for (int32_t y = 0; y < g.Height(); ++y) {
    for (int32_t x = 0; x < g.Width(); ++x) g.SetCell(x, y, &Val(y * 10 + x));
  }
}

TEST_F(GridTest, NewCellsAreZeroAndNegativeSizesAreRefused) {
  CDS_Grid g(3, 2);
  EXPECT_EQ(Cells(g), std::vector<double>(6, 0.0));
  EXPECT_FALSE(g.Reset(-1, 4));
  EXPECT_EQ(g.Width(), 0);
  EXPECT_FALSE(g.Reset(100000, 100000));
  EXPECT_TRUE(g.Reset(0, 7));
  EXPECT_EQ(g.Height(), 7);
}

TEST_F(GridTest, AddJoinsStringsAndMultiplyOnlyTouchesReals) {
  Val cell("ab");
  DsGrid_ApplyOp(kDsGridOpAdd, &cell, &Val("cd"));
  EXPECT_EQ(cell.Text(), "abcd");
  DsGrid_ApplyOp(kDsGridOpMultiply, &cell, &Val(2));
  EXPECT_EQ(cell.Text(), "abcd");
  Val real(3);
  DsGrid_ApplyOp(kDsGridOpAdd, &real, &Val("s"));
  EXPECT_EQ(real.Text(), "s");
  Val n(3);
  DsGrid_ApplyOp(kDsGridOpAdd, &n, &Val(4));
  DsGrid_ApplyOp(kDsGridOpMultiply, &n, &Val(2));
  EXPECT_EQ(n.Real(), 14);
  const std::string longText(3000, 'x');
  Val big(longText.c_str());
  DsGrid_ApplyOp(kDsGridOpAdd, &big, &Val(longText.c_str()));
  EXPECT_EQ(big.Text().size(), 6000u);
}

TEST_F(GridTest, CellOpOutsideTheGridPrintsTheBoundsLine) {
  CDS_Grid g(4, 3);
  Debug_SetConsoleMirror(true);
  Debug_TakeConsoleText();
  g.CellOp(0, kDsGridOpAdd, 4, 1, &Val(1));
  EXPECT_EQ(Debug_TakeConsoleText(), "Grid 0, index out of bounds writing [4,1] - size is [4,3]\n");
  Debug_SetConsoleMirror(false);
  EXPECT_EQ(Cells(g), std::vector<double>(12, 0.0));
}

TEST_F(GridTest, RegionsClipAndTakeCornersInEitherOrder) {
  CDS_Grid a(6, 6);
  CDS_Grid b(6, 6);
  a.RegionOp(kDsGridOpSet, 5, 5, 2, 2, &Val(1));
  b.RegionOp(kDsGridOpSet, 2, 2, 5, 5, &Val(1));
  EXPECT_EQ(Cells(a), Cells(b));
  b.RegionOp(kDsGridOpSet, 10, 10, 20, 20, &Val(9));
  b.RegionOp(kDsGridOpSet, -10, -10, -1, -1, &Val(9));
  EXPECT_EQ(Cells(a), Cells(b));
  a.RegionOp(kDsGridOpAdd, -100, 0, 100, 0, &Val(5));
  for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(a.Cell(x, 0)->real, 5);
}

TEST_F(GridTest, DiskOfRadiusZeroTouchesOneCellOrNone) {
  CDS_Grid g(5, 5);
  g.DiskOp(kDsGridOpSet, 2, 3, 0, &Val(1));
  g.DiskOp(kDsGridOpSet, 2.5, 3, 0, &Val(7));
  std::vector<double> expected(25, 0.0);
  expected[3 * 5 + 2] = 1;
  EXPECT_EQ(Cells(g), expected);
  g.DiskOp(kDsGridOpSet, 2, 2, 1, &Val(2));
  EXPECT_EQ(g.Cell(2, 1)->real, 2);
  EXPECT_EQ(g.Cell(1, 1)->real, 0);  // the corner lies outside radius 1
  g.DiskOp(kDsGridOpSet, std::nan(""), 2, 1, &Val(3));
  g.DiskOp(kDsGridOpSet, 1e300, -1e300, 1e300, &Val(4));
  EXPECT_EQ(g.Cell(2, 1)->real, 2);
}

TEST_F(GridTest, GridRegionWithinOneGridReadsBeforeItWrites) {
  struct Case {
    int32_t xpos;
    std::vector<double> row;
  };
  for (const Case& c : {Case{1, {0, 0, 1, 2, 3, 5}}, Case{-1, {1, 2, 3, 3, 4, 5}}}) {
    CDS_Grid g(6, 1);
    for (int32_t x = 0; x < 6; ++x) g.SetCell(x, 0, &Val(x));
    g.GridRegionOp(kDsGridOpSet, &g, 0, 0, 3, 0, c.xpos, 0);
    EXPECT_EQ(Cells(g), c.row) << c.xpos;
  }
}

TEST_F(GridTest, GridRegionClipsToBothGrids) {
  CDS_Grid source(4, 4);
  Number(source);
  CDS_Grid dest(3, 3);
  dest.GridRegionOp(kDsGridOpSet, &source, 0, 0, 3, 3, 1, 1);
  EXPECT_EQ(Cells(dest), (std::vector<double>{0, 0, 0, 0, 0, 1, 0, 10, 11}));
  dest.GridRegionOp(kDsGridOpAdd, &source, -5, -5, 50, 50, INT32_MIN, INT32_MAX);
  EXPECT_EQ(Cells(dest), (std::vector<double>{0, 0, 0, 0, 0, 1, 0, 10, 11}));
}

TEST_F(GridTest, ResizeKeepsTheCellsInsideBothSizes) {
  CDS_Grid g(3, 3);
  Number(g);
  EXPECT_TRUE(g.Resize(2, 4));
  EXPECT_EQ(Cells(g), (std::vector<double>{0, 1, 10, 11, 20, 21, 0, 0}));
  EXPECT_TRUE(g.Resize(1, 1));
  EXPECT_EQ(Cells(g), std::vector<double>{0});
}

TEST_F(GridTest, SortPutsStringsBeforeRealsAscending) {
  CDS_Grid g(2, 3);
  g.SetCell(0, 0, &Val(1));
  g.SetCell(0, 1, &Val("b"));
  g.SetCell(0, 2, &Val(2));
  for (int32_t y = 0; y < 3; ++y) g.SetCell(1, y, &Val(y));
  g.Sort(0, 1);
  EXPECT_EQ(Val(*g.Cell(0, 0)).Text(), "b");
  EXPECT_EQ(g.Cell(0, 1)->real, 1);
  EXPECT_EQ(g.Cell(0, 2)->real, 2);
  EXPECT_EQ(g.Cell(1, 0)->real, 1);  // the rows move whole
  EXPECT_EQ(g.Cell(1, 1)->real, 0);
  g.Sort(0, -1);
  EXPECT_EQ(g.Cell(0, 0)->real, 2);
  EXPECT_EQ(g.Cell(0, 1)->real, 1);
  EXPECT_EQ(Val(*g.Cell(0, 2)).Text(), "b");
  const std::vector<double> before = {g.Cell(1, 0)->real, g.Cell(1, 1)->real, g.Cell(1, 2)->real};
  g.Sort(-1, 1);
  g.Sort(2, 1);
  EXPECT_EQ(before, (std::vector<double>{g.Cell(1, 0)->real, g.Cell(1, 1)->real, g.Cell(1, 2)->real}));
}

TEST_F(GridTest, SortSurvivesNaNs) {
  CDS_Grid g(1, 200);
  for (int32_t y = 0; y < 200; ++y) g.SetCell(0, y, &Val(y % 3 == 0 ? std::nan("") : 200.0 - y));
  g.Sort(0, 1);
  int nans = 0;
  for (int32_t y = 0; y < 200; ++y) nans += std::isnan(g.Cell(0, y)->real) ? 1 : 0;
  EXPECT_EQ(nans, 67);
}

TEST_F(GridTest, ShuffleKeepsTheValues) {
  CDS_Grid g(4, 5);
  Number(g);
  g.Shuffle();
  std::vector<double> cells = Cells(g);
  std::sort(cells.begin(), cells.end());
  CDS_Grid sorted(4, 5);
  Number(sorted);
  std::vector<double> expected = Cells(sorted);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(cells, expected);
  CDS_Grid empty(0, 3);
  empty.Shuffle();
}

TEST_F(GridTest, SumAndMeanCountOnlyReals) {
  CDS_Grid g(3, 1);
  g.SetCell(0, 0, &Val(1));
  g.SetCell(1, 0, &Val("abc"));
  g.SetCell(2, 0, &Val(2));
  Val r;
  g.GetSum(0, 0, 2, 0, &r);
  EXPECT_EQ(r.Real(), 3);
  g.GetMean(0, 0, 2, 0, &r);
  EXPECT_EQ(r.Real(), 1.5);
  g.GetMean(1, 0, 1, 0, &r);
  EXPECT_EQ(r.Real(), 0);
}

TEST_F(GridTest, MaxAndMinFollowTheKindOfTheFirstCell) {
  struct Case {
    std::vector<Val> cells;
    bool max;
    Val expected;
  };
  const Case cases[] = {
      {{Val("b"), Val(5), Val("c")}, true, Val("c")},
      {{Val(5), Val("z"), Val(7)}, true, Val(7)},
      {{Val(5), Val("a"), Val(3)}, false, Val(3)},
      {{Val("m"), Val("a"), Val(0)}, false, Val("a")},
  };
  for (const Case& c : cases) {
    CDS_Grid g(static_cast<int32_t>(c.cells.size()), 1);
    for (size_t i = 0; i < c.cells.size(); ++i) g.SetCell(static_cast<int32_t>(i), 0, &c.cells[i]);
    Val r;
    if (c.max) g.GetMax(0, 0, 10, 0, &r); else g.GetMin(0, 0, 10, 0, &r);
    EXPECT_EQ(Value_Compare(&r, &c.expected, 0.5), 0);
  }
  CDS_Grid g(3, 1);
  Val first(7);
  g.SetCell(0, 0, &Val(3));
  g.SetCell(1, 0, &first);
  g.SetCell(2, 0, &Val(7));
  Val r;
  g.GetMax(0, 0, 2, 0, &r);
  EXPECT_EQ(r.Real(), 7);
  Val untouched("caller's");
  g.GetMin(5, 5, 9, 9, &untouched);
  EXPECT_EQ(untouched.Text(), "caller's");
}

TEST_F(GridTest, ValueSearchGoesColumnByColumn) {
  CDS_Grid g(6, 6);
  g.SetCell(3, 0, &Val(8));
  g.SetCell(1, 5, &Val(8));
  g.SetCell(4, 4, &Val(0.1 + 0.2));
  Val r;
  g.ValueX(0, 0, 5, 5, &Val(8), &r);
  EXPECT_EQ(r.Real(), 1);
  g.ValueY(0, 0, 5, 5, &Val(8), &r);
  EXPECT_EQ(r.Real(), 5);
  g.ValueExists(0, 0, 5, 5, &Val(0.3), &r);
  EXPECT_EQ(r.Real(), 1);
  g.ValueExists(0, 0, 5, 5, &Val(0.4), &r);
  EXPECT_EQ(r.Real(), 0);
  g.ValueDiskX(2.5, 3, 0, &Val(0), &r);
  EXPECT_EQ(r.Real(), -1);
  g.GetDiskMean(2.5, 3, 0, &r);
  EXPECT_EQ(r.Real(), 0);
  g.ValueDiskY(1, 5, 0, &Val(8), &r);
  EXPECT_EQ(r.Real(), 5);
}

}  // namespace

namespace {

TEST_F(GridTest, AGridWithoutRowsCanBeWideAndStaysCheap) {
  CDS_Grid g(INT32_MAX, 0);
  EXPECT_EQ(g.Width(), INT32_MAX);
  g.RegionOp(kDsGridOpSet, 0, 0, INT32_MAX, INT32_MAX, &Val(1));
  Val r(5);
  g.GetSum(0, 0, INT32_MAX, 10, &r);
  EXPECT_EQ(r.Real(), 0);
  CDS_Grid other(3, 3);
  other.GridRegionOp(kDsGridOpSet, &g, 0, 0, INT32_MAX, 0, 0, 0);
  g.GridRegionOp(kDsGridOpSet, &other, 0, 0, 2, 2, 0, 0);
  EXPECT_TRUE(g.Resize(INT32_MAX - 1, 0));
  CDS_Grid back(1, 1);
  EXPECT_TRUE(back.ReadFromString(TakeText(g.WriteToString()).c_str(), false));
  EXPECT_EQ(back.Width(), INT32_MAX - 1);
  EXPECT_EQ(back.Height(), 0);
}

}  // namespace
