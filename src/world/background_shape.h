// A background's size, which room reading takes to stretch a background over
// the room, and the background table's slots. The draw floor's CBackground
// (draw/background.h) extends the record with its image and drawing, and
// makes and fills the slots.
#pragma once

#include <cstdint>

class CBackgroundShape {
 public:
  CBackgroundShape() = default;
  virtual ~CBackgroundShape() = default;
  CBackgroundShape(const CBackgroundShape&) = delete;
  CBackgroundShape& operator=(const CBackgroundShape&) = delete;

  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }

  int32_t width = 0;
  int32_t height = 0;
};

// The background table: a record and a name per index; an empty slot holds
// neither.
struct BackgroundTable {
  int32_t count = 0;
  char** names = nullptr;
  CBackgroundShape** records = nullptr;
};
extern BackgroundTable g_backgroundTable;

int32_t Background_Count();
// The record, or null outside the table or for an empty slot.
CBackgroundShape* BackgroundShape_Get(int32_t index);
bool Background_Exists(int32_t index);
