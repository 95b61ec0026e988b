// The path and motion-planning script functions of the "Game.." block:
// path_start, path_end and the mp_ steps and routes (InitGameFunctions,
// game_functions.cpp).
#pragma once

void Path_RegisterGameFunctions();
