/*
 * Implements a two-dimensional grid of script values in one block, row by row, with cell (x, y) at
 * width * y + x. Reset sets a new size and drops the old cells; Resize and Assign call it and then
 * refill, while Adopt takes over a ready-made block. Cell, region, disk and grid-to-grid writes
 * all end in DsGrid_ApplyOp, which decides by the kinds of both values. Sort and Shuffle rearrange
 * the values already there.
 */
#include "ds/ds_grid.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "core/random.h"

namespace {

const char* TextOf(const RValue* v) { return (v->str && v->str->text) ? v->str->text : ""; }

int32_t CompareBytes(const char* a, const char* b) {
  const int c = std::strcmp(a, b);
  // Reduced to -1, 0 or 1 because strcmp promises only a sign, and Sort multiplies the answer by
  // its direction.
  return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

}  // namespace

void DsGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value) {
  switch (op) {
    case kDsGridOpSet:
      Value_Assign(cell, value);
      break;
    case kDsGridOpAdd:
      if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) {
        cell->real += value->real;
      } else if (cell->kind == VALUE_STRING && value->kind == VALUE_STRING) {
        // The whole text is kept, however long.
        char* joined = String_Concat(TextOf(cell), TextOf(value));
        RValue_SetString(cell, joined);
        MemoryManager_Free(joined);
      } else {
        // Mixed kinds, and pairs that are neither two reals nor two strings, are not added: the
        // new value replaces the cell. Multiplying leaves the cell as it was in such cases.
        Value_Assign(cell, value);
      }
      break;
    case kDsGridOpMultiply:
      if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) cell->real *= value->real;
      break;
    default:
      break;
  }
}

int32_t DsGrid_SortCompare(const RValue* a, const RValue* b) {
  if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
    const double d = a->real - b->real;
    if (d == 0) return 0;
    return d < 0 ? -1 : 1;
  }
  if (a->kind == VALUE_STRING && b->kind == VALUE_STRING) {
    if (!a->str || !b->str) return -1;
    return CompareBytes(TextOf(a), TextOf(b));
  }
  // Between a string and a real the string sorts first: -1 when it is a, 1 when it is b.
  return a->kind == VALUE_REAL ? 1 : -1;
}

CDS_Grid::CDS_Grid(int32_t width, int32_t height) { Reset(width, height); }

CDS_Grid::~CDS_Grid() { m_cells.Free(); }

bool CDS_Grid::Reset(int32_t width, int32_t height) {
  m_cells.Free();
  // Multiplied in 64 bits, since 65536 by 65536 does not fit int32. The signs are tested
  // separately because two negative sides give a positive product.
  const int64_t cells = static_cast<int64_t>(width) * height;
  if (width < 0 || height < 0 || cells > kDsMaxSlots) {
    m_width = 0;
    m_height = 0;
    return false;
  }
  m_width = width;
  m_height = height;
  if (cells > 0) m_cells.Reserve(static_cast<int32_t>(cells));
  return true;
}

void CDS_Grid::Adopt(int32_t width, int32_t height, DsSlots& cells) {
  m_cells.Free();
  // The swap gives this grid the caller's block and leaves the caller the emptied one, so the
  // cells keep a single owner. The block must hold width * height cells.
  m_cells.Swap(cells);
  m_width = width;
  m_height = height;
}

bool CDS_Grid::Resize(int32_t width, int32_t height) {
  // Tested before anything moves, so a refused resize keeps the old grid, whereas a refused Reset
  // leaves it 0 by 0.
  if (width < 0 || height < 0 || static_cast<int64_t>(width) * height > kDsMaxSlots) return false;
  DsSlots old;
  // Moved aside so that the Free inside Reset does not release the cells still to be carried over.
  old.Swap(m_cells);
  const int32_t oldWidth = m_width;
  const int32_t oldHeight = m_height;
  Reset(width, height);
  const int32_t keepWidth = oldWidth < width ? oldWidth : width;
  const int32_t keepHeight = oldHeight < height ? oldHeight : height;
  for (int32_t y = 0; y < keepHeight && keepWidth > 0; ++y) {
    // Old cells are indexed with the old width: (1, 2) is item 7 in a grid 3 wide, but item 11 in
    // one 5 wide.
    for (int32_t x = 0; x < keepWidth; ++x) SetCell(x, y, &old.items[static_cast<int64_t>(oldWidth) * y + x]);
  }
  old.Free();
  return true;
}

void CDS_Grid::Assign(const CDS_Grid* source) {
  // Assigning a grid to itself must stop here, as Reset would release the very cells about to be
  // copied.
  if (!source || source == this) return;
  Reset(source->m_width, source->m_height);
  const int64_t cells = static_cast<int64_t>(m_width) * m_height;
  for (int64_t i = 0; i < cells; ++i) Value_Assign(&m_cells.items[i], &source->m_cells.items[i]);
}

void CDS_Grid::Clear(const RValue* value) {
  const int64_t cells = static_cast<int64_t>(m_width) * m_height;
  for (int64_t i = 0; i < cells; ++i) Value_Assign(&m_cells.items[i], value);
}

void CDS_Grid::ReportOutOfBounds(int32_t gridId, int32_t x, int32_t y) const {
  DebugConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridId, x, y, m_width,
                       m_height);
}

void CDS_Grid::CellOp(int32_t gridId, int32_t op, int32_t x, int32_t y, const RValue* value) {
  if (!Contains(x, y)) {
    ReportOutOfBounds(gridId, x, y);
    return;
  }
  DsGrid_ApplyOp(op, Cell(x, y), value);
}

void CDS_Grid::RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
  VisitRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    DsGrid_ApplyOp(op, Cell(x, y), value);
    return true;
  });
}

void CDS_Grid::DiskOp(int32_t op, double xm, double ym, double r, const RValue* value) {
  VisitDisk(xm, ym, r, [&](int32_t x, int32_t y) {
    DsGrid_ApplyOp(op, Cell(x, y), value);
    return true;
  });
}

void CDS_Grid::GridRegionOp(int32_t op, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t xpos, int32_t ypos) {
  // The corners may come in either order. 64-bit values keep the subtractions below from
  // overflowing on extreme int32 positions.
  int64_t sx1 = x1 < x2 ? x1 : x2;
  int64_t sx2 = x1 < x2 ? x2 : x1;
  int64_t sy1 = y1 < y2 ? y1 : y2;
  int64_t sy2 = y1 < y2 ? y2 : y1;
  if (sx1 < 0) sx1 = 0;
  if (sy1 < 0) sy1 = 0;
  if (sx2 > source->m_width - 1) sx2 = source->m_width - 1;
  if (sy2 > source->m_height - 1) sy2 = source->m_height - 1;
  int64_t dx = xpos;
  int64_t dy = ypos;
  // A negative destination skips the source part that would land off the grid: with xpos -2 and
  // source columns 0 to 4, sx1 becomes 2 and columns 2 to 4 go to 0 to 2.
  if (dx < 0) {
    sx1 -= dx;
    dx = 0;
  }
  if (dy < 0) {
    sy1 -= dy;
    dy = 0;
  }
  // In the same example a destination 2 wide gives sx2 = 2 - 1 - 0 + 2 = 3, so columns 2 and 3
  // remain.
  if (sx2 - sx1 + dx > m_width - 1) sx2 = m_width - 1 - dx + sx1;
  if (sy2 - sy1 + dy > m_height - 1) sy2 = m_height - 1 - dy + sy1;
  if (sx1 > sx2 || sy1 > sy2 || m_width <= 0 || m_height <= 0) return;
  // Walking away from the destination reads each overlapping source cell
  // before it is written.
  const bool xDown = sx1 < dx;
  const bool yDown = sy1 < dy;
  // Moving columns 0 to 3 one to the right within one grid writes 3 to 4 first and 0 to 1 last;
  // ascending order would overwrite column 1 before reading it.
  for (int64_t i = 0; i <= sx2 - sx1; ++i) {
    const int64_t sx = xDown ? sx2 - i : sx1 + i;
    for (int64_t j = 0; j <= sy2 - sy1; ++j) {
      const int64_t sy = yDown ? sy2 - j : sy1 + j;
      const int64_t tx = dx + sx - sx1;
      const int64_t ty = dy + sy - sy1;
      if (!Contains(tx, ty) || !source->Contains(sx, sy)) continue;
      DsGrid_ApplyOp(op, Cell(static_cast<int32_t>(tx), static_cast<int32_t>(ty)),
                     source->Cell(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
    }
  }
}

void CDS_Grid::Sort(int32_t column, int32_t direction) {
  if (column < 0 || column >= m_width || m_height <= 1) return;
  std::vector<int32_t> order(static_cast<size_t>(m_height));
  for (int32_t r = 0; r < m_height; ++r) order[static_cast<size_t>(r)] = r;
  auto before = [&](int32_t a, int32_t b) {
    // A direction of 1 sorts ascending and -1 descending; with 0 no row comes before another and
    // the order stays.
    return DsGrid_SortCompare(Cell(column, a), Cell(column, b)) * direction < 0;
  };
  // A merge sort: sound whatever the comparison answers (NaN, mixed kinds).
  std::vector<int32_t> scratch(order.size());
  // Sorted runs are merged in pairs and double in length: five rows take passes of width 1, 2 and
  // 4. The right-hand row is taken only when strictly before the left one, so rows that compare
  // equal keep their order.
  for (size_t width = 1; width < order.size(); width *= 2) {
    for (size_t lo = 0; lo < order.size(); lo += 2 * width) {
      const size_t mid = std::min(lo + width, order.size());
      const size_t hi = std::min(lo + 2 * width, order.size());
      size_t i = lo;
      size_t j = mid;
      size_t k = lo;
      while (i < mid && j < hi) scratch[k++] = before(order[j], order[i]) ? order[j++] : order[i++];
      while (i < mid) scratch[k++] = order[i++];
      while (j < hi) scratch[k++] = order[j++];
    }
    order.swap(scratch);
  }
  // Whole rows move into a new block; nothing is copied or released.
  const size_t rowBytes = sizeof(RValue) * static_cast<size_t>(m_width);
  auto* moved = static_cast<RValue*>(QZ_ALLOC_ZERO(rowBytes * static_cast<size_t>(m_height)));
  for (int32_t r = 0; r < m_height; ++r) {
    RValue* to = moved + static_cast<int64_t>(r) * m_width;
    const RValue* from = m_cells.items + static_cast<int64_t>(order[static_cast<size_t>(r)]) * m_width;
    std::memcpy(static_cast<void*>(to), from, rowBytes);
    for (int32_t x = 0; x < m_width; ++x) DsValue_Moved(&to[x], &from[x]);
  }
  // Just the old block is freed: its values now live in the new one, and clearing them would
  // release strings still in use.
  MemoryManager_Free(m_cells.items);
  m_cells.items = moved;
  m_cells.allocated = m_width * m_height;
  m_cells.physical = m_cells.allocated;
}

void CDS_Grid::Shuffle() {
  if (m_width <= 0 || m_height <= 0) return;
  // Eight swaps per cell: a 4 by 3 grid makes 96, each drawing four random numbers even when both
  // picks are the same cell.
  const int64_t swaps = static_cast<int64_t>(m_width) * m_height * 8;
  for (int64_t n = 0; n < swaps; ++n) {
    const auto xa = static_cast<int32_t>(Random_Int(m_width));
    const auto xb = static_cast<int32_t>(Random_Int(m_width));
    const auto ya = static_cast<int32_t>(Random_Int(m_height));
    const auto yb = static_cast<int32_t>(Random_Int(m_height));
    if (xa != xb || ya != yb) DsValue_SwapSlots(Cell(xa, ya), Cell(xb, yb));
  }
}
