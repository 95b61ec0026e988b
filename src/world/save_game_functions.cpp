/*
 * Passes the arguments of four script functions on to save_game.h, a file name as text or a buffer
 * id as an integer. The bool results of the buffer calls are dropped, and no handler sets a
 * result.
 */
#include "world/save_game_functions.h"

#include "core/args.h"
#include "world/save_game.h"

void F_GameSave(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Game_Save(Arg_GetString(a, 0));
}

void F_GameLoad(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Game_Load(Arg_GetString(a, 0));
}

void F_GameSaveBuffer(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Game_SaveBuffer(Arg_GetInt32(a, 0));
}

void F_GameLoadBuffer(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
  const HandlerArgs<1> a(argc, args);
  Game_LoadBuffer(Arg_GetInt32(a, 0));
}
