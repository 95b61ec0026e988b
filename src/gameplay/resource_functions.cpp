// The registration routine of the "Resource.." group: every kind's names, in
// the group's order.
#include "gameplay/resource_functions.h"

#include "audio/sound_resource_functions.h"
#include "draw/font_functions.h"
#include "gameplay/gameplay_startup.h"
#include "gameplay/timeline_functions.h"

void InitResourceFunctions() {
  InitSpriteResourceFunctions();
  InitBackgroundResourceFunctions();
  InitSoundResourceFunctions();
  InitFontResourceFunctions();
  InitScriptResourceFunctions();
  InitPathResourceFunctions();
  InitTimeLineFunctions();
  InitObjectResourceFunctions();
  InitRoomResourceFunctions();
  InitAssetResourceFunctions();
}
