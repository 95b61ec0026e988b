// Games whose compiled code draws sprites through the cores it calls directly.
#include "core/console.h"
#include "draw/sprite_draw.h"
#include "support/native_game.h"
#include "world/event.h"
#include "world/game_commands.h"
#include "world/run_state.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

using native_game::Game;

namespace {

int StepNumber() { return g_runState.stepCounter + 1; }

// The instance has no sprite: the fatal report stops the game in its first
// draw.
void DrawSelfWithoutSprite(CInstance* self, CInstance*) {
  OutputConsole->Output("drawing %d\n", StepNumber());
  Sprite_DrawSelf(self);
}

// Ends the game should the report not have stopped it.
void EndAfterThreeSteps(CInstance*, CInstance*) {
  if (StepNumber() >= 3) Game_End();
}

}  // namespace

NATIVE_GAME(draw_self_without_sprite) {
  Game g;
  g.name = "Draw Self Without Sprite";
  g.objects = {{.name = "obj_blank",
                .events = {{EVENT_DRAW, DRAW_NORMAL, DrawSelfWithoutSprite},
                           {EVENT_STEP, STEP_NORMAL, EndAfterThreeSteps}}}};
  g.rooms = {{.name = "room_blank", .instances = {{.x = 10, .y = 20, .object = 0}}}};
  return g;
}

}  // namespace QZ_UNITY_ID
