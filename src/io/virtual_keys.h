// On-screen virtual keys: rectangles that act as a key or a mouse button while
// a touch point (the left mouse button) is inside them. They come from the
// "IO_VIRTUAL_BUTTONS" section of options.ini and from the game; once a step
// the touch points are hit-tested against them and the results are added to
// the step's key and button tables; shown keys are drawn as white rectangles
// over the picture. Room end deletes them all; saved games keep them.
#pragma once

#include <cstdint>
#include <vector>

class IBuffer;
class IniFile;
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

// The first record not in use (flags 0), which the caller fills and marks;
// null when every record is in use.
VirtualKey* IO_NewVirtualKey();
// flags := 0 for an index in the table, else nothing.
void IO_DeleteVirtualKey(int32_t index);
void IO_DeleteAllVirtualKeys();
// Adds the keys of the "IO_VIRTUAL_BUTTONS" section: NUM_BUTTONS sections
// "IO_BUTTON_<i>" of X, Y, W, H, U, V, KEY (a "VK_" constant, "MB_" or a
// character) and BUTTON (an "MB_" constant).
void IO_ReadVirtualButtons(IniFile& ini);
// The value of a key or button name of that section (VK_LEFT, MB_RIGHT ...):
// the machine's constant of that name, whatever its case, through a route:
// the constants' (vm/constants.h), installed by App_Wire (app/wiring.cpp); 0
// for a name that is none.
using VirtualKeyNameRoute = int32_t (*)(const char* name);
void IO_SetKeyNameRoute(VirtualKeyNameRoute route);
// Once a step: the touch points of the frame against the keys in use
// (records 0 to 31); a key is pressed in the step the touch arrives, down
// while it stays, released in the step after it leaves. Key codes outside
// 1..255, and buttons outside 1..3, change no table.
void IO_UpdateVirtualKeys();
