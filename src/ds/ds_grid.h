// ds_grid: a fixed-size rectangle of value cells, column x and row y, stored
// row after row. Region and disk operations clip to the grid.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/watch_guard.h"
#include "ds/ds_value.h"

// Cell operations of ds_grid_set/add/multiply and their region forms.
enum DsGridOp : int32_t {
  kDsGridOpSet = 1,
  kDsGridOpAdd = 2,
  kDsGridOpMultiply = 3,
};

void DsGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value);
// Row-sort order of two cells: reals by number, strings by bytes, and every
// other value before the reals.
int32_t DsGrid_SortCompare(const RValue* a, const RValue* b);

class CDS_Grid {
 public:
  CDS_Grid(int32_t width, int32_t height);
  ~CDS_Grid();
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  // Every cell the real 0 at the new size. A negative size, or more cells
  // than one structure may hold, leaves a 0 x 0 grid and gives false.
  bool Reset(int32_t width, int32_t height);
  bool Resize(int32_t width, int32_t height);
  void Assign(const CDS_Grid* source);
  void Clear(const RValue* value);

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  bool Contains(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
  // Cell (x, y); the caller keeps x and y inside the grid.
  RValue* Cell(int32_t x, int32_t y) { return &m_cells.items[static_cast<int64_t>(m_width) * y + x]; }
  const RValue* Cell(int32_t x, int32_t y) const {
    return &m_cells.items[static_cast<int64_t>(m_width) * y + x];
  }
  void SetCell(int32_t x, int32_t y, const RValue* value) { Value_Assign(Cell(x, y), value); }

  void CellOp(int32_t gridId, int32_t op, int32_t x, int32_t y, const RValue* value);
  // The console line of a single-cell access outside the grid (not an error).
  void ReportOutOfBounds(int32_t gridId, int32_t x, int32_t y) const;
  void RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
  void DiskOp(int32_t op, double xm, double ym, double r, const RValue* value);
  void GridRegionOp(int32_t op, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                    int32_t ypos);
  void Sort(int32_t column, int32_t direction);
  void Shuffle();

  // Queries: each writes into the result value.
  void GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) const;
  void GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) const;
  void GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) const;
  void GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) const;
  void GetDiskSum(double xm, double ym, double r, RValue* result) const;
  void GetDiskMean(double xm, double ym, double r, RValue* result) const;
  void GetDiskMax(double xm, double ym, double r, RValue* result) const;
  void GetDiskMin(double xm, double ym, double r, RValue* result) const;
  void ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value, RValue* result) const;
  void ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value, RValue* result) const;
  void ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value, RValue* result) const;
  void ValueDiskExists(double xm, double ym, double r, const RValue* value, RValue* result) const;
  void ValueDiskX(double xm, double ym, double r, const RValue* value, RValue* result) const;
  void ValueDiskY(double xm, double ym, double r, const RValue* value, RValue* result) const;

  // Visits the cells of a clipped rectangle or disk, column by column and
  // each column downward; f returns false to stop.
  template <typename F>
  void VisitRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, F&& f) const;
  template <typename F>
  void VisitDisk(double xm, double ym, double r, F&& f) const;

  // Text form (hex stream, tag 601, cells column by column).
  char* WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);
  // Takes over cells that the text reader built (width x height of them).
  void Adopt(int32_t width, int32_t height, DsSlots& cells);

 private:
  DsSlots m_cells;
  int32_t m_width = 0;
  int32_t m_height = 0;
};

template <typename F>
void CDS_Grid::VisitRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, F&& f) const {
  const int32_t xa = x1 < x2 ? x1 : x2;
  const int32_t xb = x1 < x2 ? x2 : x1;
  const int32_t ya = y1 < y2 ? y1 : y2;
  const int32_t yb = y1 < y2 ? y2 : y1;
  const int32_t left = xa > 0 ? xa : 0;
  const int32_t right = xb < m_width - 1 ? xb : m_width - 1;
  const int32_t top = ya > 0 ? ya : 0;
  const int32_t bottom = yb < m_height - 1 ? yb : m_height - 1;
  // A grid of 0 rows may still be very wide: do not walk its columns.
  if (top > bottom || left > right) return;
  // A watch pays for the cells it would visit.
  if (!WatchGuard_ChargeSteps(static_cast<uint64_t>(right - left + 1) * static_cast<uint64_t>(bottom - top + 1))) return;
  for (int32_t x = left; x <= right; ++x) {
    for (int32_t y = top; y <= bottom; ++y) {
      if (!f(x, y)) return;
    }
  }
}

template <typename F>
void CDS_Grid::VisitDisk(double xm, double ym, double r, F&& f) const {
  const double leftD = xm - r;
  const double rightD = xm + r;
  const double topD = ym - r;
  const double bottomD = ym + r;
  // NaN anywhere leaves the disk empty; the clamps keep the conversions defined.
  if (!(leftD <= rightD) || !(topD <= bottomD) || m_width <= 0 || m_height <= 0) return;
  const double left = leftD > 0 ? std::floor(leftD) : 0.0;
  const double right = std::ceil(rightD) < m_width - 1.0 ? std::ceil(rightD) : m_width - 1.0;
  const double top = topD > 0 ? std::floor(topD) : 0.0;
  const double bottom = std::ceil(bottomD) < m_height - 1.0 ? std::ceil(bottomD) : m_height - 1.0;
  if (left > right || top > bottom) return;
  if (!WatchGuard_ChargeSteps(static_cast<uint64_t>(right - left + 1) * static_cast<uint64_t>(bottom - top + 1))) return;
  const double r2 = r * r;
  for (auto x = static_cast<int32_t>(left); x <= static_cast<int32_t>(right); ++x) {
    for (auto y = static_cast<int32_t>(top); y <= static_cast<int32_t>(bottom); ++y) {
      const double dx = x - xm;
      const double dy = y - ym;
      if (dx * dx + dy * dy <= r2 && !f(x, y)) return;
    }
  }
}
