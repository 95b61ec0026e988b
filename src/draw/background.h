// The background table: one record per background index. So far a record
// holds only the size of its image (the stretch scales of room backgrounds
// read it); the chunk reader and the images come with the drawing code.
#pragma once

#include <cstdint>

class CBackground {
 public:
  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }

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
