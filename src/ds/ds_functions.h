// The ds_* script functions: what the handlers share (finding a structure by
// id and reporting a missing one) and the handlers that the run-time's own
// code also calls directly (networking, the store, the access functions).
#pragma once

#include <cstdint>

#include "core/function_table.h"
#include "ds/ds_tables.h"

struct RValue;
class CInstance;

// "Data structure with index does not exist.", not fatal.
void Ds_ReportMissing();

// ds_map_secure_save and ds_map_secure_load: the group's table names them in
// its order; they write and read files, so they stand with the file
// functions that define them (io/secure_map_functions.cpp).
void F_DsMapSecureSave(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureLoad(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// The structure of an id, or null after reporting it missing.
template <typename T>
T* Ds_Find(DsIdTable<T>& table, int32_t id) {
  T* item = table.Get(id);
  if (!item) Ds_ReportMissing();
  return item;
}

// Both ids of a two-structure function must exist; a missing one is
// reported once.
template <typename T>
bool Ds_FindPair(DsIdTable<T>& table, int32_t first, int32_t second, T** a, T** b) {
  *a = table.Get(first);
  *b = table.Get(second);
  if (*a && *b) return true;
  Ds_ReportMissing();
  return false;
}

// An id taken from a real argument rounded to the nearest whole number (ties
// to even); other kinds are read as Arg_GetInt32 reads them.
int32_t DsArg_RoundedId(const RValue* args, int index);
// The legacy flag of the stream readers: only with exactly three arguments,
// true when the third is above 0 as a whole number.
bool DsArg_Legacy(int argc, const RValue* args);
// Makes the result a string holding a copy of a memory-manager text, which
// is freed.
void Ds_ReturnText(RValue* result, char* text);

// General.
QZ_HANDLER(F_DsSetPrecision);
QZ_HANDLER(F_DsExists);

// Stacks.
QZ_HANDLER(F_DsStackCreate);
QZ_HANDLER(F_DsStackDestroy);
QZ_HANDLER(F_DsStackClear);
QZ_HANDLER(F_DsStackCopy);
QZ_HANDLER(F_DsStackSize);
QZ_HANDLER(F_DsStackEmpty);
QZ_HANDLER(F_DsStackPush);
QZ_HANDLER(F_DsStackPop);
QZ_HANDLER(F_DsStackTop);
QZ_HANDLER(F_DsStackWrite);
QZ_HANDLER(F_DsStackRead);

// Queues.
QZ_HANDLER(F_DsQueueCreate);
QZ_HANDLER(F_DsQueueDestroy);
QZ_HANDLER(F_DsQueueClear);
QZ_HANDLER(F_DsQueueCopy);
QZ_HANDLER(F_DsQueueSize);
QZ_HANDLER(F_DsQueueEmpty);
QZ_HANDLER(F_DsQueueEnqueue);
QZ_HANDLER(F_DsQueueDequeue);
QZ_HANDLER(F_DsQueueHead);
QZ_HANDLER(F_DsQueueTail);
QZ_HANDLER(F_DsQueueWrite);
QZ_HANDLER(F_DsQueueRead);

// Lists.
QZ_HANDLER(F_DsListCreate);
QZ_HANDLER(F_DsListDestroy);
QZ_HANDLER(F_DsListClear);
QZ_HANDLER(F_DsListCopy);
QZ_HANDLER(F_DsListSize);
QZ_HANDLER(F_DsListEmpty);
QZ_HANDLER(F_DsListAdd);
QZ_HANDLER(F_DsListInsert);
QZ_HANDLER(F_DsListReplace);
QZ_HANDLER(F_DsListDelete);
QZ_HANDLER(F_DsListFindIndex);
QZ_HANDLER(F_DsListFindValue);
QZ_HANDLER(F_DsListMarkAsList);
QZ_HANDLER(F_DsListMarkAsMap);
QZ_HANDLER(F_DsListSort);
QZ_HANDLER(F_DsListShuffle);
QZ_HANDLER(F_DsListWrite);
QZ_HANDLER(F_DsListRead);
QZ_HANDLER(F_DsListSet);
QZ_HANDLER(F_DsListSetPost);
QZ_HANDLER(F_DsListSetPre);

// Maps.
QZ_HANDLER(F_DsMapCreate);
QZ_HANDLER(F_DsMapDestroy);
QZ_HANDLER(F_DsMapClear);
QZ_HANDLER(F_DsMapCopy);
QZ_HANDLER(F_DsMapSize);
QZ_HANDLER(F_DsMapEmpty);
QZ_HANDLER(F_DsMapAdd);
QZ_HANDLER(F_DsMapSet);
QZ_HANDLER(F_DsMapSetPre);
QZ_HANDLER(F_DsMapSetPost);
QZ_HANDLER(F_DsMapAddList);
QZ_HANDLER(F_DsMapAddMap);
QZ_HANDLER(F_DsMapReplace);
QZ_HANDLER(F_DsMapReplaceList);
QZ_HANDLER(F_DsMapReplaceMap);
QZ_HANDLER(F_DsMapDelete);
QZ_HANDLER(F_DsMapExists);
QZ_HANDLER(F_DsMapFindValue);
QZ_HANDLER(F_DsMapFindPrevious);
QZ_HANDLER(F_DsMapFindNext);
QZ_HANDLER(F_DsMapFindFirst);
QZ_HANDLER(F_DsMapFindLast);
QZ_HANDLER(F_DsMapWrite);
QZ_HANDLER(F_DsMapRead);

// Priority queues.
QZ_HANDLER(F_DsPriorityCreate);
QZ_HANDLER(F_DsPriorityDestroy);
QZ_HANDLER(F_DsPriorityClear);
QZ_HANDLER(F_DsPriorityCopy);
QZ_HANDLER(F_DsPrioritySize);
QZ_HANDLER(F_DsPriorityEmpty);
QZ_HANDLER(F_DsPriorityAdd);
QZ_HANDLER(F_DsPriorityChangePriority);
QZ_HANDLER(F_DsPriorityFindPriority);
QZ_HANDLER(F_DsPriorityDeleteValue);
QZ_HANDLER(F_DsPriorityDeleteMin);
QZ_HANDLER(F_DsPriorityFindMin);
QZ_HANDLER(F_DsPriorityDeleteMax);
QZ_HANDLER(F_DsPriorityFindMax);
QZ_HANDLER(F_DsPriorityWrite);
QZ_HANDLER(F_DsPriorityRead);

// Grids.
QZ_HANDLER(F_DsGridCreate);
QZ_HANDLER(F_DsGridDestroy);
QZ_HANDLER(F_DsGridCopy);
QZ_HANDLER(F_DsGridResize);
QZ_HANDLER(F_DsGridWidth);
QZ_HANDLER(F_DsGridHeight);
QZ_HANDLER(F_DsGridClear);
QZ_HANDLER(F_DsGridSet);
QZ_HANDLER(F_DsGridSetFast);
QZ_HANDLER(F_DsGridSetPre);
QZ_HANDLER(F_DsGridSetPost);
QZ_HANDLER(F_DsGridAdd);
QZ_HANDLER(F_DsGridMultiply);
QZ_HANDLER(F_DsGridSetRegion);
QZ_HANDLER(F_DsGridAddRegion);
QZ_HANDLER(F_DsGridMultiplyRegion);
QZ_HANDLER(F_DsGridSetDisk);
QZ_HANDLER(F_DsGridAddDisk);
QZ_HANDLER(F_DsGridMultiplyDisk);
QZ_HANDLER(F_DsGridSetGridRegion);
QZ_HANDLER(F_DsGridAddGridRegion);
QZ_HANDLER(F_DsGridMultiplyGridRegion);
QZ_HANDLER(F_DsGridGet);
QZ_HANDLER(F_DsGridGetFast);
QZ_HANDLER(F_DsGridGetSum);
QZ_HANDLER(F_DsGridGetMax);
QZ_HANDLER(F_DsGridGetMin);
QZ_HANDLER(F_DsGridGetMean);
QZ_HANDLER(F_DsGridGetDiskSum);
QZ_HANDLER(F_DsGridGetDiskMax);
QZ_HANDLER(F_DsGridGetDiskMin);
QZ_HANDLER(F_DsGridGetDiskMean);
QZ_HANDLER(F_DsGridValueExists);
QZ_HANDLER(F_DsGridValueX);
QZ_HANDLER(F_DsGridValueY);
QZ_HANDLER(F_DsGridValueDiskExists);
QZ_HANDLER(F_DsGridValueDiskX);
QZ_HANDLER(F_DsGridValueDiskY);
QZ_HANDLER(F_DsGridShuffle);
QZ_HANDLER(F_DsGridWrite);
QZ_HANDLER(F_DsGridRead);
QZ_HANDLER(F_DsGridSort);

// Binds ds_grid_set and ds_grid_get to their guarded handlers (true) or to
// the fast ones, which report nothing but still never leave the grid.
void DsGrid_RegisterAccessors(bool guarded);
