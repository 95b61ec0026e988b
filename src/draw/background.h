// The background table: one record per background index. So far a record
// holds only the size of its image (the stretch scales of room backgrounds
// read it); the chunk reader and the images come with the drawing code, and
// until then the room's backgrounds and tiles draw nothing.
#pragma once

#include <cstdint>

class CBackground {
 public:
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  // The part (left, top, width, height) of the image at (x, y), scaled.
  void DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                uint32_t colour, float alpha);
  // The image at (x, y), scaled, repeated across the area along the tiled axes.
  void DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float areaLeft,
                 float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

  int32_t width = 0;
  int32_t height = 0;
};

int32_t Background_Count();
// The record, or null outside the table or for an empty slot.
CBackground* Background_Get(int32_t index);
bool Background_Exists(int32_t index);
const char* Background_GetName(int32_t index);
// Appends a new empty background named "__newbackground<index>"; returns its
// index.
int32_t Background_New();
