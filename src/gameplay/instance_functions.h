// The instance, room and game script functions: the second half of the
// "Game.." block (InitGameFunctions, game_functions.cpp).
#pragma once

void Instance_RegisterFunctions();
