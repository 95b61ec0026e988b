// Start-up and shutdown entries of the gameplay library.
#pragma once

#include <cstdint>

#include "world/object_event_lists.h"
#include "world/timeline.h"

void HighScore_Clear();
void HighScore_Load();
void HighScore_Save();
void MPGrid_DeleteAll();
// The "Game.." block of script functions (game_functions.cpp).
void InitGameFunctions();
void InitActionFunctions();
void InitResourceFunctions();
void InitInteractionFunctions();
void InitMiscFunctions();
