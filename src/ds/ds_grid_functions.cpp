// The ds_grid and ds_priority script functions.
#include <cstdio>

#include "ds/ds_grid.h"
#include "ds/ds_handler.h"
#include "ds/ds_priority.h"
#include "core/runtime_error.h"

namespace {

// The guarded single-cell functions check the id, then x, then y.
struct CellRef {
  int32_t id;
  int32_t x;
  int32_t y;
  // Null when the id names no grid. FindCell() then returns before reading the coordinates, so x
  // and y are still 0.
  CDS_Grid* grid;
  // Null when there is no grid and also when (x, y) lies outside it. A caller that must tell the
  // two apart looks at `grid`, as F_DsGridGet does.
  RValue* cell;
};

// Resolves id, x and y in that order and stops at the first failure, so a wrong id never leads to
// a line about a cell outside the grid. The returned `cell` points into the grid's own storage, so
// it is to be used at once and not kept across a resize or a destroy.
CellRef FindCell(const RValue* args) {
  CellRef ref{Arg_GetInt32(args, 0), 0, 0, nullptr, nullptr};
  ref.grid = Ds_Find(g_dsGrids, ref.id);
  if (!ref.grid) return ref;
  ref.x = Arg_GetInt32(args, 1);
  ref.y = Arg_GetInt32(args, 2);
  if (ref.grid->Contains(ref.x, ref.y)) {
    ref.cell = ref.grid->Cell(ref.x, ref.y);
  } else {
    // The grid does not store its own id, so the id is handed over for the console line.
    ref.grid->ReportOutOfBounds(ref.id, ref.x, ref.y);
  }
  return ref;
}

// The fast forms report nothing, but a wrong id or cell still touches nothing.
RValue* FindCellFast(const RValue* args) {
  CDS_Grid* grid = g_dsGrids.Get(Arg_GetInt32(args, 0));
  const int32_t x = Arg_GetInt32(args, 1);
  const int32_t y = Arg_GetInt32(args, 2);
  return (grid && grid->Contains(x, y)) ? grid->Cell(x, y) : nullptr;
}

// Leaves the bounds check to CDS_Grid::CellOp, which is why the id travels along with the
// coordinates. Ds_Find() comes first, so the coordinates are not read for a wrong id.
void CellOp(const RValue* args, int32_t op) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, id)) grid->CellOp(id, op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

// Arguments 1 to 4 are the two corners and 5 is the value, passed by address so that it keeps its
// kind, be it number or string.
void RegionOp(const RValue* args, int32_t op) {
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0))) {
    grid->RegionOp(op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                   &args[5]);
  }
}

// Centre and radius are read as reals, not integers, so a disk may be centred between cells, such
// as at 2.5. With three numbers instead of four, the value sits at index 4.
void DiskOp(const RValue* args, int32_t op) {
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0))) {
    grid->DiskOp(op, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4]);
  }
}

// Argument 0 is the grid written to and 1 the grid read from. Arguments 2 to 5 give the rectangle
// and 6 and 7 the target position. Both pointers are unset until Ds_FindPair() succeeds, so they
// must not be used before that check.
void GridRegionOp(const RValue* args, int32_t op) {
  CDS_Grid* to;
  CDS_Grid* from;
  if (!Ds_FindPair(g_dsGrids, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), &to, &from)) return;
  to->GridRegionOp(op, from, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                   Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7));
}

using RectQuery = void (CDS_Grid::*)(int32_t, int32_t, int32_t, int32_t, RValue*) const;
using DiskQuery = void (CDS_Grid::*)(double, double, double, RValue*) const;
using RectSearch = void (CDS_Grid::*)(int32_t, int32_t, int32_t, int32_t, const RValue*, RValue*) const;
using DiskSearch = void (CDS_Grid::*)(double, double, double, const RValue*, RValue*) const;

// The type of the member pointer picks the overload: a query taking four int32_t lands here, one
// taking three doubles lands in the next function. For a wrong id the query does not run and the
// result is not written here.
void Query(RValue* result, const RValue* args, RectQuery query) {
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0))) {
    (grid->*query)(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                   result);
  }
}

void Query(RValue* result, const RValue* args, DiskQuery query) {
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0))) {
    (grid->*query)(Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), result);
  }
}

// Like Query(), with the wanted value added behind the region: index 5 after four corners here,
// index 4 after centre and radius in the disk overload.
void Search(RValue* result, const RValue* args, RectSearch search) {
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0))) {
    (grid->*search)(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                    &args[5], result);
  }
}

void Search(RValue* result, const RValue* args, DiskSearch search) {
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0))) {
    (grid->*search)(Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4], result);
  }
}

// Turns a null pointer into undefined, so a lookup that finds nothing can be passed straight in.
// The stored value itself stays where it is.
void ReturnStored(RValue* result, const RValue* stored) {
  if (stored) Value_Assign(result, stored); else RValue_SetUndefined(result);
}

}  // namespace

// --- grids ---

DS_FUNCTION(F_DsGridCreate, 2) {
  const int32_t width = Arg_GetInt32(args, 0);
  const int32_t height = Arg_GetInt32(args, 1);
  // The product is taken in 64 bits, since 70000 x 70000 is 4,900,000,000 and would overflow
  // int32_t before the comparison. A dimension of 0 is accepted here, unlike in F_DsGridResize.
  if (width < 0 || height < 0 || static_cast<int64_t>(width) * height > kDsMaxSlots) {
    char message[128];
    std::snprintf(message, sizeof message, "Error: Can not create a grid of %d x %d cells\n", width, height);
    Error_Report(message, true);
    // A script that goes on after the error gets -1 instead of a grid id.
    RValue_SetReal(result, -1);
    return;
  }
  RValue_SetReal(result, DsGrid_Create(width, height));
}

// Take() comes before the cells are released, so the id no longer leads to the grid while Reset(0,
// 0) drops its contents. The taken pointer is owned here, hence the delete.
DS_FUNCTION(F_DsGridDestroy, 1) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (!Ds_Find(g_dsGrids, id)) return;
  CDS_Grid* grid = g_dsGrids.Take(id);
  grid->Reset(0, 0);
  delete grid;
}

// The first id is the destination and the second the source; nothing is copied unless both are
// found.
DS_FUNCTION(F_DsGridCopy, 2) {
  CDS_Grid* to;
  CDS_Grid* from;
  if (Ds_FindPair(g_dsGrids, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), &to, &from)) to->Assign(from);
}

DS_FUNCTION(F_DsGridResize, 3) {
  CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0));
  if (!grid) return;
  const int32_t width = Arg_GetInt32(args, 1);
  const int32_t height = Arg_GetInt32(args, 2);
  // Both dimensions must be at least 1, so a grid created as 0 x 5 cannot be brought back to that
  // size through a resize.
  if (width < 1 || height < 1) {
    Error_Report("Error: Can not resize a grid with a dimension of <=0\n", true);
    return;
  }
  if (!grid->Resize(width, height)) {
    char message[128];
    std::snprintf(message, sizeof message, "Error: Can not resize a grid to %d x %d cells\n", width, height);
    Error_Report(message, true);
  }
}

DS_FUNCTION(F_DsGridWidth, 1) {
  // Written before the lookup, so a wrong id still yields 0. F_DsGridHeight does the same.
  RValue_SetReal(result, 0);
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0))) RValue_SetReal(result, grid->Width());
}

DS_FUNCTION(F_DsGridHeight, 1) {
  RValue_SetReal(result, 0);
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0))) RValue_SetReal(result, grid->Height());
}

DS_FUNCTION(F_DsGridClear, 2) {
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0))) grid->Clear(&args[1]);
}

DS_FUNCTION(F_DsGridSet, 4) {
  if (RValue* cell = FindCell(args).cell) Value_Assign(cell, &args[3]);
}

DS_FUNCTION(F_DsGridSetFast, 4) {
  if (RValue* cell = FindCellFast(args)) Value_Assign(cell, &args[3]);
}

// Returns the new value: with 5 in the cell and 6 passed in, the result is 6. A wrong id or cell
// leaves the result unwritten.
DS_FUNCTION(F_DsGridSetPre, 4) {
  RValue* cell = FindCell(args).cell;
  if (!cell) return;
  Value_Assign(cell, &args[3]);
  Value_Assign(result, &args[3]);
}

DS_FUNCTION(F_DsGridSetPost, 4) {
  RValue* cell = FindCell(args).cell;
  if (!cell) return;
  // The old value must be copied out before the next line overwrites it: with 5 in the cell and 6
  // passed in, the result is 5.
  Value_Assign(result, cell);
  Value_Assign(cell, &args[3]);
}

DS_FUNCTION(F_DsGridGet, 3) {
  const CellRef ref = FindCell(args);
  // A cell outside an existing grid gives undefined, while a wrong id leaves the result as it came
  // in. F_DsGridGetFast gives undefined in both cases.
  if (ref.grid) ReturnStored(result, ref.cell);
}

DS_FUNCTION(F_DsGridGetFast, 3) { ReturnStored(result, FindCellFast(args)); }

DS_FUNCTION(F_DsGridAdd, 4) { CellOp(args, kDsGridOpAdd); }
DS_FUNCTION(F_DsGridMultiply, 4) { CellOp(args, kDsGridOpMultiply); }
DS_FUNCTION(F_DsGridSetRegion, 6) { RegionOp(args, kDsGridOpSet); }
DS_FUNCTION(F_DsGridAddRegion, 6) { RegionOp(args, kDsGridOpAdd); }
DS_FUNCTION(F_DsGridMultiplyRegion, 6) { RegionOp(args, kDsGridOpMultiply); }
DS_FUNCTION(F_DsGridSetDisk, 5) { DiskOp(args, kDsGridOpSet); }
DS_FUNCTION(F_DsGridAddDisk, 5) { DiskOp(args, kDsGridOpAdd); }
DS_FUNCTION(F_DsGridMultiplyDisk, 5) { DiskOp(args, kDsGridOpMultiply); }
// Eight arguments: two ids, four corners and the two target coordinates. The values come from the
// source grid, so none is passed.
DS_FUNCTION(F_DsGridSetGridRegion, 8) { GridRegionOp(args, kDsGridOpSet); }
DS_FUNCTION(F_DsGridAddGridRegion, 8) { GridRegionOp(args, kDsGridOpAdd); }
DS_FUNCTION(F_DsGridMultiplyGridRegion, 8) { GridRegionOp(args, kDsGridOpMultiply); }

DS_FUNCTION(F_DsGridGetSum, 5) { Query(result, args, &CDS_Grid::GetSum); }
DS_FUNCTION(F_DsGridGetMax, 5) { Query(result, args, &CDS_Grid::GetMax); }
DS_FUNCTION(F_DsGridGetMin, 5) { Query(result, args, &CDS_Grid::GetMin); }
DS_FUNCTION(F_DsGridGetMean, 5) { Query(result, args, &CDS_Grid::GetMean); }
DS_FUNCTION(F_DsGridGetDiskSum, 4) { Query(result, args, &CDS_Grid::GetDiskSum); }
DS_FUNCTION(F_DsGridGetDiskMax, 4) { Query(result, args, &CDS_Grid::GetDiskMax); }
DS_FUNCTION(F_DsGridGetDiskMin, 4) { Query(result, args, &CDS_Grid::GetDiskMin); }
DS_FUNCTION(F_DsGridGetDiskMean, 4) { Query(result, args, &CDS_Grid::GetDiskMean); }
DS_FUNCTION(F_DsGridValueExists, 6) { Search(result, args, &CDS_Grid::ValueExists); }
DS_FUNCTION(F_DsGridValueX, 6) { Search(result, args, &CDS_Grid::ValueX); }
DS_FUNCTION(F_DsGridValueY, 6) { Search(result, args, &CDS_Grid::ValueY); }
DS_FUNCTION(F_DsGridValueDiskExists, 5) { Search(result, args, &CDS_Grid::ValueDiskExists); }
DS_FUNCTION(F_DsGridValueDiskX, 5) { Search(result, args, &CDS_Grid::ValueDiskX); }
DS_FUNCTION(F_DsGridValueDiskY, 5) { Search(result, args, &CDS_Grid::ValueDiskY); }

DS_FUNCTION(F_DsGridShuffle, 1) {
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0))) grid->Shuffle();
}

DS_FUNCTION(F_DsGridWrite, 1) {
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0))) Ds_ReturnText(result, grid->WriteToString());
}

DS_FUNCTION(F_DsGridRead, 2) {
  CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0));
  if (!grid) return;
  const char* text = Arg_GetString(args, 1);
  if (text) grid->ReadFromString(text, DsArg_Legacy(argc, args));
}

DS_FUNCTION(F_DsGridSort, 3) {
  if (CDS_Grid* grid = Ds_Find(g_dsGrids, Arg_GetInt32(args, 0))) {
    // The script's boolean becomes a sign: true sorts with 1, false with -1.
    grid->Sort(Arg_GetInt32(args, 1), Arg_GetBool(args, 2) ? 1 : -1);
  }
}

// Rebinds the two script names to the checked or the fast handlers. Other grid functions keep
// their checks either way.
void DsGrid_RegisterAccessors(bool guarded) {
  Function_Replace("ds_grid_set", guarded ? F_DsGridSet : F_DsGridSetFast);
  Function_Replace("ds_grid_get", guarded ? F_DsGridGet : F_DsGridGetFast);
}

// --- priority queues ---

QZ_HANDLER(F_DsPriorityCreate) { RValue_SetReal(result, g_dsPriorities.Add(new CDS_Priority)); }

DS_FUNCTION(F_DsPriorityDestroy, 1) {
  const int32_t id = Arg_GetInt32(args, 0);
  // The id is checked first, so Take() is reached only for a queue that exists.
  if (Ds_Find(g_dsPriorities, id)) delete g_dsPriorities.Take(id);
}

DS_FUNCTION(F_DsPriorityClear, 1) {
  if (CDS_Priority* p = Ds_Find(g_dsPriorities, Arg_GetInt32(args, 0))) p->Clear();
}

DS_FUNCTION(F_DsPriorityCopy, 2) {
  CDS_Priority* to;
  CDS_Priority* from;
  if (Ds_FindPair(g_dsPriorities, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), &to, &from)) to->Assign(from);
}

DS_FUNCTION(F_DsPrioritySize, 1) {
  // No default is written first, unlike in F_DsGridWidth: a wrong id leaves the result untouched.
  if (CDS_Priority* p = Ds_Find(g_dsPriorities, Arg_GetInt32(args, 0))) RValue_SetReal(result, p->Size());
}

DS_FUNCTION(F_DsPriorityEmpty, 1) {
  if (CDS_Priority* p = Ds_Find(g_dsPriorities, Arg_GetInt32(args, 0))) RValue_SetReal(result, p->Empty() ? 1 : 0);
}

DS_FUNCTION(F_DsPriorityAdd, 3) {
  // The value comes first and its priority second, the same order as in
  // F_DsPriorityChangePriority.
  if (CDS_Priority* p = Ds_Find(g_dsPriorities, Arg_GetInt32(args, 0))) p->Add(&args[1], &args[2]);
}

DS_FUNCTION(F_DsPriorityChangePriority, 3) {
  if (CDS_Priority* p = Ds_Find(g_dsPriorities, Arg_GetInt32(args, 0))) p->ChangePriority(&args[1], &args[2]);
}

DS_FUNCTION(F_DsPriorityFindPriority, 2) {
  if (CDS_Priority* p = Ds_Find(g_dsPriorities, Arg_GetInt32(args, 0))) {
    ReturnStored(result, p->FindPriority(&args[1]));
  }
}

DS_FUNCTION(F_DsPriorityDeleteValue, 2) {
  if (CDS_Priority* p = Ds_Find(g_dsPriorities, Arg_GetInt32(args, 0))) p->DeleteValue(&args[1]);
}

DS_FUNCTION(F_DsPriorityDeleteMin, 1) {
  // The queue writes the removed value into the result itself, because no stored slot is left to
  // point at. F_DsPriorityFindMin instead copies from the slot that stays in the queue.
  if (CDS_Priority* p = Ds_Find(g_dsPriorities, Arg_GetInt32(args, 0))) p->DeleteMin(result);
}

DS_FUNCTION(F_DsPriorityFindMin, 1) {
  if (CDS_Priority* p = Ds_Find(g_dsPriorities, Arg_GetInt32(args, 0))) ReturnStored(result, p->FindMin());
}

DS_FUNCTION(F_DsPriorityDeleteMax, 1) {
  if (CDS_Priority* p = Ds_Find(g_dsPriorities, Arg_GetInt32(args, 0))) p->DeleteMax(result);
}

DS_FUNCTION(F_DsPriorityFindMax, 1) {
  if (CDS_Priority* p = Ds_Find(g_dsPriorities, Arg_GetInt32(args, 0))) ReturnStored(result, p->FindMax());
}

DS_FUNCTION(F_DsPriorityWrite, 1) {
  if (CDS_Priority* p = Ds_Find(g_dsPriorities, DsArg_RoundedId(args, 0))) Ds_ReturnText(result, p->WriteToString());
}

DS_FUNCTION(F_DsPriorityRead, 2) {
  CDS_Priority* p = Ds_Find(g_dsPriorities, Arg_GetInt32(args, 0));
  if (!p) return;
  const char* text = Arg_GetString(args, 1);
  // argc is the caller's own count, which DS_FUNCTION passes on unchanged, so the optional third
  // argument is looked at only when exactly three were passed. A null text leaves the queue as it
  // is.
  if (text) p->ReadFromString(text, argc == 3 && Arg_GetBool(args, 2));
}
