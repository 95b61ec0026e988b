// The script function that prints the game's debug messages. It belongs to
// the "Misc.." block.
#pragma once

#include "core/function_table.h"

void F_ShowDebugMessage(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
