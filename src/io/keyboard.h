// The keyboard checks that the game's events make, over the frame's key
// tables (io_startup.h); the script handlers of the keyboard functions.
#pragma once

#include "core/value.h"

class CInstance;

// Key 0 (no key): no key 0..255 is held. Key 1 (any key): at least one is.
// Keys 2..255: that key is held. Any other code: false.
bool Keyboard_Check(int key);

// keyboard_check (key): 1 or 0.
void F_KeyboardCheck(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
