// Handlers of the motion-planning grids: each reads its arguments and calls
// the grid's core (mp_grid.h); an id naming no grid does nothing.
#include "gameplay/mp_grid_functions.h"

#include "core/args.h"
#include "core/function_table.h"
#include "gameplay/mp_grid.h"
#include "world/path.h"
#include "world/error_report.h"
#include "world/instance_self.h"

namespace {

// MPGrid_Create's -1 for bad sizes goes back to the script unchanged, so a script must test for it
// before using the id.
void F_MpGridCreate(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<6> a(argc, args);
  RValue_SetReal(result, MPGrid_Create(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2),
                                       Arg_GetInt32(a, 3), Arg_GetInt32(a, 4), Arg_GetInt32(a, 5)));
}

void F_MpGridDestroy(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  MPGrid_Destroy(Arg_GetInt32(a, 0));
}

void F_MpGridClearAll(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The lookup is done afresh on each call and the pointer is kept only for this statement, since
  // MPGrid_Destroy can end the grid between two calls.
  if (CGrid* grid = MPGrid_Get(Arg_GetInt32(a, 0))) grid->ClearAll();
}

void F_MpGridClearCell(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  // These two numbers are a column and a row, unlike the room coordinates that the rectangle
  // handlers pass on.
  if (CGrid* grid = MPGrid_Get(Arg_GetInt32(a, 0))) grid->ClearCell(Arg_GetInt32(a, 1), Arg_GetInt32(a, 2));
}

void F_MpGridClearRectangle(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  if (CGrid* grid = MPGrid_Get(Arg_GetInt32(a, 0))) {
    // Corners may come in any order and may reach past the grid, as FillRectangle works on the
    // clipped range.
    grid->ClearRectangle(Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Arg_GetInt32(a, 3), Arg_GetInt32(a, 4));
  }
}

void F_MpGridAddCell(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  if (CGrid* grid = MPGrid_Get(Arg_GetInt32(a, 0))) grid->AddCell(Arg_GetInt32(a, 1), Arg_GetInt32(a, 2));
}

void F_MpGridGetCell(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const CGrid* grid = MPGrid_Get(Arg_GetInt32(a, 0));
  // A script can't tell the three cases of -1 apart: a blocked cell, a cell outside the grid and
  // an id that names no grid. Only 0 means a free cell.
  RValue_SetReal(result, grid ? grid->GetCell(Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)) : -1);
}

void F_MpGridAddRectangle(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<5> a(argc, args);
  if (CGrid* grid = MPGrid_Get(Arg_GetInt32(a, 0))) {
    grid->AddRectangle(Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Arg_GetInt32(a, 3), Arg_GetInt32(a, 4));
  }
}

void F_MpGridAddInstances(RValue*, CInstance* self, CInstance* other, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  // Target and prec are read whether or not the grid was found, and self and other go along
  // because target may be -1 or -2, which only they can resolve.
  CGrid* grid = MPGrid_Get(Arg_GetInt32(a, 0));
  const int32_t target = Arg_GetInt32(a, 1);
  const bool prec = Arg_GetBool(a, 2);
  MPGrid_AddInstances(grid, self, other, target, prec);
}

void F_MpGridPath(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  // The path is looked up before the grid, so a missing path is reported even when the grid id is
  // wrong too.
  CPath* path = Path_Get(Arg_GetInt32(a, 1));
  if (!path) {
    Error_ShowAction("Trying to assign to a non-existing path.", false);
    return;
  }
  CGrid* grid = MPGrid_Get(Arg_GetInt32(a, 0));
  // The && keeps FindPath from being called on a null grid. On 0 the path still holds its earlier
  // points, because FindPath changes it only on success.
  const bool found = grid && grid->FindPath(path, Arg_GetInt32(a, 2), Arg_GetInt32(a, 3), Arg_GetInt32(a, 4),
                                            Arg_GetInt32(a, 5), Arg_GetBool(a, 6));
  RValue_SetReal(result, found ? 1.0 : 0.0);
}

void F_MpGridDraw(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  if (const CGrid* grid = MPGrid_Get(Arg_GetInt32(a, 0))) grid->Draw();
}

void F_MpGridToDsGrid(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  MPGrid_ToDsGrid(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1));
}

// Each count must equal the HandlerArgs size in its handler, as with 7 for mp_grid_path. Only
// mp_grid_add_instances goes through IfInstance, being the one handler here that uses self and
// other.
constexpr FunctionRegistration kMPGridFunctions[] = {
    {"mp_grid_create", F_MpGridCreate, 6},
    {"mp_grid_destroy", F_MpGridDestroy, 1},
    {"mp_grid_clear_all", F_MpGridClearAll, 1},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5},
    {"mp_grid_add_cell", F_MpGridAddCell, 3},
    {"mp_grid_get_cell", F_MpGridGetCell, 3},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5},
    {"mp_grid_add_instances", IfInstance<F_MpGridAddInstances>, 3},
    {"mp_grid_path", F_MpGridPath, 7},
    {"mp_grid_draw", F_MpGridDraw, 1},
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 2},
};

}  // namespace

// The table is passed as a template argument, so it has to keep static storage and can't become a
// local array.
void InitMPGridFunctions() { Function_AddAll<kMPGridFunctions>(); }
