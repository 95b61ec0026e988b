// A game that saves itself, changes, and loads the save back: through a file,
// a missing file, a cut-off file and a buffer. Its controller's step event
// walks through the phases; the phase lives in C++, so loads do not reset it.
#include <string>

#include "core/function_table.h"
#include "vm/function_lookup.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "vm/variables.h"
#include "core/console.h"
#include "io/load_save.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"
#include "world/instance_life.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Event;
using native_game::Game;

namespace {

int g_phase = 0;
double g_buffer = -1;

// Calls a built-in function by name with one text argument, as game code does.
void CallWithText(const char* function, CInstance* self, const char* text) {
  int index = -1;
  if (!Function_Find(function, &index)) return;
  FunctionEntry* entry = nullptr;
  TRoutine handler = nullptr;
  int count = 0;
  Function_GetEntry(index, &entry, &handler, &count);
  RValue arg;
  RValue result;
  RValue_MarkEmpty(&arg);
  RValue_MarkEmpty(&result);
  RValue_SetString(&arg, text);
  handler(&result, self, self, 1, &arg);
  RValue_Clear(&arg);
  RValue_Clear(&result);
}

void SetNumber(CInstance* self, const char* variable, double v) {
  RValue value;
  RValue_MarkEmpty(&value);
  RValue_SetReal(&value, v);
  Variable_SetValue(self, native_game::VariableId(variable), kArrayNoIndex, &value);
}

double GetNumber(CInstance* self, const char* variable) {
  RValue out;
  RValue_MarkEmpty(&out);
  Variable_GetValue(self, native_game::VariableId(variable), kArrayNoIndex, &out);
  const double v = out.Kind() == VALUE_REAL ? out.real : -1;
  RValue_Clear(&out);
  return v;
}

void SetGlobalText(const char* text) {
  RValue value;
  RValue_MarkEmpty(&value);
  RValue_SetString(&value, text);
  Variable_SetGlobal(native_game::VariableId("motto"), kArrayNoIndex, &value);
  RValue_Clear(&value);
}

std::string GlobalText() {
  RValue out;
  RValue_MarkEmpty(&out);
  Variable_GetGlobal(native_game::VariableId("motto"), kArrayNoIndex, &out);
  std::string text = out.Kind() == VALUE_STRING ? RValue_GetString(&out) : "-";
  RValue_Clear(&out);
  return text;
}

// The state a load must bring back, one line.
void Report(const char* when, CInstance*) {
  CRoom* room = g_runState.currentRoom;
  std::string line = std::string(when) + ": room " + std::to_string(g_runState.currentRoomIndex) + " score " +
                     std::to_string(g_runState.score) + " lives " + std::to_string(g_runState.lives) + " motto " +
                     GlobalText() + " |";
  for (CInstance* inst = room ? room->activeList.first : nullptr; inst; inst = inst->next) {
    if (inst->objectIndex != 1) continue;
    char text[96];
    std::snprintf(text, sizeof text, " %d@%g,%g hp %g", inst->id, inst->x, inst->y, GetNumber(inst, "hp"));
    line += text;
  }
  OutputConsole->Output("%s\n", line.c_str());
}

CInstance* FirstMover() {
  for (CInstance* inst = g_runState.currentRoom->activeList.first; inst; inst = inst->next) {
    if (inst->objectIndex == 1) return inst;
  }
  return nullptr;
}

double Call(const char* name, CInstance* self, std::initializer_list<double> args) {
  return native_game::Call(name, self, self, args);
}

void ControllerStep(CInstance* self, CInstance*) {
  switch (g_phase++) {
    case 0: {
      g_runState.score = 42;
      g_runState.lives = 3;
      SetGlobalText("saved");
      CInstance* mover = FirstMover();
      mover->x = 100.0f;
      SetNumber(mover, "hp", 7);
      SetNumber(Instance_Create(1, 200.0f, 5.0f), "hp", 9);
      CallWithText("game_save", self, "slot.sav");
      Report("saved", self);
      // Everything changes before the load.
      g_runState.score = 1;
      SetGlobalText("changed");
      mover->x = 5.0f;
      Room_Goto(1);
      break;
    }
    case 1:
      Report("before load", self);
      CallWithText("game_load", self, "nope");
      CallWithText("game_load", self, "slot.sav");
      CallWithText("game_load", self, "slot.sav");  // one file load waits at a time
      break;
    case 2: {
      Report("loaded", self);
      // Half of the save, as a crash while writing would leave it.
      size_t size = 0;
      void* bytes = LoadSave_ReadSaveFile("slot.sav", &size);
      LoadSave_WriteSaveFile("cut.sav", bytes, size / 2);
      MemoryManager_Free(bytes);
      g_runState.score = 99;
      CallWithText("game_load", self, "cut.sav");
      break;
    }
    case 3:
      Report("after cut load", self);
      g_buffer = Call("buffer_create", self, {1024, 1, 1});
      Call("game_save_buffer", self, {g_buffer});
      g_runState.score = 5;
      FirstMover()->y = 77.0f;
      Call("buffer_seek", self, {g_buffer, 0, 0});
      Call("game_load_buffer", self, {g_buffer});
      break;
    case 4:
      Report("buffer loaded", self);
      Game_End();
      break;
    default:
      break;
  }
}

}  // namespace

NATIVE_GAME(save_load) {
  Game g;
  g.name = "Saves";
  g.gameId = 4242;
  g.objects = {{.name = "controller", .events = {{EVENT_STEP, STEP_NORMAL, ControllerStep}}},
               {.name = "mover", .depth = -1}};
  // Ids clear of the header's last instance id, which new instances continue.
  g.rooms = {{.name = "start", .instances = {{.object = 0, .id = 100010}, {.x = 10, .y = 20, .object = 1}}},
             {.name = "other", .instances = {{.object = 0}}}};
  g.variables = {"hp", "motto"};
  g.functions = {"buffer_create", "buffer_seek", "game_save_buffer", "game_load_buffer"};
  return g;
}

}  // namespace QZ_UNITY_ID
