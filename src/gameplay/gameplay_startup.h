// Start-up and shutdown entries of the gameplay library.
#pragma once

#include <cstdint>

#include "gameplay/timeline.h"

void HighScore_Clear();
void HighScore_Load();
void HighScore_Save();
void MPGrid_DeleteAll();
void Object_FreeEventLists();
// The "Game.." block of script functions (game_functions.cpp).
void InitGameFunctions();
void InitActionFunctions();
void InitResourceFunctions();
void InitInteractionFunctions();
void InitMiscFunctions();
// Draws the path as a line strip in the drawing colour: at its own place when
// absolute, else moved so that it starts at (x, y).
void Path_Draw(int index, float x, float y, bool absolute);
