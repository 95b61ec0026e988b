// The player: a dog running in eight directions with W, A, S and D, turned
// (and mirrored) to its direction of travel, sliding along walls, kept in the
// room, and frozen with everything else a moment after a snareball caught it.
#include "core/math.h"
#include "draw/sprite_draw.h"
#include "game/compiled.h"
#include "io/keyboard.h"

namespace fennel {

void twl_Object_obj_player_Create_0(CInstance* self, CInstance*) {
  StackTraceFrame frame("twl_Object_obj_player_Create_0", 1);
  SetOwn(self, slot::pauseOn, 0.0);
  SetOwn(self, slot::spd, 0.0);
  SetOwn(self, slot::hdir, 0.0);
  SetOwn(self, slot::vdir, 0.0);
  SetOwn(self, slot::vector_x, 0.0);
  SetOwn(self, slot::vector_y, 0.0);
  SetOwn(self, slot::rw, Builtin(self, var_room_width));
  SetOwn(self, slot::rh, Builtin(self, var_room_height));
  // Step falls back on these two while no key is held, so they need a value before the first
  // movement.
  SetOwn(self, slot::prev_image_angle, Builtin(self, var_image_angle));
  SetOwn(self, slot::prev_image_xscale, Builtin(self, var_image_xscale));
  SetOwn(self, slot::caught_animation_timer, -1.0);
  // Progress is the number of the last house delivered to, so -1 means none yet.
  SetOwn(self, slot::progress, -1.0);
  SetOwn(self, slot::carried_bone_color, c_white);
  SetOwn(self, slot::show_carried_bone, 0.0);
}

void twl_Object_obj_player_Step_0(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_player_Step_0", 1);
  static UnitResult unit;
  if (Compiled_IsTrue(OwnReal(self, slot::pauseOn))) return;
  bool h = false;
  bool v = false;
  frame.line = 4;
  // Key code 1 is GameMaker's "any key", which skips the four tests when nothing is pressed. The
  // others are the character codes of A, D, W and S. With opposite keys held, A wins over D and W
  // over S.
  if (Keyboard_Check(1)) {
    if (Keyboard_Check(65)) {
      SetOwn(self, slot::hdir, 180.0);
      h = true;
    } else if (Keyboard_Check(68)) {
      SetOwn(self, slot::hdir, 0.0);
      h = true;
    }
    if (Keyboard_Check(87)) {
      SetOwn(self, slot::vdir, 90.0);
      v = true;
    } else if (Keyboard_Check(83)) {
      SetOwn(self, slot::vdir, 270.0);
      v = true;
    }
  }

  frame.line = 20;
  if (h || v) {
    // Speed grows by 1 per step up to 5, so full speed takes five steps.
    Args a{OwnReal(self, slot::spd) + 1.0, 0.0, 5.0};
    SetOwn(self, slot::spd, CallReal(self, other, unit.get(), fn_clamp, a));
  } else if (!Compiled_Equal(OwnReal(self, slot::spd), 0.0)) {
    // Speed falls by 1 per step and ends exactly at 0. The dog itself stops at once on release,
    // because the moves below need a held key. The decay shows in the animation and in the speed
    // that a new press starts from.
    SetOwn(self, slot::spd, OwnReal(self, slot::spd) - Math_Sign(OwnReal(self, slot::spd)));
  }
  SetBuiltin(self, var_image_speed, OwnReal(self, slot::spd) * 0.2);

  frame.line = 26;
  const double hdir = OwnReal(self, slot::hdir);
  const double vdir = OwnReal(self, slot::vdir);
  if (h && !v) {
    if (Compiled_Equal(hdir, 180.0)) SetBuiltin(self, var_image_angle, 180.0);
    if (Compiled_Equal(hdir, 0.0)) SetBuiltin(self, var_image_angle, 0.0);
  } else if (v && !h) {
    if (Compiled_Equal(vdir, 90.0)) SetBuiltin(self, var_image_angle, 90.0);
    if (Compiled_Equal(vdir, 270.0)) SetBuiltin(self, var_image_angle, 270.0);
  } else if (!h && !v) {
    SetBuiltin(self, var_image_angle, OwnReal(self, slot::prev_image_angle));
  } else {
    if (Compiled_Equal(hdir, 180.0)) {
      if (Compiled_Equal(vdir, 90.0)) SetBuiltin(self, var_image_angle, 135.0);
      if (Compiled_Equal(vdir, 270.0)) SetBuiltin(self, var_image_angle, 225.0);
    }
    if (Compiled_Equal(hdir, 0.0)) {
      if (Compiled_Equal(vdir, 90.0)) SetBuiltin(self, var_image_angle, 45.0);
      if (Compiled_Equal(vdir, 270.0)) SetBuiltin(self, var_image_angle, 315.0);
    }
  }

  frame.line = 50;
  // The scale is reset first; otherwise a mirror from an earlier step would remain when the dog
  // turns right.
  SetBuiltin(self, var_image_xscale, 1.0);
  double a;
  {
    // The clamp serves as a range test: the angle comes back unchanged only if it lies from 90 to
    // 270. 135 stays 135, so the dog is mirrored and turned to -45. 45 becomes 90, so it stays
    // unmirrored.
    Args c{Builtin(self, var_image_angle), 90.0, 270.0};
    a = CallReal(self, other, unit.get(), fn_clamp, c);
  }
  if (h || v) {
    // Facing left: mirrored instead of upside down.
    if (Compiled_Equal(Builtin(self, var_image_angle), a)) {
      SetBuiltin(self, var_image_xscale, -1.0);
      SetBuiltin(self, var_image_angle, Builtin(self, var_image_angle) - 180.0);
    }
  } else {
    // The stored angle has already been through the mirroring, so an idle dog must not go through
    // it again. Running down stores 90 (270 - 180), which the test would take as facing left and
    // turn to -90.
    SetBuiltin(self, var_image_xscale, OwnReal(self, slot::prev_image_xscale));
  }
  SetOwn(self, slot::prev_image_angle, Builtin(self, var_image_angle));
  SetOwn(self, slot::prev_image_xscale, Builtin(self, var_image_xscale));

  frame.line = 62;
  if (h) {
    // The two axes move and are tested separately, so a wall that blocks one still lets the dog
    // slide along the other. The vector is stored even when the move is blocked, and the snareball
    // reads it to aim ahead.
    SetOwn(self, slot::vector_x,
           Math_LengthDirX(static_cast<float>(OwnReal(self, slot::spd)), static_cast<float>(OwnReal(self, slot::hdir))));
    Args m{Builtin(self, var_x) + OwnReal(self, slot::vector_x), Builtin(self, var_y), static_cast<double>(obj_wall)};
    if (!Compiled_IsTrue(CallReal(self, other, unit.get(), fn_place_meeting, m))) {
      SetBuiltin(self, var_x, Builtin(self, var_x) + OwnReal(self, slot::vector_x));
    }
  }
  frame.line = 67;
  if (v) {
    // An angle of 90 gives a negative y step, which is up in the room. The wall test here uses the
    // x already moved above.
    SetOwn(self, slot::vector_y,
           Math_LengthDirY(static_cast<float>(OwnReal(self, slot::spd)), static_cast<float>(OwnReal(self, slot::vdir))));
    Args m{Builtin(self, var_x), Builtin(self, var_y) + OwnReal(self, slot::vector_y), static_cast<double>(obj_wall)};
    if (!Compiled_IsTrue(CallReal(self, other, unit.get(), fn_place_meeting, m))) {
      SetBuiltin(self, var_y, Builtin(self, var_y) + OwnReal(self, slot::vector_y));
    }
  }
  frame.line = 72;
  {
    Args m{Builtin(self, var_x), Builtin(self, var_y), static_cast<double>(obj_wall)};
    // Turning changes the collision shape along with image_angle, so the dog can overlap a wall
    // even when neither move was made. This tests the position it ended up in.
    if (Compiled_IsTrue(CallScript(twl_Script_place_meeting_round, self, other, unit.get(), m))) {
      Args e{static_cast<double>(obj_wall), 2.0};
      CallScript(twl_Script_wall_escape, self, other, unit.get(), e);
    }
  }
  frame.line = 76;
  {
    // Clamping comes last so that wall_escape cannot leave the dog outside the room. The limits
    // apply to its origin, not to the edges of the sprite.
    Args c{Builtin(self, var_x), 0.0, OwnReal(self, slot::rw)};
    SetBuiltin(self, var_x, CallReal(self, other, unit.get(), fn_clamp, c));
  }
  {
    Args c{Builtin(self, var_y), 0.0, OwnReal(self, slot::rh)};
    SetBuiltin(self, var_y, CallReal(self, other, unit.get(), fn_clamp, c));
  }

  frame.line = 80;
  if (Compiled_Greater(OwnReal(self, slot::caught_animation_timer), -1.0)) {
    SetOwn(self, slot::caught_animation_timer, OwnReal(self, slot::caught_animation_timer) - 1.0);
    // The snareball sets this timer to 1. It passes 0 and reaches -1 on the second count, and
    // everything freezes then. After that the outer test fails.
    if (Compiled_Equal(OwnReal(self, slot::caught_animation_timer), -1.0)) {
      for (With w(self, other, kAll); w.Next();) {
        // Setting pauseOn on the controller too is what brings up its message and lets R restart
        // the game.
        SetOwn(self, slot::pauseOn, 1.0);
        SetBuiltin(self, var_image_speed, 0.0);
      }
    }
  }
}

void twl_Object_obj_player_Draw_0(CInstance* self, CInstance*) {
  StackTraceFrame frame("twl_Object_obj_player_Draw_0", 1);
  Sprite_DrawSelf(self);
  if (Compiled_IsTrue(OwnReal(self, slot::show_carried_bone))) {
    frame.line = 3;
    // The bone is drawn after the dog, so it lies on top, 4 pixels higher and tilted by 10
    // degrees.
    Sprite_DrawExt(self, spr_bone, 0, static_cast<float>(Builtin(self, var_x)),
                   static_cast<float>(Builtin(self, var_y) - 4.0), 1.0f, 1.0f, 10.0f,
                   Compiled_ToInt(OwnReal(self, slot::carried_bone_color)), 1.0f);
  }
}

}  // namespace fennel
