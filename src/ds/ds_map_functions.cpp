// The ds_map script functions. Secure map files (ds_map_secure_save and
// ds_map_secure_load) live with the file functions.
#include <cmath>

#include "ds/ds_handler.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "core/runtime_error.h"

namespace {

// A key of the map handed to the game, marks cleared; undefined for none.
void ReturnKey(RValue* result, const MapPair* pair) {
  if (pair) DsValue_CopyOut(result, &pair->key, true); else RValue_SetUndefined(result);
}

// The nested id must be a plain real naming an existing list or map; the
// stored value then carries the mark that makes the map its owner.
bool NestedValue(const RValue* arg, uint32_t mark, RValue* marked) {
  // Strictly above -1.0 admits -0.5, which truncates to id 0; below 2^31 keeps the cast in range,
  // and NaN fails both tests. The whole kind is compared, so a number that already carries a mark
  // is refused.
  bool valid = arg->kind == VALUE_REAL && arg->real > -1.0 && arg->real < 2147483648.0;
  if (valid) {
    const auto id = static_cast<int32_t>(arg->real);
    valid = mark == kValueMarkList ? g_dsLists.Get(id) != nullptr : g_dsMaps.Get(id) != nullptr;
  }
  if (!valid) {
    Error_Report(mark == kValueMarkList ? "Invalid list index for value" : "Invalid map index for value", false);
    return false;
  }
  *marked = *arg;
  // The number stays the plain id; DsNested_DestroyMarked later reads it back and picks the table
  // by the mark.
  marked->kind = VALUE_REAL | mark;
  return true;
}

// Shared body of the four nested adds and replaces below. The result is 0 from the start, so a
// missing map, a bad nested id and a refusal by the map all leave 0.
void AddNested(RValue* result, const RValue* args, uint32_t mark, bool replace) {
  RValue_SetReal(result, 0);
  CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0));
  if (!map) return;
  RValue value;
  if (!NestedValue(&args[2], mark, &value)) return;
  const bool done = replace ? map->Replace(&args[1], &value) : map->Add(&args[1], &value);
  RValue_SetReal(result, done ? 1 : 0);
}

}  // namespace

// Exactly one argument is passed as an int to the constructor; with a different count the map is
// built with defaults. The table owns the map from here on and the game gets its id.
QZ_HANDLER(F_DsMapCreate) {
  CDS_Map* map = argc == 1 ? new CDS_Map(Arg_GetInt32(args, 0)) : new CDS_Map();
  RValue_SetReal(result, DsMap_AllocId(map));
}

DS_FUNCTION(F_DsMapDestroy, 1) {
  const int32_t id = Arg_GetInt32(args, 0);
  // A destroyed id inside the table is passed over in silence.
  if (!g_dsMaps.InRange(id)) {
    Ds_ReportMissing();
    return;
  }
  // With 5 ids handed out, id 7 or -1 was reported above; id 3, already destroyed, gets here,
  // where Take returns null and deleting null does nothing.
  DsMap_Destroy(id);
}

DS_FUNCTION(F_DsMapClear, 1) {
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) map->Clear();
}

DS_FUNCTION(F_DsMapCopy, 2) {
  CDS_Map* to;
  CDS_Map* from;
  if (Ds_FindPair(g_dsMaps, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), &to, &from)) to->Assign(from);
}

DS_FUNCTION(F_DsMapSize, 1) {
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) RValue_SetReal(result, map->Size());
}

DS_FUNCTION(F_DsMapEmpty, 1) {
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) RValue_SetReal(result, map->Empty() ? 1 : 0);
}

DS_FUNCTION(F_DsMapAdd, 3) {
  RValue_SetReal(result, 0);
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) {
    RValue_SetReal(result, map->Add(&args[1], &args[2]) ? 1 : 0);
  }
}

DS_FUNCTION(F_DsMapSet, 3) {
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) map->Set(&args[1], &args[2]);
}

DS_FUNCTION(F_DsMapSetPre, 3) {
  // The new value is returned whether or not the map exists, so it is copied before the lookup.
  Value_Assign(result, &args[2]);
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) map->Set(&args[1], &args[2]);
}

DS_FUNCTION(F_DsMapSetPost, 3) {
  // Result goes into Set as a third argument instead of being filled here; without a map this
  // handler writes nothing to it.
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) map->Set(&args[1], &args[2], result);
}

DS_FUNCTION(F_DsMapAddList, 3) { AddNested(result, args, kValueMarkList, false); }
DS_FUNCTION(F_DsMapAddMap, 3) { AddNested(result, args, kValueMarkMap, false); }
DS_FUNCTION(F_DsMapReplaceList, 3) { AddNested(result, args, kValueMarkList, true); }
DS_FUNCTION(F_DsMapReplaceMap, 3) { AddNested(result, args, kValueMarkMap, true); }

DS_FUNCTION(F_DsMapReplace, 3) {
  RValue_SetReal(result, 0);
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) {
    RValue_SetReal(result, map->Replace(&args[1], &args[2]) ? 1 : 0);
  }
}

DS_FUNCTION(F_DsMapDelete, 2) {
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) map->Delete(&args[1]);
}

DS_FUNCTION(F_DsMapExists, 2) {
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) RValue_SetReal(result, map->Exists(&args[1]) ? 1 : 0);
}

DS_FUNCTION(F_DsMapFindValue, 2) {
  CDS_Map* map = Ds_Find(g_dsMaps, DsArg_RoundedId(args, 0));
  // A missing map leaves result as it was; a missing key in an existing map gives undefined.
  if (!map) return;
  const MapPair* pair = map->Find(&args[1]);
  // Marks are cleared on the way out, so a nested list comes back as a plain id and storing it
  // elsewhere does not make a second owner.
  if (pair) DsValue_CopyOut(result, &pair->value, true); else RValue_SetUndefined(result);
}

DS_FUNCTION(F_DsMapFindPrevious, 2) {
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) ReturnKey(result, map->FindPrevious(&args[1]));
}

DS_FUNCTION(F_DsMapFindNext, 2) {
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) ReturnKey(result, map->FindNext(&args[1]));
}

DS_FUNCTION(F_DsMapFindFirst, 1) {
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) ReturnKey(result, map->FindFirst());
}

DS_FUNCTION(F_DsMapFindLast, 1) {
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) ReturnKey(result, map->FindLast());
}

DS_FUNCTION(F_DsMapWrite, 1) {
  if (CDS_Map* map = Ds_Find(g_dsMaps, Arg_GetInt32(args, 0))) Ds_ReturnText(result, map->WriteToString());
}

DS_FUNCTION(F_DsMapRead, 2) {
  Arg_GetInt32(args, 0);  // reports an id of the wrong kind
  CDS_Map* map = Ds_Find(g_dsMaps, DsArg_RoundedId(args, 0));
  if (!map) return;
  const char* text = Arg_GetString(args, 1);
  // Null text leaves the map untouched, whereas empty text goes on to the reader, which empties
  // the map. The legacy flag has no effect on maps.
  if (text) map->ReadFromString(text, DsArg_Legacy(argc, args));
}
