// The "Resource.." group of script functions: each kind's names register
// through a routine of its own, and InitResourceFunctions (gameplay_startup.h)
// calls them in the group's order: sprites, backgrounds, sounds
// (audio/sound_resource_functions.h), fonts (draw/font_functions.h), scripts,
// paths, time lines, objects, rooms, then the asset lookups and
// script_execute.
#pragma once

#include <cstdint>

#include "core/args.h"
#include "core/value.h"
#include "core/console.h"

void InitSpriteResourceFunctions();      // sprite_resource_functions.cpp
void InitBackgroundResourceFunctions();  // background_resource_functions.cpp
void InitScriptResourceFunctions();      // script_resource_functions.cpp
void InitPathResourceFunctions();        // path_resource_functions.cpp
void InitObjectResourceFunctions();  // object_resource_functions.cpp
void InitRoomResourceFunctions();    // room_resource_functions.cpp
// asset_get_index, asset_get_type and script_execute
// (script_resource_functions.cpp).
void InitAssetResourceFunctions();

// The type codes of asset_get_type (also the asset_* constants).
constexpr int kAssetUnknown = -1;
constexpr int kAssetObject = 0;
constexpr int kAssetSprite = 1;
constexpr int kAssetSound = 2;
constexpr int kAssetRoom = 3;
constexpr int kAssetBackground = 4;
constexpr int kAssetPath = 5;
constexpr int kAssetScript = 6;
constexpr int kAssetFont = 7;
constexpr int kAssetTimeLine = 8;

// The type code of the first kind of resource that has exactly this name,
// asked in the order objects, sprites, sounds (legacy, then the audio
// layer's), backgrounds, paths, fonts, time lines, scripts, rooms;
// kAssetUnknown when none (or for null).
int Asset_GetType(const char* name);

// The blend of a tile added by room_tile_add_ext: white, under the alpha
// clamped to 0..1 and taken as a whole number of 255ths.
uint32_t Room_TileBlend(float alpha);

// script_execute passes at most this many arguments after the script index.
constexpr int32_t kScriptExecuteMaxArguments = 15;

// Walks the array of a *_prefetch_multi call: each(index) for every number of
// its one row (other entries are reported and skipped), stopping when each
// answers false. False when it stopped, or (reported) when the argument is no
// array of one row.
template <typename Each>
bool Resource_ForEachIndex(const char* function, const RValue& v, Each each) {
  if (v.Kind() != VALUE_ARRAY || !v.arr) {
    DebugConsole->Output("%s: parameter should be array of sprite indices\n", function);
    return false;
  }
  if (v.arr->rowCount > 1) {
    DebugConsole->Output("%s: array parameter invalid\n", function);
    return false;
  }
  const int32_t n = v.arr->rowCount == 1 ? v.arr->rows[0].length : 0;
  RValue scratch;
  for (int32_t i = 0; i < n; ++i) {
    const RValue& e = *RefArrayRow_At(v.arr->rows[0], i, &scratch);
    if (e.Kind() != VALUE_REAL) {
      DebugConsole->Output("%s: array entry %d has wrong type\n", function, i);
      continue;
    }
    if (!each(Arg_GetInt32(&e, 0))) return false;
  }
  return true;
}
