// Script handlers of the high-score table, registered in the "Interaction.." group.
#pragma once

#include "core/value.h"

// A forward declaration is enough because the handlers take instances by pointer only.
class CInstance;

// All the handlers share this signature so that they can be entered in a function table. Only
// F_HighscoreValue and F_HighscoreName write to result; the others leave it as the caller set it.
void F_HighscoreShow(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// The settings passed here stay in g_highScoreDisplay after the call, so later calls see them too.
void F_HighscoreShowExt(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HighscoreSetBackground(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HighscoreSetBorder(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HighscoreSetFont(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HighscoreSetStrings(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HighscoreSetColors(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HighscoreClear(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HighscoreAdd(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HighscoreAddCurrent(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// The argument is a place from 1 to 10, with 1 the best.
void F_HighscoreValue(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_HighscoreName(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawHighscore(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
