/*
 * Looks up background records by index, behind one shared range check.
 */
#include "world/background_shape.h"

BackgroundTable g_backgroundTable;

int32_t Background_Count() { return g_backgroundTable.count; }

CBackgroundShape* BackgroundShape_Get(int32_t index) {
  // With the initial count of 0, this returns before the null records array is read.
  if (index < 0 || index >= g_backgroundTable.count) return nullptr;
  return g_backgroundTable.records[index];
}

bool Background_Exists(int32_t index) { return BackgroundShape_Get(index) != nullptr; }
