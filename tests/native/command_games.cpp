// Games whose code creates and destroys instances and moves between rooms.
#include "core/console.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/instance.h"
#include "world/instance_life.h"
#include "world/object.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Event;
using native_game::Game;

namespace {

void Say(const char* what, CInstance* self) {
  OutputConsole->Output("%s %s\n", what, self && self->object ? self->object->name : "-");
}

void Create(CInstance* self, CInstance*) { Say("create", self); }
void Destroy(CInstance* self, CInstance*) { Say("destroy", self); }

// Makes an instance of B and one of an object that does not exist, destroys
// the B twice, and moves on to the next room.
void FirstRoomCode(CInstance*, CInstance*) {
  CInstance* made = Instance_Create(1, 10.0f, 20.0f);
  OutputConsole->Output("made %d at %g,%g\n", made ? made->id : -1, made ? made->x : 0.0, made ? made->y : 0.0);
  OutputConsole->Output("missing %d\n", Instance_CreateDirect(0.0f, 0.0f, 99));
  Instance_Destroy(made);
  Instance_Destroy(made);
  Room_GotoNext();
}

// The last room of the order has no next one: a fatal report stops the game.
void LastRoomCode(CInstance*, CInstance*) {
  OutputConsole->Output("room %d\n", g_runState.currentRoomIndex);
  Room_GotoNext();
}

std::vector<Event> CreateAndDestroy() { return {{EVENT_CREATE, 0, Create}, {EVENT_DESTROY, 0, Destroy}}; }

}  // namespace

NATIVE_GAME(commands) {
  Game g;
  g.objects = {{.name = "A", .events = CreateAndDestroy()}, {.name = "B", .events = CreateAndDestroy()}};
  g.rooms = {{.name = "first", .creationCode = FirstRoomCode, .instances = {{.object = 0}}},
             {.name = "second", .creationCode = LastRoomCode}};
  return g;
}

}  // namespace QZ_UNITY_ID
