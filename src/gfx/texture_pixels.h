// Reading pixels back from a texture and writing them into one: blocks of
// width x height pixels of 4 bytes (blue, green, red, alpha), rows top first.
#pragma once

#include "gfx/read_back.h"
#include "gfx/texture_table.h"
