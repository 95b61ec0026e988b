// Small games whose events are C++ functions. Each event writes a line to the
// game's output console, so a test reads back what ran and in what order.
#include "core/value.h"
#include "vm/variables.h"
#include "core/console.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Event;
using native_game::Game;
using native_game::Instance;
using native_game::Object;
using native_game::Room;

namespace {

void Say(const char* what, CInstance* self) {
  OutputConsole->Output("%s %s\n", what, self && self->object ? self->object->name : "-");
}

void Create(CInstance* self, CInstance*) { Say("create", self); }
void Code(CInstance* self, CInstance*) { Say("code", self); }
void GameStart(CInstance* self, CInstance*) { Say("game start", self); }
void RoomStart(CInstance* self, CInstance*) { Say("room start", self); }
void RoomEnd(CInstance* self, CInstance*) { Say("room end", self); }
void GameEndEvent(CInstance* self, CInstance*) { Say("game end", self); }
void RoomCode(CInstance*, CInstance*) {
  OutputConsole->Output("room code %d\n", g_runState.currentRoomIndex);
}
// The last instance's Room Start ends the game once the room has started.
void RoomStartThenEnd(CInstance* self, CInstance*) {
  Say("room start", self);
  Game_End();
}

std::vector<Event> Announcing() {
  return {{EVENT_CREATE, 0, Create},
          {EVENT_OTHER, OTHER_GAME_START, GameStart},
          {EVENT_OTHER, OTHER_ROOM_START, RoomStart},
          {EVENT_OTHER, OTHER_ROOM_END, RoomEnd},
          {EVENT_OTHER, OTHER_GAME_END, GameEndEvent}};
}

}  // namespace

// Three instances with creation codes in one room: the order of a game's first
// room, then of its end.
NATIVE_GAME(start_order) {
  std::vector<Event> last = Announcing();
  last[2].code = RoomStartThenEnd;
  Game g;
  g.objects = {{.name = "A", .events = Announcing()},
               {.name = "B", .events = Announcing()},
               {.name = "C", .events = last}};
  g.rooms = {{.name = "first",
              .creationCode = RoomCode,
              .instances = {{.x = 0, .y = 0, .object = 0, .creationCode = Code},
                            {.x = 10, .y = 0, .object = 1, .creationCode = Code},
                            {.x = 20, .y = 0, .object = 2, .creationCode = Code}}}};
  return g;
}

// Two objects and a room whose creation code does nothing: runs until ended
// from outside.
NATIVE_GAME(two_objects) {
  Game g;
  g.objects = {{.name = "obj_one"}, {.name = "obj_two"}};
  g.rooms = {{.name = "only", .speed = 30, .creationCode = RoomCode, .instances = {{.object = 0}, {.object = 1}}}};
  return g;
}

// The same without any creation code.
NATIVE_GAME(no_creation_code) {
  Game g;
  g.objects = {{.name = "obj_one"}};
  g.rooms = {{.name = "only", .speed = 30, .instances = {{.object = 0}}}};
  return g;
}

namespace {

int g_visits = 0;

// Which instances of the room there are, by id and object.
void SayInstances() {
  for (CInstance* inst = g_runState.currentRoom->activeList.first; inst; inst = inst->next) {
    OutputConsole->Output("  %d %s\n", inst->id, inst->object ? inst->object->name : "-");
  }
}

// Room 0's creation code sends the game to room 1 and back once, then ends it.
void Bounce(CInstance*, CInstance*) {
  OutputConsole->Output("room code %d\n", g_runState.currentRoomIndex);
  SayInstances();
  ++g_visits;
  if (g_visits == 1) {
    g_runState.pendingRoomCode = 1;
  } else {
    Game_End();
  }
}
void BackToFirst(CInstance*, CInstance*) {
  OutputConsole->Output("room code %d\n", g_runState.currentRoomIndex);
  SayInstances();
  g_runState.pendingRoomCode = 0;
}

}  // namespace

// A persistent instance goes from room 0 to room 1 and back: it is created
// once and carried; the non-persistent one is made anew in room 0.
NATIVE_GAME(persistence) {
  Game g;
  g.objects = {{.name = "P", .persistent = true, .events = {{EVENT_CREATE, 0, Create}}},
               {.name = "N", .events = {{EVENT_CREATE, 0, Create}}}};
  g.rooms = {{.name = "zero", .creationCode = Bounce, .instances = {{.object = 0}, {.object = 1}}},
             {.name = "one", .creationCode = BackToFirst}};
  return g;
}

namespace {

int g_starts = 0;
void RestartOnce(CInstance*, CInstance*) {
  ++g_starts;
  OutputConsole->Output("start %d\n", g_starts);
  if (g_starts == 1) {
    g_runState.pendingRoomCode = kRoomCodeRestartGame;
  } else {
    Game_End();
  }
}

}  // namespace

// The first room's creation code restarts the game once, then ends it.
NATIVE_GAME(restart) {
  Game g;
  g.objects = {{.name = "A", .events = Announcing()}};
  g.rooms = {{.name = "first", .creationCode = RestartOnce, .instances = {{.object = 0}}}};
  return g;
}

}  // namespace QZ_UNITY_ID
