// Registration of the sprite and background functions of the "Resource.."
// group (sprite_resource_functions.cpp, background_resource_functions.cpp).
#pragma once

#include <cstdint>

#include "core/args.h"
#include "core/value.h"
#include "debug/console.h"

void InitSpriteResourceFunctions();
void InitBackgroundResourceFunctions();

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
  for (int32_t i = 0; i < n; ++i) {
    const RValue& e = v.arr->rows[0].items[i];
    if (e.Kind() != VALUE_REAL) {
      DebugConsole->Output("%s: array entry %d has wrong type\n", function, i);
      continue;
    }
    if (!each(Arg_GetInt32(&e, 0))) return false;
  }
  return true;
}
