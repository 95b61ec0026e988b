// The snareball: flies in an arc to where the player is (or will be), lies
// there, and explodes a second after the throw, catching a player it touches.
#include "core/math.h"
#include "draw/sprite_draw.h"
#include "game/compiled.h"
#include "gameplay/debug_message.h"
#include "world/instance_life.h"
#include "core/random.h"

namespace fennel {

void twl_Object_obj_snareball_Create_0(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_snareball_Create_0", 1);
  static UnitResult unit;
  {
    Args a{static_cast<double>(sd_throw), 1.0, 0.0};
    Call(self, other, unit.get(), fn_audio_play_sound, a);
  }
  SetOwn(self, slot::timer, 0.0);
  SetOwn(self, slot::z, 0.0);
  // Step places the ball as a fraction of the way from this point to the target, so the starting
  // point has to be kept.
  SetOwn(self, slot::start_x, Builtin(self, var_x));
  SetOwn(self, slot::start_y, Builtin(self, var_y));
  frame.line = 6;
  RValue zero, one;
  RValue_MarkEmpty(&zero);
  RValue_MarkEmpty(&one);
  RValue_SetReal(&zero, 0.0);
  RValue_SetReal(&one, 1.0);
  RValue* choices[2] = {&zero, &one};
  // Half of the throws aim at the player's present position and half ahead of it. The target is
  // fixed here and the ball does not follow the player afterwards.
  Random_Choose(unit.get(), 2, choices);
  switch (Compiled_ToInt(RealOf(unit.get()))) {
    case 0:
      SetOwn(self, slot::decoy_target_area_x, BuiltinOn(obj_player, var_x));
      SetOwn(self, slot::decoy_target_area_y, BuiltinOn(obj_player, var_y));
      break;
    case 1:
      // Where the player would be after 15 more steps of its last movement.
      SetOwn(self, slot::decoy_target_area_x, BuiltinOn(obj_player, var_x) + SlotOn(obj_player, slot::vector_x) * 15);
      // At full speed the vector is 5 on an axis, so the target lies 75 pixels ahead.
      SetOwn(self, slot::decoy_target_area_y, BuiltinOn(obj_player, var_y) + SlotOn(obj_player, slot::vector_y) * 15);
      break;
    default:
      break;
  }
  // The flight takes half a second and the countdown a whole one, so the ball lies on the ground
  // for the second half. At a room speed of 30 that is 15 of 30 steps.
  SetOwn(self, slot::length, Builtin(self, var_room_speed) * 0.5);
  SetOwn(self, slot::countdown_timer, Builtin(self, var_room_speed));
  // -1 means no explosion yet. GameMaker counts reals below 0.5 as false, so the truth tests in
  // Step and Draw treat it as off.
  SetOwn(self, slot::draw_explosion_timer, -1.0);
  SetOwn(self, slot::shadow_scale, 1.0);
  SetOwn(self, slot::shadow_scale_min, 0.5);
  SetOwn(self, slot::shadow_scale_max, 1.0);
  SetOwn(self, slot::pauseOn, 0.0);
}

void twl_Object_obj_snareball_Step_0(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_snareball_Step_0", 1);
  static UnitResult unit;
  if (Compiled_IsTrue(OwnReal(self, slot::pauseOn))) return;
  if (Compiled_IsTrue(OwnReal(self, slot::draw_explosion_timer))) {
    SetOwn(self, slot::draw_explosion_timer, OwnReal(self, slot::draw_explosion_timer) - 1.0);
    // Comparing with <= also ends the explosion when half the room speed is not a whole number and
    // the timer steps past 0.
    if (Compiled_LessEqual(OwnReal(self, slot::draw_explosion_timer), 0.0)) {
      frame.line = 5;
      Instance_DestroyDirect(self);
    }
  } else {
    frame.line = 9;
    if (Compiled_Less(OwnReal(self, slot::timer), OwnReal(self, slot::length))) {
      SetOwn(self, slot::timer, OwnReal(self, slot::timer) + 1.0);
    } else {
      SetOwn(self, slot::timer, OwnReal(self, slot::length));
    }
    // The timer stops at length, so f stays at 1 and the ball rests on its target. With a length
    // of 15, timer 3 gives 0.2: a throw from x 100 to 250 is then at 130.
    const double f = OwnReal(self, slot::timer) / OwnReal(self, slot::length);
    {
      Args a{OwnReal(self, slot::start_x), OwnReal(self, slot::decoy_target_area_x), f};
      SetBuiltin(self, var_x, CallReal(self, other, unit.get(), fn_lerp, a));
    }
    {
      Args a{OwnReal(self, slot::start_y), OwnReal(self, slot::decoy_target_area_y), f};
      SetBuiltin(self, var_y, CallReal(self, other, unit.get(), fn_lerp, a));
    }
    frame.line = 16;
    {
      Args a{0.0, 32.0, 0.0, f, 0.8};
      SetOwn(self, slot::z, CallScript(twl_Script_arc, self, other, unit.get(), a));
    }
    {
      // 0.03125 is 1/32 and matches the 32 passed to arc above, so change both together. Height 0
      // gives a shadow scale of 1, height 16 gives 0.75 and height 32 gives 0.5.
      Args a{OwnReal(self, slot::shadow_scale_max), OwnReal(self, slot::shadow_scale_min),
             OwnReal(self, slot::z) * 0.03125};
      SetOwn(self, slot::shadow_scale, CallReal(self, other, unit.get(), fn_lerp, a));
    }
    // The angle comes from the movement since the previous step, so x and y have to be set first.
    // The height z plays no part in it.
    SetBuiltin(self, var_image_angle,
               Math_PointDirection(static_cast<float>(Builtin(self, var_xprevious)),
                                   static_cast<float>(Builtin(self, var_yprevious)),
                                   static_cast<float>(Builtin(self, var_x)), static_cast<float>(Builtin(self, var_y))));
    frame.line = 20;
    if (Compiled_Greater(OwnReal(self, slot::countdown_timer), -1.0)) {
      SetOwn(self, slot::countdown_timer, OwnReal(self, slot::countdown_timer) - 1.0);
      // From 30 this is reached on the 30th step. The explosion timer set below sends later steps
      // to the first branch, so the explosion happens once.
      if (Compiled_Equal(OwnReal(self, slot::countdown_timer), 0.0)) {
        frame.line = 23;
        {
          Args a{static_cast<double>(sd_explosion), 1.0, 0.0};
          Call(self, other, unit.get(), fn_audio_play_sound, a);
        }
        SetOwn(self, slot::draw_explosion_timer, Builtin(self, var_room_speed) * 0.5);
        frame.line = 25;
        Args m{Builtin(self, var_x), Builtin(self, var_y), static_cast<double>(obj_player)};
        // The player is tested only here, at the moment of the explosion. Running over the ball
        // earlier does no harm.
        if (Compiled_IsTrue(CallReal(self, other, unit.get(), fn_place_meeting, m))) {
          frame.line = 27;
          ShowText("Vimmel caught!");
          for (With w(self, other, obj_player); w.Next();) {
            Args none;
            // Stopping has to come before the caught sound, which it would otherwise cut off.
            Call(self, other, unit.get(), fn_audio_stop_all, none);
            Args caught{static_cast<double>(sd_caught), 1.0, 0.0};
            Call(self, other, unit.get(), fn_audio_play_sound, caught);
            // The player's own Step counts this down to -1 and then freezes the game, so the
            // freeze does not happen here.
            SetOwn(self, slot::caught_animation_timer, 1.0);
          }
        }
      }
    }
  }
  SetBuiltin(self, var_depth, -Builtin(self, var_y));
}

void twl_Object_obj_snareball_Draw_0(CInstance* self, CInstance*) {
  StackTraceFrame frame("twl_Object_obj_snareball_Draw_0", 1);
  const float x = static_cast<float>(Builtin(self, var_x));
  const float y = static_cast<float>(Builtin(self, var_y));
  const float z = static_cast<float>(OwnReal(self, slot::z));
  const float angle = static_cast<float>(Builtin(self, var_image_angle));
  const double explosion = OwnReal(self, slot::draw_explosion_timer);
  if (Compiled_IsTrue(explosion)) {
    Sprite_DrawExt(self, spr_snareball, 0, x, y - z, 1, 1, angle, c_red, 1);
    // The blast stretches upwards as it fades. With the timer at 15 its height scale is 5/16,
    // about 0.31, at full opacity; at 4 the scale is 1 and the opacity about 0.27; at 1 they are
    // 2.5 and 0.07.
    Sprite_DrawExt(self, spr_snarexplode, 0, x, y, 1, static_cast<float>(5.0 / (explosion + 1.0)), 0, c_white,
                   static_cast<float>(explosion / 15.0));
  } else {
    SetBuiltin(self, var_depth, -Builtin(self, var_y));
    const float scale = static_cast<float>(OwnReal(self, slot::shadow_scale));
    // The shadow stays at ground level while the ball is drawn z higher. It is drawn first, so the
    // ball covers it when the two meet.
    Sprite_DrawExt(self, spr_shadow, 0, x, y, scale, scale, 0, c_white, 0.5f);
    Sprite_DrawExt(self, spr_snareball, 0, x, y - z, 1, 1, angle, c_white, 1);
  }
}

}  // namespace fennel
