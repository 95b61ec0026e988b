// Read-only summaries and searches over a rectangle or a disk of a grid.
#include <cstring>

#include "ds/ds_grid.h"

namespace {

// Totals the real cells and skips every other kind, which then counts neither in the sum nor in
// the divisor: cells 2, "a" and 4 give sum 6, count 2 and mean 3.
struct SumAndCount {
  double sum = 0;
  int64_t count = 0;
  void Take(const RValue* cell) {
    if (cell->kind != VALUE_REAL) return;
    sum += cell->real;
    ++count;
  }
  // A region without reals has count 0 and gives 0 instead of dividing by zero.
  double Mean() const { return count >= 1 ? sum / static_cast<double>(count) : 0.0; }
};

// The first cell visited decides whether numbers or texts are compared; among
// equal values the earliest cell stays the best.
struct Extreme {
  bool wantMax;
  const RValue* best = nullptr;
  void Take(const RValue* cell) {
    if (!best) {
      best = cell;
      return;
    }
    // Kinds are not mixed: if the first cell is a string, later numbers are passed over. A first
    // cell that is neither real nor string stays the best to the end.
    if (cell->kind != best->kind) return;
    if (cell->kind == VALUE_REAL) {
      if (wantMax ? cell->real > best->real : cell->real < best->real) best = cell;
    } else if (cell->kind == VALUE_STRING) {
      if (!cell->str || !best->str) return;
      // The best is the left operand, so c < 0 means the cell is greater. A missing text compares
      // as the empty string.
      const int c = std::strcmp(best->str->text ? best->str->text : "", cell->str->text ? cell->str->text : "");
      if (wantMax ? c < 0 : c > 0) best = cell;
    }
  }
  void Write(RValue* result) const {
    // With no cell visited there is no best, and the result keeps what it held before the query.
    if (best) Value_Assign(result, best);
  }
};

// Remembers the first cell equal to `value` within `precision`. Take() follows the visitor's
// convention: true goes on, false stops the walk. Without a match x and y stay -1, which is what
// the position searches return.
struct Match {
  const RValue* value;
  double precision;
  int32_t x = -1;
  int32_t y = -1;
  bool found = false;
  bool Take(const RValue* cell, int32_t cx, int32_t cy) {
    if (Value_Compare(cell, value, precision) != 0) return true;
    found = true;
    x = cx;
    y = cy;
    return false;
  }
};

}  // namespace

void CDS_Grid::GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) const {
  SumAndCount s;
  VisitRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    s.Take(Cell(x, y));
    return true;
  });
  RValue_SetReal(result, s.sum);
}

// The visitor clips and orders the corners, so this only gathers. If the watch refuses the charge
// no cell is visited and the mean is 0.
void CDS_Grid::GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) const {
  SumAndCount s;
  VisitRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    s.Take(Cell(x, y));
    return true;
  });
  RValue_SetReal(result, s.Mean());
}

void CDS_Grid::GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) const {
  Extreme e{true};
  VisitRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    e.Take(Cell(x, y));
    return true;
  });
  e.Write(result);
}

void CDS_Grid::GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RValue* result) const {
  Extreme e{false};
  VisitRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    e.Take(Cell(x, y));
    return true;
  });
  e.Write(result);
}

// A cell counts when its integer coordinates lie within r of the centre, edge included: centre (2,
// 2) with r = 1 takes (2, 2) and its four direct neighbours, and r = 1.5 takes all nine.
void CDS_Grid::GetDiskSum(double xm, double ym, double r, RValue* result) const {
  SumAndCount s;
  VisitDisk(xm, ym, r, [&](int32_t x, int32_t y) {
    s.Take(Cell(x, y));
    return true;
  });
  RValue_SetReal(result, s.sum);
}

void CDS_Grid::GetDiskMean(double xm, double ym, double r, RValue* result) const {
  SumAndCount s;
  VisitDisk(xm, ym, r, [&](int32_t x, int32_t y) {
    s.Take(Cell(x, y));
    return true;
  });
  RValue_SetReal(result, s.Mean());
}

void CDS_Grid::GetDiskMax(double xm, double ym, double r, RValue* result) const {
  Extreme e{true};
  VisitDisk(xm, ym, r, [&](int32_t x, int32_t y) {
    e.Take(Cell(x, y));
    return true;
  });
  e.Write(result);
}

void CDS_Grid::GetDiskMin(double xm, double ym, double r, RValue* result) const {
  Extreme e{false};
  VisitDisk(xm, ym, r, [&](int32_t x, int32_t y) {
    e.Take(Cell(x, y));
    return true;
  });
  e.Write(result);
}

void CDS_Grid::ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value,
                           RValue* result) const {
  Match m{value, DsPrecision_Get()};
  VisitRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) { return m.Take(Cell(x, y), x, y); });
  RValue_SetReal(result, m.found ? 1.0 : 0.0);
}

// The walk goes column by column, so the leftmost match wins, and the topmost within that column.
// With matches at (1, 5) and (2, 0) this gives 1 and ValueY() gives 5, both from the same cell.
void CDS_Grid::ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value, RValue* result) const {
  Match m{value, DsPrecision_Get()};
  VisitRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) { return m.Take(Cell(x, y), x, y); });
  RValue_SetReal(result, m.x);
}

void CDS_Grid::ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value, RValue* result) const {
  Match m{value, DsPrecision_Get()};
  VisitRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) { return m.Take(Cell(x, y), x, y); });
  RValue_SetReal(result, m.y);
}

void CDS_Grid::ValueDiskExists(double xm, double ym, double r, const RValue* value, RValue* result) const {
  Match m{value, DsPrecision_Get()};
  VisitDisk(xm, ym, r, [&](int32_t x, int32_t y) { return m.Take(Cell(x, y), x, y); });
  RValue_SetReal(result, m.found ? 1.0 : 0.0);
}

// Runs the same walk as ValueDiskY(), so on an unchanged grid and with the same arguments the two
// results describe one cell.
void CDS_Grid::ValueDiskX(double xm, double ym, double r, const RValue* value, RValue* result) const {
  Match m{value, DsPrecision_Get()};
  VisitDisk(xm, ym, r, [&](int32_t x, int32_t y) { return m.Take(Cell(x, y), x, y); });
  RValue_SetReal(result, m.x);
}

void CDS_Grid::ValueDiskY(double xm, double ym, double r, const RValue* value, RValue* result) const {
  Match m{value, DsPrecision_Get()};
  VisitDisk(xm, ym, r, [&](int32_t x, int32_t y) { return m.Take(Cell(x, y), x, y); });
  RValue_SetReal(result, m.y);
}
