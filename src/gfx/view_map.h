// Where each view of the last room drawing was drawn: 32 records refreshed
// for views 0..7 every frame by the room drawing, read by the conversions
// between window pixels and room positions.
#pragma once

#include <cstdint>

constexpr int kViewMapSize = 32;

struct ViewMapRecord {
  uint8_t set = 0;
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
  float angle = 0;
  int32_t surfaceId = -1;
};

void ViewMap_Reset();
// Only n below 32; setting a record that was not set, or clearing one that
// was, adjusts the count.
void ViewMap_Set(int n, float portX, float portY, float portWidth, float portHeight, float viewX, float viewY,
                 float viewWidth, float viewHeight, float angle, int32_t surfaceId);
void ViewMap_Clear(int n);
int ViewMap_Count();
// Null for n outside 0..31.
const ViewMapRecord* ViewMap_Get(int n);
// The window pixel of a room position through view n: the rounded position
// itself when the record is not set or its view has no size.
void ViewMap_RoomToWindow(int n, float x, float y, int* wx, int* wy);
