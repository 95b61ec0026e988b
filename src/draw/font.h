// The font table: one record per font id.
#pragma once

#include <cstdint>

// Whether the id names a font.
bool Font_Exists(int32_t id);
