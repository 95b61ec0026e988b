// Motion-planning grids: a rectangle of the room cut into equal cells, each
// free (0) or blocked (-1), searched breadth-first for the shortest route
// between two points; the route becomes a path through the cell centres.
// Grids live in one table by id until destroyed or the program ends.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// The most cells one grid may hold (columns × rows).
constexpr int64_t kMPGridMaxCells = int64_t{1} << 24;

class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
  virtual ~CGrid();
  CGrid(const CGrid&) = delete;
  CGrid& operator=(const CGrid&) = delete;

  void ClearAll();
  void ClearCell(int32_t h, int32_t v) { SetCell(h, v, 0); }
  void AddCell(int32_t h, int32_t v) { SetCell(h, v, -1); }
  // The cell's value, -1 outside the grid.
  int32_t GetCell(int32_t h, int32_t v) const;
  // Room coordinates in any order; cells beyond the grid are cut off.
  void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { FillRectangle(x1, y1, x2, y2, 0); }
  void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { FillRectangle(x1, y1, x2, y2, -1); }
  // Blocks the cells under the instance's bounding box; with prec only those
  // whose rectangle meets the instance's shape.
  void AddInstance(CInstance* inst, bool prec);
  // The shortest route through free cells, four or (allowdiag) eight ways;
  // false when either point lies outside the grid or on a blocked cell, or
  // no route exists. The path is only changed on success.
  bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowdiag);
  void Draw() const;

  int32_t Columns() const { return columns_; }
  int32_t Rows() const { return rows_; }

 private:
  bool Inside(int64_t h, int64_t v) const { return h >= 0 && v >= 0 && h < columns_ && v < rows_; }
  int64_t Index(int32_t h, int32_t v) const { return static_cast<int64_t>(h) * rows_ + v; }
  void SetCell(int32_t h, int32_t v, int32_t value);
  // The cells covering the room rectangle, clipped; false when none.
  bool Range(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t* c1, int32_t* r1, int32_t* c2, int32_t* r2) const;
  void FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  bool CellOfPoint(int32_t x, int32_t y, int32_t* h, int32_t* v) const;

  int32_t left_, top_, cellWidth_, cellHeight_, columns_, rows_;
  int32_t* cells_ = nullptr;
  int64_t cellCount_ = 0;
};

// The new grid's id, or -1 (with a message) for a cell size or count below 1
// or more than kMPGridMaxCells cells.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth,
                      int32_t cellHeight);
void MPGrid_Destroy(int32_t id);
// Null for an id outside the table or of a destroyed grid.
CGrid* MPGrid_Get(int32_t id);
// Copies the cells (-1 or 0) into the ds_grid of the same size.
void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid);
// Applies AddInstance to the instances the target names (-1 self, -2 other,
// -3 all, an instance id or an object).
void MPGrid_AddInstances(CGrid* grid, CInstance* self, CInstance* other, int32_t target, bool prec);
void MPGrid_DeleteAll();
