// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "draw/draw_startup.h"

#include "draw/sprite.h"

void Sprite_EndHook() {}
