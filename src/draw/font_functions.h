// The font names of the "Resource.." group: font_exists, font_get_*, and the
// fonts added, replaced and deleted at run time. The group's registration
// routine registers them in its place.
#pragma once

#include "draw/graphic_functions.h"

QZ_HANDLER(F_FontExists);
QZ_HANDLER(F_FontGetName);
QZ_HANDLER(F_FontGetFontName);
QZ_HANDLER(F_FontGetSize);
QZ_HANDLER(F_FontGetBold);
QZ_HANDLER(F_FontGetItalic);
QZ_HANDLER(F_FontGetFirst);
QZ_HANDLER(F_FontGetLast);
QZ_HANDLER(F_FontAdd);
QZ_HANDLER(F_FontAddSprite);
QZ_HANDLER(F_FontAddSpriteExt);
QZ_HANDLER(F_FontReplace);
QZ_HANDLER(F_FontReplaceSprite);
QZ_HANDLER(F_FontReplaceSpriteExt);
QZ_HANDLER(F_FontDelete);

// Registers the font names, in their order within the group.
void InitFontResourceFunctions();
