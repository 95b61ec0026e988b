#include "draw/font.h"

// Fonts are not read from the game data yet, so the table is empty and no id
// names a font; text then uses the built-in font.
bool Font_Exists(int32_t) { return false; }
