// On-screen virtual keys: rectangles that act as a key or a mouse button while
// the pointer is inside them. This holds their record table and the block
// that a saved game keeps of it; adding, hit-testing and drawing keys come with
// the rest of the virtual-key functions.
#pragma once

#include <cstdint>
#include <vector>

class IBuffer;
class SaveReader;
class SaveWriter;

constexpr int32_t kVirtualKeyCount = 128;
constexpr uint16_t kVirtualKeyInUse = 1;
constexpr uint16_t kVirtualKeyShown = 2;

struct VirtualKey {
  uint16_t flags = 0;
  int16_t index = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t u = 0;
  int32_t v = 0;
  int32_t key = 0;
  int32_t button = 0;
};

// The records in table order; record i has index i until a saved game says
// otherwise.
const std::vector<VirtualKey>& IO_GetVirtualKeys();

// The saved block: s32 851, s32 record count, then per record flags and index
// (s16) and the ten s32 fields.
void IO_SaveVirtualKeys(SaveWriter& out);
// Reads the block without changing the table: false when its version is not
// 851, when it holds more records than the table has room for, or when it is
// cut off.
bool IO_ReadVirtualKeys(SaveReader& in, std::vector<VirtualKey>* keys);
// The records read replace the table.
void IO_SetVirtualKeys(std::vector<VirtualKey> keys);
