/*
 * Keeps a table of path-finding grids and searches them for the shortest way between two points. A
 * cell holds 0 when free and -1 when blocked, and FindPath borrows the free cells to store
 * distances, then sets them back to 0. MPGrid_Create hands out a table index as the id,
 * MPGrid_AddInstances blocks the cells that instances cover, and FindPath turns a search into the
 * points of a CPath. The searches share one queue, so they must not overlap.
 */
#include "gameplay/mp_grid.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/value.h"
#include "ds/ds_grid.h"
#include "ds/ds_tables.h"
#include "world/path.h"
#include "gfx/primitives.h"
#include "vm/variables.h"
#include "world/error_report.h"
#include "world/instance.h"
#include "world/instance_bbox.h"
#include "world/instance_lists.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

// The position in this list is the id scripts hold. Destroyed grids leave a null behind, so the
// ids of the others do not shift. The list owns the grids.
std::vector<CGrid*> g_grids;

// The search queue, shared by every grid; each search empties it first and
// its storage is kept between searches.
std::vector<int32_t> g_searchQueue;

constexpr uint32_t kBlockedColour = 255;    // red
constexpr uint32_t kFreeColour = 32768;     // green

// Accepts null, so the result of a lookup by id can be tested directly.
bool Live(const CInstance* inst) { return inst && !inst->markedForDestruction && !inst->deactivated; }

}  // namespace

// Expects counts and cell sizes of at least 1, which MPGrid_Create checks before it gets here; the
// cell sizes are later used as divisors.
CGrid::CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight)
    : left_(left), top_(top), cellWidth_(cellWidth), cellHeight_(cellHeight), columns_(columns), rows_(rows) {
  // Multiplied in 64 bits, since the product of two 32-bit counts may not fit in 32.
  cellCount_ = static_cast<int64_t>(columns) * rows;
  // The empty parentheses set the cells to 0, so a new grid is free throughout.
  cells_ = new int32_t[static_cast<size_t>(cellCount_)]();
}

CGrid::~CGrid() { delete[] cells_; }

void CGrid::ClearAll() { std::fill(cells_, cells_ + cellCount_, 0); }

// Positions outside the grid are ignored without an error.
void CGrid::SetCell(int32_t h, int32_t v, int32_t value) {
  if (Inside(h, v)) cells_[Index(h, v)] = value;
}

// A position outside reads as -1, the same as a blocked cell.
int32_t CGrid::GetCell(int32_t h, int32_t v) const { return Inside(h, v) ? cells_[Index(h, v)] : -1; }

bool CGrid::Range(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t* c1, int32_t* r1, int32_t* c2,
                  int32_t* r2) const {
  // Whole-number divisions rounding towards zero, then clipped to the grid.
  int64_t first = (std::min(x1, x2) - left_) / cellWidth_, last = (std::max(x1, x2) - left_) / cellWidth_;
  int64_t top = (std::min(y1, y2) - top_) / cellHeight_, bottom = (std::max(y1, y2) - top_) / cellHeight_;
  // Cuts the span to the columns and rows that exist. With left 0, cells 32 wide and 3 columns,
  // 40..100 covers columns 1 to 3 and is cut to 1 to 2.
  first = std::max<int64_t>(first, 0);
  top = std::max<int64_t>(top, 0);
  last = std::min<int64_t>(last, columns_ - 1);
  bottom = std::min<int64_t>(bottom, rows_ - 1);
  // Nothing is left after clipping; the four outputs are not written then, so callers must not
  // read them.
  if (first > last || top > bottom) return false;
  *c1 = static_cast<int32_t>(first);
  *c2 = static_cast<int32_t>(last);
  *r1 = static_cast<int32_t>(top);
  *r2 = static_cast<int32_t>(bottom);
  return true;
}

// The corners may come in any order, as Range sorts them, and the cells at both ends are included.
void CGrid::FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  int32_t c1, r1, c2, r2;
  if (!Range(x1, y1, x2, y2, &c1, &r1, &c2, &r2)) return;
  for (int32_t i = c1; i <= c2; ++i) {
    for (int32_t j = r1; j <= r2; ++j) cells_[Index(i, j)] = value;
  }
}

// Without prec, the cells under the bounding box are blocked; with prec, a cell is blocked only if
// the collision test of the instance hits it. Cells are never freed here, so several instances can
// be added one after another.
void CGrid::AddInstance(CInstance* inst, bool prec) {
  Instance_UpdateBoundingBox(inst);
  int32_t c1, r1, c2, r2;
  if (!Range(inst->bboxLeft, inst->bboxTop, inst->bboxRight, inst->bboxBottom, &c1, &r1, &c2, &r2)) return;
  for (int32_t i = c1; i <= c2; ++i) {
    for (int32_t j = r1; j <= r2; ++j) {
      int32_t& cell = cells_[Index(i, j)];
      if (!prec) {
        cell = -1;
        continue;
      }
      // Already blocked, so the costlier collision test could change nothing.
      if (cell == -1) continue;
      const float x = static_cast<float>(static_cast<int64_t>(left_) + static_cast<int64_t>(i) * cellWidth_);
      const float y = static_cast<float>(static_cast<int64_t>(top_) + static_cast<int64_t>(j) * cellHeight_);
      // The last pixel is included, hence the - 1: a cell 32 wide that starts at 64 is tested from
      // 64 to 95.
      if (inst->CollisionRectangle(x, y, x + static_cast<float>(cellWidth_) - 1.0f,
                                   y + static_cast<float>(cellHeight_) - 1.0f, true)) {
        cell = -1;
      }
    }
  }
}

bool CGrid::CellOfPoint(int32_t x, int32_t y, int32_t* h, int32_t* v) const {
  const int64_t dx = static_cast<int64_t>(x) - left_, dy = static_cast<int64_t>(y) - top_;
  // Must come before the divisions: they round towards zero, so a point 5 pixels left of the grid
  // would otherwise land in column 0.
  if (dx < 0 || dy < 0 || dx >= static_cast<int64_t>(columns_) * cellWidth_ ||
      dy >= static_cast<int64_t>(rows_) * cellHeight_) {
    return false;
  }
  *h = static_cast<int32_t>(dx / cellWidth_);
  *v = static_cast<int32_t>(dy / cellHeight_);
  return true;
}

// Spreads from the start cell in rings of equal step count, then walks back from the goal along
// falling distances. A diagonal step counts the same as a straight one. When it returns false the
// path has not been touched.
bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowdiag) {
  int32_t si, sj, gi, gj;
  if (!CellOfPoint(xs, ys, &si, &sj) || cells_[Index(si, sj)] == -1) return false;
  if (!CellOfPoint(xg, yg, &gi, &gj) || cells_[Index(gi, gj)] == -1) return false;

  // Requires 0, which rules out both blocked cells and those the search has already numbered.
  auto usable = [&](int32_t i, int32_t j) { return Inside(i, j) && cells_[Index(i, j)] == 0; };
  std::vector<int32_t>& queue = g_searchQueue;
  queue.clear();
  if (queue.capacity() < 4096) queue.reserve(4096);
  // The start counts as 1 and not 0, since 0 marks a cell not yet reached.
  cells_[Index(si, sj)] = 1;
  queue.push_back(static_cast<int32_t>(Index(si, sj)));
  bool found = false;
  // Every cell joins the queue once at most, so reading it from the front
  // is the first-in first-out order.
  for (size_t head = 0; head < queue.size(); ++head) {
    const int32_t cell = queue[head];
    // Cells are stored column by column: with 10 rows, index 23 is column 2, row 3.
    const int32_t i = cell / rows_, j = cell % rows_;
    if (i == gi && j == gj) {
      found = true;
      break;
    }
    const int32_t d = cells_[cell] + 1;
    // All neighbours are judged before any changes.
    const bool left = usable(i - 1, j), right = usable(i + 1, j), up = usable(i, j - 1), down = usable(i, j + 1);
    // A diagonal step needs both side cells to be usable, so a path does not cut past a blocked
    // corner. Were left numbered before this test, it would no longer read as usable.
    const bool downLeft = allowdiag && left && down && usable(i - 1, j + 1);
    const bool upLeft = allowdiag && left && up && usable(i - 1, j - 1);
    const bool downRight = allowdiag && right && down && usable(i + 1, j + 1);
    const bool upRight = allowdiag && right && up && usable(i + 1, j - 1);
    auto reach = [&](bool ok, int32_t ni, int32_t nj) {
      if (!ok) return;
      // Numbering the cell as it joins the queue is what keeps it from being added twice.
      cells_[Index(ni, nj)] = d;
      queue.push_back(static_cast<int32_t>(Index(ni, nj)));
    };
    reach(left, i - 1, j);
    reach(right, i + 1, j);
    reach(up, i, j - 1);
    reach(down, i, j + 1);
    reach(downLeft, i - 1, j + 1);
    reach(upLeft, i - 1, j - 1);
    reach(downRight, i + 1, j + 1);
    reach(upRight, i + 1, j - 1);
  }

  if (found) {
    path->Clear();
    path->SetKind(kPathKindStraight);
    path->SetClosed(false);
    // The points are gathered from the goal back to the start. The ends use the exact coordinates
    // asked for, the cells between them their centres.
    path->AddPoint(static_cast<float>(xg), static_cast<float>(yg), 100.0f);
    auto valueAt = [&](int32_t i, int32_t j) { return Inside(i, j) ? cells_[Index(i, j)] : -2; };
    int32_t i = gi, j = gj;
    while (i != si || j != sj) {
      // The start holds 1 and reached cells hold more, so the value sought is at least 1 and
      // cannot match a free, blocked or outside cell.
      const int32_t want = cells_[Index(i, j)] - 1;
      // A diagonal step back is taken only past two open side cells, as the
      // search took it.
      const struct {
        int32_t di, dj;
      } steps[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
      bool moved = false;
      // The first four steps are the straight ones, so they are preferred, and the diagonals are
      // left out when not allowed.
      for (int k = 0; k < (allowdiag ? 8 : 4) && !moved; ++k) {
        const int32_t ni = i + steps[k].di, nj = j + steps[k].dj;
        if (valueAt(ni, nj) != want) continue;
        if (k >= 4 && (valueAt(ni, j) == -1 || valueAt(i, nj) == -1)) continue;
        i = ni;
        j = nj;
        moved = true;
      }
      if (!moved) break;  // cannot happen with search distances; never loop
      if (i != si || j != sj) {
        // The centre of the cell: column 3 of 32-wide cells from left 0 gives 96 + 16 = 112.
        const int64_t cx = static_cast<int64_t>(left_) + static_cast<int64_t>(i) * cellWidth_ + cellWidth_ / 2;
        const int64_t cy = static_cast<int64_t>(top_) + static_cast<int64_t>(j) * cellHeight_ + cellHeight_ / 2;
        path->AddPoint(static_cast<float>(cx), static_cast<float>(cy), 100.0f);
      }
    }
    path->AddPoint(static_cast<float>(xs), static_cast<float>(ys), 100.0f);
    // Turns the points round so that the path runs from start to goal.
    path->Reverse();
  }
  // Between searches no cell holds a distance.
  for (int32_t cell : queue) cells_[cell] = 0;
  return found;
}

void CGrid::Draw() const {
  for (int32_t i = 0; i < columns_; ++i) {
    for (int32_t j = 0; j < rows_; ++j) {
      // Any value other than -1 is drawn as free.
      const uint32_t c = cells_[Index(i, j)] == -1 ? kBlockedColour : kFreeColour;
      const float x1 = static_cast<float>(static_cast<int64_t>(left_) + static_cast<int64_t>(i) * cellWidth_);
      const float y1 = static_cast<float>(static_cast<int64_t>(top_) + static_cast<int64_t>(j) * cellHeight_);
      Graphics_DrawRectangleColour(x1, y1, x1 + static_cast<float>(cellWidth_), y1 + static_cast<float>(cellHeight_),
                                   c, c, c, c, false);
    }
  }
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth,
                      int32_t cellHeight) {
  // Refused before anything is allocated; the script gets -1, which MPGrid_Get answers with null.
  if (columns < 1 || rows < 1 || cellWidth < 1 || cellHeight < 1) {
    Error_ShowAction("mp_grid_create: the cell counts and the cell width and height must be at least 1", false);
    return -1;
  }
  if (static_cast<int64_t>(columns) * rows > kMPGridMaxCells) {
    char message[160];
    std::snprintf(message, sizeof message, "mp_grid_create: a grid may hold at most %lld cells",
                  static_cast<long long>(kMPGridMaxCells));
    Error_ShowAction(message, false);
    return -1;
  }
  auto* grid = new CGrid(left, top, columns, rows, cellWidth, cellHeight);
  // Fills the first empty slot before growing the list: after grid 1 of 0, 1 and 2 is destroyed,
  // the next grid gets id 1.
  for (size_t i = 0; i < g_grids.size(); ++i) {
    if (!g_grids[i]) {
      g_grids[i] = grid;
      return static_cast<int32_t>(i);
    }
  }
  g_grids.push_back(grid);
  return static_cast<int32_t>(g_grids.size() - 1);
}

// Null for an id that is negative, too large or already destroyed. The grid still belongs to the
// list, so the pointer is good only until it is destroyed.
CGrid* MPGrid_Get(int32_t id) {
  return id >= 0 && static_cast<size_t>(id) < g_grids.size() ? g_grids[static_cast<size_t>(id)] : nullptr;
}

// An unknown id, or a second call with the same one, does nothing.
void MPGrid_Destroy(int32_t id) {
  if (CGrid* grid = MPGrid_Get(id)) {
    delete grid;
    g_grids[static_cast<size_t>(id)] = nullptr;
  }
}

void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid) {
  int32_t count = 0;
  CDS_Grid** table = DsGrid_GetTable(&count);
  CGrid* grid = MPGrid_Get(id);
  CDS_Grid* target = table && dsGrid >= 0 && dsGrid < count ? table[dsGrid] : nullptr;
  if (!grid || !target) {
    Error_ShowAction("Invalid source or destination grid", false);
    return;
  }
  // The sizes must agree exactly; otherwise no cell is copied.
  if (grid->Columns() != target->Width() || grid->Rows() != target->Height()) {
    Error_ShowAction("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
    return;
  }
  for (int32_t j = 0; j < grid->Rows(); ++j) {
    for (int32_t i = 0; i < grid->Columns(); ++i) {
      RValue v;
      // v has no value yet, so it is marked empty before RValue_SetReal writes to it.
      RValue_MarkEmpty(&v);
      RValue_SetReal(&v, grid->GetCell(i, j));
      target->SetCell(i, j, &v);
    }
  }
}

// Sorts out the target in the order scopes, instance id, object index. An object brings in the
// instances of its descendants too, and a null grid or unknown target changes nothing.
void MPGrid_AddInstances(CGrid* grid, CInstance* self, CInstance* other, int32_t target, bool prec) {
  if (!grid) return;
  if (target == kScopeSelf || target == kScopeOther) {
    if (CInstance* inst = target == kScopeSelf ? self : other) grid->AddInstance(inst, prec);
    return;
  }
  if (target == kScopeAll) {
    const CRoom* room = g_runState.currentRoom;
    for (CInstance* inst = room ? room->activeList.first : nullptr; inst; inst = inst->next) {
      grid->AddInstance(inst, prec);
    }
    return;
  }
  if (target >= kInstanceIdBase) {
    CInstance* inst = Instance_FindById(target);
    if (Live(inst)) grid->AddInstance(inst, prec);
    return;
  }
  const CObject* object = Object_FindByIndex(target);
  if (!object) return;
  for (auto* node = object->instancesWithDescendants.first; node; node = node->next) {
    if (node->value) grid->AddInstance(node->value, prec);
  }
}

// Ids handed out earlier are void after this, and numbering starts again from 0. Slots that are
// already null do no harm, as deleting null has no effect.
void MPGrid_DeleteAll() {
  for (CGrid* grid : g_grids) delete grid;
  g_grids.clear();
  g_grids.shrink_to_fit();
  g_searchQueue.clear();
  g_searchQueue.shrink_to_fit();
}
