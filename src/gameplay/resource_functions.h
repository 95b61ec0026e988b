// Registration of the sprite and background functions of the "Resource.."
// group (sprite_resource_functions.cpp, background_resource_functions.cpp).
#pragma once

void InitSpriteResourceFunctions();
void InitBackgroundResourceFunctions();
