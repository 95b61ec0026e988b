// FreeType, loaded the first time a font is made from a TrueType file rather
// than when the process starts (with the decompression libraries it brings).
// The drawing layer includes this header instead of FreeType's own and calls
// FreeType by its own names through the table.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#define QZ_FREETYPE_FUNCTIONS(X) \
  X(FT_Done_Face)                \
  X(FT_Done_FreeType)            \
  X(FT_Get_Char_Index)           \
  X(FT_Get_First_Char)           \
  X(FT_Get_Next_Char)            \
  X(FT_Init_FreeType)            \
  X(FT_Load_Glyph)               \
  X(FT_New_Memory_Face)          \
  X(FT_Render_Glyph)             \
  X(FT_Select_Charmap)           \
  X(FT_Set_Char_Size)

struct FreeTypeLibrary {
#define QZ_FREETYPE_MEMBER(name) decltype(&::name) name;
  QZ_FREETYPE_FUNCTIONS(QZ_FREETYPE_MEMBER)
#undef QZ_FREETYPE_MEMBER
};

// The table, loaded on the first call. When the library cannot be loaded a
// message says so once and FT_Init_FreeType fails (nothing else is reached).
const FreeTypeLibrary& FreeType_Library();
