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

#define QZ_DS_HANDLER(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

// General.
QZ_DS_HANDLER(F_DsSetPrecision);
QZ_DS_HANDLER(F_DsExists);

// Stacks.
QZ_DS_HANDLER(F_DsStackCreate);
QZ_DS_HANDLER(F_DsStackDestroy);
QZ_DS_HANDLER(F_DsStackClear);
QZ_DS_HANDLER(F_DsStackCopy);
QZ_DS_HANDLER(F_DsStackSize);
QZ_DS_HANDLER(F_DsStackEmpty);
QZ_DS_HANDLER(F_DsStackPush);
QZ_DS_HANDLER(F_DsStackPop);
QZ_DS_HANDLER(F_DsStackTop);
QZ_DS_HANDLER(F_DsStackWrite);
QZ_DS_HANDLER(F_DsStackRead);

// Queues.
QZ_DS_HANDLER(F_DsQueueCreate);
QZ_DS_HANDLER(F_DsQueueDestroy);
QZ_DS_HANDLER(F_DsQueueClear);
QZ_DS_HANDLER(F_DsQueueCopy);
QZ_DS_HANDLER(F_DsQueueSize);
QZ_DS_HANDLER(F_DsQueueEmpty);
QZ_DS_HANDLER(F_DsQueueEnqueue);
QZ_DS_HANDLER(F_DsQueueDequeue);
QZ_DS_HANDLER(F_DsQueueHead);
QZ_DS_HANDLER(F_DsQueueTail);
QZ_DS_HANDLER(F_DsQueueWrite);
QZ_DS_HANDLER(F_DsQueueRead);

// Lists.
QZ_DS_HANDLER(F_DsListCreate);
QZ_DS_HANDLER(F_DsListDestroy);
QZ_DS_HANDLER(F_DsListClear);
QZ_DS_HANDLER(F_DsListCopy);
QZ_DS_HANDLER(F_DsListSize);
QZ_DS_HANDLER(F_DsListEmpty);
QZ_DS_HANDLER(F_DsListAdd);
QZ_DS_HANDLER(F_DsListInsert);
QZ_DS_HANDLER(F_DsListReplace);
QZ_DS_HANDLER(F_DsListDelete);
QZ_DS_HANDLER(F_DsListFindIndex);
QZ_DS_HANDLER(F_DsListFindValue);
QZ_DS_HANDLER(F_DsListMarkAsList);
QZ_DS_HANDLER(F_DsListMarkAsMap);
QZ_DS_HANDLER(F_DsListSort);
QZ_DS_HANDLER(F_DsListShuffle);
QZ_DS_HANDLER(F_DsListWrite);
QZ_DS_HANDLER(F_DsListRead);
QZ_DS_HANDLER(F_DsListSet);
QZ_DS_HANDLER(F_DsListSetPost);
QZ_DS_HANDLER(F_DsListSetPre);

// Maps.
QZ_DS_HANDLER(F_DsMapCreate);
QZ_DS_HANDLER(F_DsMapDestroy);
QZ_DS_HANDLER(F_DsMapClear);
QZ_DS_HANDLER(F_DsMapCopy);
QZ_DS_HANDLER(F_DsMapSize);
QZ_DS_HANDLER(F_DsMapEmpty);
QZ_DS_HANDLER(F_DsMapAdd);
QZ_DS_HANDLER(F_DsMapSet);
QZ_DS_HANDLER(F_DsMapSetPre);
QZ_DS_HANDLER(F_DsMapSetPost);
QZ_DS_HANDLER(F_DsMapAddList);
QZ_DS_HANDLER(F_DsMapAddMap);
QZ_DS_HANDLER(F_DsMapReplace);
QZ_DS_HANDLER(F_DsMapReplaceList);
QZ_DS_HANDLER(F_DsMapReplaceMap);
QZ_DS_HANDLER(F_DsMapDelete);
QZ_DS_HANDLER(F_DsMapExists);
QZ_DS_HANDLER(F_DsMapFindValue);
QZ_DS_HANDLER(F_DsMapFindPrevious);
QZ_DS_HANDLER(F_DsMapFindNext);
QZ_DS_HANDLER(F_DsMapFindFirst);
QZ_DS_HANDLER(F_DsMapFindLast);
QZ_DS_HANDLER(F_DsMapWrite);
QZ_DS_HANDLER(F_DsMapRead);

// Priority queues.
QZ_DS_HANDLER(F_DsPriorityCreate);
QZ_DS_HANDLER(F_DsPriorityDestroy);
QZ_DS_HANDLER(F_DsPriorityClear);
QZ_DS_HANDLER(F_DsPriorityCopy);
QZ_DS_HANDLER(F_DsPrioritySize);
QZ_DS_HANDLER(F_DsPriorityEmpty);
QZ_DS_HANDLER(F_DsPriorityAdd);
QZ_DS_HANDLER(F_DsPriorityChangePriority);
QZ_DS_HANDLER(F_DsPriorityFindPriority);
QZ_DS_HANDLER(F_DsPriorityDeleteValue);
QZ_DS_HANDLER(F_DsPriorityDeleteMin);
QZ_DS_HANDLER(F_DsPriorityFindMin);
QZ_DS_HANDLER(F_DsPriorityDeleteMax);
QZ_DS_HANDLER(F_DsPriorityFindMax);
QZ_DS_HANDLER(F_DsPriorityWrite);
QZ_DS_HANDLER(F_DsPriorityRead);

// Grids.
QZ_DS_HANDLER(F_DsGridCreate);
QZ_DS_HANDLER(F_DsGridDestroy);
QZ_DS_HANDLER(F_DsGridCopy);
QZ_DS_HANDLER(F_DsGridResize);
QZ_DS_HANDLER(F_DsGridWidth);
QZ_DS_HANDLER(F_DsGridHeight);
QZ_DS_HANDLER(F_DsGridClear);
QZ_DS_HANDLER(F_DsGridSet);
QZ_DS_HANDLER(F_DsGridSetFast);
QZ_DS_HANDLER(F_DsGridSetPre);
QZ_DS_HANDLER(F_DsGridSetPost);
QZ_DS_HANDLER(F_DsGridAdd);
QZ_DS_HANDLER(F_DsGridMultiply);
QZ_DS_HANDLER(F_DsGridSetRegion);
QZ_DS_HANDLER(F_DsGridAddRegion);
QZ_DS_HANDLER(F_DsGridMultiplyRegion);
QZ_DS_HANDLER(F_DsGridSetDisk);
QZ_DS_HANDLER(F_DsGridAddDisk);
QZ_DS_HANDLER(F_DsGridMultiplyDisk);
QZ_DS_HANDLER(F_DsGridSetGridRegion);
QZ_DS_HANDLER(F_DsGridAddGridRegion);
QZ_DS_HANDLER(F_DsGridMultiplyGridRegion);
QZ_DS_HANDLER(F_DsGridGet);
QZ_DS_HANDLER(F_DsGridGetFast);
QZ_DS_HANDLER(F_DsGridGetSum);
QZ_DS_HANDLER(F_DsGridGetMax);
QZ_DS_HANDLER(F_DsGridGetMin);
QZ_DS_HANDLER(F_DsGridGetMean);
QZ_DS_HANDLER(F_DsGridGetDiskSum);
QZ_DS_HANDLER(F_DsGridGetDiskMax);
QZ_DS_HANDLER(F_DsGridGetDiskMin);
QZ_DS_HANDLER(F_DsGridGetDiskMean);
QZ_DS_HANDLER(F_DsGridValueExists);
QZ_DS_HANDLER(F_DsGridValueX);
QZ_DS_HANDLER(F_DsGridValueY);
QZ_DS_HANDLER(F_DsGridValueDiskExists);
QZ_DS_HANDLER(F_DsGridValueDiskX);
QZ_DS_HANDLER(F_DsGridValueDiskY);
QZ_DS_HANDLER(F_DsGridShuffle);
QZ_DS_HANDLER(F_DsGridWrite);
QZ_DS_HANDLER(F_DsGridRead);
QZ_DS_HANDLER(F_DsGridSort);

#undef QZ_DS_HANDLER

// Binds ds_grid_set and ds_grid_get to their guarded handlers (true) or to
// the fast ones, which report nothing but still never leave the grid.
void DsGrid_RegisterAccessors(bool guarded);
