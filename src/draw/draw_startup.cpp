// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "draw/draw_startup.h"

#include "draw/sprite.h"

void Font_Init() {}
void Font_Load(const uint8_t*, uint32_t, const uint8_t*) {}
void Font_InitTextures() {}
void Sprite_EndHook() {}
void Font_Shutdown() {}
int Font_Find(const char*) { return -1; }
