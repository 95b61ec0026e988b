// Handlers of the random-number functions of the "Math.." group, beside the
// game's random generator.
#pragma once

#include "core/function_table.h"

QZ_HANDLER(F_Random);
QZ_HANDLER(F_RandomRange);
QZ_HANDLER(F_IRandom);
QZ_HANDLER(F_IRandomRange);
QZ_HANDLER(F_RandomUseOldVersion);
QZ_HANDLER(F_RandomSetSeed);
QZ_HANDLER(F_RandomGetSeed);
QZ_HANDLER(F_Randomize);
QZ_HANDLER(F_Choose);
