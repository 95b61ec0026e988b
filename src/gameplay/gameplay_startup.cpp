// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "gameplay/gameplay_startup.h"

#include "draw/font_functions.h"
#include "gameplay/resource_functions.h"
#include "gameplay/timeline_functions.h"

void InitActionFunctions() {}
void InitResourceFunctions() {
  InitSpriteResourceFunctions();
  InitBackgroundResourceFunctions();
  InitFontResourceFunctions();
  InitTimeLineFunctions();
}
