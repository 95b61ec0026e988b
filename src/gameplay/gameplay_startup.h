// Start-up and shutdown entries of the gameplay library.
#pragma once

#include <cstdint>

void Path_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void HighScore_Clear();
void HighScore_Load();
void HighScore_Save();
void MPGrid_DeleteAll();
void TimeLine_Init();
void TimeLine_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool TimeLine_Prepare();
void TimeLine_Unload();
void TimeLine_Finalize();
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
// The index of the time line with exactly that name, -1 when there is none.
int TimeLine_Find(const char* name);
// The time line's name, "<undefined>" when there is none.
const char* TimeLine_GetName(int index);
