// Script functions of saved games (registered with the "Game.." block):
// game_save, game_load, game_save_buffer and game_load_buffer.
#pragma once

struct RValue;
class CInstance;

void F_GameSave(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameLoad(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameSaveBuffer(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameLoadBuffer(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
