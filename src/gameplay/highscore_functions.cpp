// Script handlers of the high-score table.
#include "gameplay/highscore_functions.h"

#include "core/args.h"
#include "gameplay/gameplay_startup.h"
#include "gameplay/highscore.h"
#include "io/file_functions.h"
#include "io/io_startup.h"
#include "world/run_state.h"

void F_HighscoreShow(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  HighScore_Show(Arg_GetInt32(a, 0));
  // Runs after the show call returns, as in F_HighscoreShowExt.
  IO_Clear();
}

void F_HighscoreShowExt(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<7> a(argc, args);
  HighScoreDisplay& d = g_highScoreDisplay;
  const int32_t score = Arg_GetInt32(a, 0);
  d.background = Arg_GetInt32(a, 1);
  d.border = Arg_GetBool(a, 2);
  // The call supplies two of the three colours; colours[0] keeps its earlier value.
  d.colours[1] = Arg_GetInt32(a, 3);
  d.colours[2] = Arg_GetInt32(a, 4);
  const char* font = File_TextArgument(a, 5);
  // A null font becomes an empty name here, whereas F_HighscoreSetFont ignores the whole call.
  d.fontName = font ? font : "";
  d.fontSize = Arg_GetInt32(a, 6);
  HighScore_Show(score);
  IO_Clear();
}

void F_HighscoreSetBackground(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  g_highScoreDisplay.background = Arg_GetInt32(a, 0);
}

void F_HighscoreSetBorder(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  g_highScoreDisplay.border = Arg_GetBool(a, 0);
}

void F_HighscoreSetFont(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const char* name = Arg_GetString(a, 0);
  const int32_t size = Arg_GetInt32(a, 1);
  // Leaving before either assignment keeps the font's name and size together: a null name changes
  // neither.
  if (!name) return;
  g_highScoreDisplay.fontName = name;
  g_highScoreDisplay.fontSize = size;
}

void F_HighscoreSetStrings(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  const char* texts[3] = {Arg_GetString(a, 0), Arg_GetString(a, 1), Arg_GetString(a, 2)};
  // A std::string must not be assigned a null pointer, so a null text is stored as the empty
  // string.
  g_highScoreDisplay.caption = texts[0] ? texts[0] : "";
  // Rows already in the table keep their names; HighScore_Clear is what copies this text into
  // them.
  g_highScoreDisplay.emptyName = texts[1] ? texts[1] : "";
  g_highScoreDisplay.closeHint = texts[2] ? texts[2] : "";
}

void F_HighscoreSetColors(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<3> a(argc, args);
  // The three values are stored in argument order, replacing the whole set, unlike
  // F_HighscoreShowExt, which changes the last two.
  for (int i = 0; i < 3; ++i) g_highScoreDisplay.colours[i] = Arg_GetInt32(a, i);
}

void F_HighscoreClear(RValue*, CInstance*, CInstance*, int, RValue*) { HighScore_Clear(); }

void F_HighscoreAdd(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<2> a(argc, args);
  const char* name = Arg_GetString(a, 0);
  // A null name is accepted and is stored as an empty one if the score earns a row.
  HighScore_Add(name, Arg_GetInt32(a, 1));
}

void F_HighscoreAddCurrent(RValue*, CInstance*, CInstance*, int, RValue*) {
  // The score comes from the running game's state, and the fixed name stands in for a player's. It
  // competes like any other score, so a low one leaves the table as it was.
  HighScore_Add("DEFAULT", g_runState.score);
  IO_Clear();
}

void F_HighscoreValue(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // Places count from 1. Place 0 or 11 gives 0, which a script cannot tell from a stored score of
  // 0.
  RValue_SetReal(result, HighScore_GetValue(Arg_GetInt32(a, 0)));
}

void F_HighscoreName(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  // The returned string is a temporary that lives until the end of this statement, so its
  // character pointer must not be kept beyond the call.
  RValue_SetString(result, HighScore_GetName(Arg_GetInt32(a, 0)).c_str());
}

// The rows are laid out by HighScore_Layout; drawing them needs text drawing,
// which is not built yet, so this reads its arguments and draws nothing.
void F_DrawHighscore(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<4> a(argc, args);
  // Each argument still goes through the integer conversion, in order, and the results are
  // dropped.
  for (int i = 0; i < 4; ++i) Arg_GetInt32(a, i);
}
