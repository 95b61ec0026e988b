// The motion and collision script functions: the first half of the "Game.."
// block (InitGameFunctions, game_functions.cpp).
#pragma once

void Motion_RegisterFunctions();
