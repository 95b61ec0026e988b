// The font names of the "Resource.." group: font_exists, font_get_*, and the
// fonts added, replaced and deleted at run time. The group's registration
// routine registers them in its place.
#pragma once

#include "draw/graphic_functions.h"

QZ_GRAPHIC_HANDLER(F_FontExists);
QZ_GRAPHIC_HANDLER(F_FontGetName);
QZ_GRAPHIC_HANDLER(F_FontGetFontName);
QZ_GRAPHIC_HANDLER(F_FontGetSize);
QZ_GRAPHIC_HANDLER(F_FontGetBold);
QZ_GRAPHIC_HANDLER(F_FontGetItalic);
QZ_GRAPHIC_HANDLER(F_FontGetFirst);
QZ_GRAPHIC_HANDLER(F_FontGetLast);
QZ_GRAPHIC_HANDLER(F_FontAdd);
QZ_GRAPHIC_HANDLER(F_FontAddSprite);
QZ_GRAPHIC_HANDLER(F_FontAddSpriteExt);
QZ_GRAPHIC_HANDLER(F_FontReplace);
QZ_GRAPHIC_HANDLER(F_FontReplaceSprite);
QZ_GRAPHIC_HANDLER(F_FontReplaceSpriteExt);
QZ_GRAPHIC_HANDLER(F_FontDelete);

// Registers the font names, in their order within the group.
void InitFontResourceFunctions();
