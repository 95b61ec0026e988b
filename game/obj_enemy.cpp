// The enemies: a person of randomly chosen colours and features who waits by
// its house, chases the player in sight around walls, winds up for a second
// and throws a snareball.
#include "draw/sprite_draw.h"
#include "game/compiled.h"
#include "world/instance_life.h"
#include "core/random.h"

namespace fennel {

namespace {

const char* const kSkin[5] = {"f3d6a9", "e2b979", "d2a153", "ba8737", "7e5310"};
// This table is indexed with the same draw as kSkin, so entry n here goes with entry n there.
// Reordering one means reordering the other.
const char* const kSkin2[5] = {"c9b28d", "af8f5d", "9c783e", "8b6529", "5d3d0c"};
const char* const kHair[3] = {"d3b928", "b57c00", "412c00"};
// Create tests for the null entry and uses c_black directly, so Hexcol is not called for it.
const char* const kPupil[5] = {"404b59", "412c00", nullptr, "375e2e", "885f1d"};  // 2: black
const char* const kPants[5] = {"25258c", "8c2525", "278c25", "8c4725", "8c2573"};
const char* const kShirt[5] = {"db9acb", "9ab4db", "9adba0", "dbda9a", "db9a9a"};

double Hexcol(CInstance* self, CInstance* other, RValue* unit, const char* text) {
  Args a;
  a.Text(text);
  return CallScript(twl_Script_hexcol, self, other, unit, a);
}

// distance_to_object(obj_player).
double DistanceToPlayer(CInstance* self, CInstance* other, RValue* unit) {
  // GameMaker measures this between the bounding boxes, not the origins, so the limits in Step are
  // gaps between enemy and dog.
  Args a{static_cast<double>(obj_player)};
  return CallReal(self, other, unit, fn_distance_to_object, a);
}

// Whether a wall lies on the line from self to the player.
bool WallBetween(CInstance* self, CInstance* other, RValue* unit) {
  Args a{Builtin(self, var_x),
         Builtin(self, var_y),
         BuiltinOn(obj_player, var_x),
         BuiltinOn(obj_player, var_y),
         static_cast<double>(obj_wall),
         0.0,
         1.0};
  // The line runs from origin to origin. The last two arguments turn precise checking off and
  // leave the calling instance out.
  Call(self, other, unit, fn_collision_line, a);
  RValue noone;
  RValue_MarkEmpty(&noone);
  RValue_SetReal(&noone, kNoone);
  // The result is a wall's id, or noone when nothing is hit. It is still in unit here, so no other
  // call may use unit before this comparison.
  const bool clear = Compiled_ValuesEqual(unit, &noone);
  return !clear;
}

// A fist's swing: one step, turning at the ends of its range.
void Swing(CInstance* self, int offset, int direction) {
  // The step is added first and the ends are tested afterwards, so the offset runs from 8 down to
  // -9 and back: -8 is not below -8, and the turn comes one step later. After a turn at 8 the next
  // value is 7, which does not turn it again.
  RValue_AddValue(Own(self, offset), Own(self, offset), Own(self, direction));
  const double v = OwnReal(self, offset);
  if (Compiled_GreaterEqual(v, 8.0) || Compiled_Less(v, -8.0)) {
    RValue_MulReal(Own(self, direction), Own(self, direction), -1.0);
  }
}

}  // namespace

void twl_Object_obj_enemy_Create_0(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_enemy_Create_0", 1);
  static UnitResult unit;
  SetOwn(self, slot::pauseOn, 0.0);
  SetBuiltin(self, var_depth, -Builtin(self, var_y));
  SetOwn(self, slot::lf, 8.0);
  // The fists start at opposite ends with opposite directions, so one goes up while the other goes
  // down.
  SetOwn(self, slot::rf, -8.0);
  SetOwn(self, slot::rf_direction, 1.0);
  SetOwn(self, slot::lf_direction, -1.0);
  SetOwn(self, slot::snareball_timer, -1.0);
  // -1 means that no wind-up is running. Step counts the timer back down to this value.
  SetOwn(self, slot::snareball_throw_timer, -1.0);
  SetOwn(self, slot::behavior, 0.0);
  // The controller writes the real home right after creating the enemy.
  SetOwn(self, slot::home_x, 0.0);
  SetOwn(self, slot::home_y, 0.0);

  frame.line = 14;
  // Each bound is one less than the length of the table it indexes: 4 for five entries, 2 for the
  // three hair colours. Change the table and the bound together.
  const int32_t skin = Random_IntUpTo(4);
  const int32_t hair = Random_IntUpTo(2);
  const int32_t pupil = Random_IntUpTo(4);
  const int32_t pants = Random_IntUpTo(4);
  const int32_t shirt = Random_IntUpTo(4);
  SetOwn(self, slot::hair_type, Random_IntUpTo(4));
  SetOwn(self, slot::mouth_type, Random_IntUpTo(2));
  SetOwn(self, slot::nose_type, Random_IntUpTo(2));

  frame.line = 24;
  SetOwn(self, slot::c_skin, Hexcol(self, other, unit.get(), kSkin[skin]));
  SetOwn(self, slot::c_skin2, Hexcol(self, other, unit.get(), kSkin2[skin]));
  SetOwn(self, slot::c_hair, Hexcol(self, other, unit.get(), kHair[hair]));
  SetOwn(self, slot::c_pupil, kPupil[pupil] ? Hexcol(self, other, unit.get(), kPupil[pupil]) : c_black);
  SetOwn(self, slot::c_pants, Hexcol(self, other, unit.get(), kPants[pants]));
  SetOwn(self, slot::c_shirt, Hexcol(self, other, unit.get(), kShirt[shirt]));
}

void twl_Object_obj_enemy_Step_0(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_enemy_Step_0", 1);
  static UnitResult unit;
  if (Compiled_IsTrue(OwnReal(self, slot::pauseOn))) return;
  // behavior is the state: 0 waits, 1 chases, 2 winds up. 0 goes to 1 on sight, 1 goes back to 0
  // when the player gets away or on to 2 when close, and 2 returns to 0 after the throw.
  switch (Compiled_ToInt(OwnReal(self, slot::behavior))) {
    case 0: {
      frame.line = 5;
      // The wall test runs only when the player is already within 384, because && stops at the
      // first false.
      if (Compiled_Less(DistanceToPlayer(self, other, unit.get()), 384.0) && !WallBetween(self, other, unit.get())) {
        SetOwn(self, slot::behavior, 1.0);
        break;
      }
      frame.line = 9;
      // 460.8 is 1.2 times the sight range, so an enemy does not jump home just after losing the
      // player. With the player 420 away it stays put; at 500, and more than 128 from home, it is
      // set back on its home spot at once.
      if (Compiled_Greater(DistanceToPlayer(self, other, unit.get()), 460.8)) {
        Args a{OwnReal(self, slot::home_x), OwnReal(self, slot::home_y)};
        if (Compiled_Greater(CallReal(self, other, unit.get(), fn_distance_to_point, a), 128.0)) {
          SetBuiltin(self, var_x, OwnReal(self, slot::home_x));
          SetBuiltin(self, var_y, OwnReal(self, slot::home_y));
        }
      }
      break;
    }
    case 1: {
      frame.line = 16;
      // This is the exact opposite of the distance test in state 0, so 384 itself counts as out of
      // range. Walls are not tested here: a player who hides behind one is still chased.
      if (Compiled_GreaterEqual(DistanceToPlayer(self, other, unit.get()), 384.0)) {
        SetOwn(self, slot::behavior, 0.0);
        break;
      }
      frame.line = 20;
      {
        // This moves the enemy 3 pixels towards the player and steers around walls. The throw test
        // below therefore measures from the new position.
        Args a{BuiltinOn(obj_player, var_x), BuiltinOn(obj_player, var_y), 3.0, static_cast<double>(obj_wall)};
        Call(self, other, unit.get(), fn_mp_potential_step_object, a);
      }
      frame.line = 21;
      if (Compiled_Less(OwnReal(self, slot::snareball_timer), 0.0) && !WallBetween(self, other, unit.get()) &&
          Compiled_Less(DistanceToPlayer(self, other, unit.get()), 153.6)) {
        // room_speed is the number of steps in a second, so the wind-up lasts about that long. The
        // switch has already been taken, so state 2 starts on the next step and the fists still
        // swing in this one.
        SetOwn(self, slot::snareball_throw_timer, Builtin(self, var_room_speed));
        SetOwn(self, slot::behavior, 2.0);
      }
      frame.line = 26;
      Swing(self, slot::rf, slot::rf_direction);
      Swing(self, slot::lf, slot::lf_direction);
      break;
    }
    case 2: {
      frame.line = 33;
      if (Compiled_Greater(OwnReal(self, slot::snareball_throw_timer), -1.0)) {
        SetOwn(self, slot::snareball_throw_timer, OwnReal(self, slot::snareball_throw_timer) - 1.0);
        // From 30 the timer reaches 0 after 30 steps and -1 on the 31st, which throws. It ends at
        // its idle value, and the enemy has to see the player again before another wind-up.
        if (Compiled_Less(OwnReal(self, slot::snareball_throw_timer), 0.0)) {
          frame.line = 36;
          Instance_CreateDirect(static_cast<float>(Builtin(self, var_x)), static_cast<float>(Builtin(self, var_y)),
                                obj_snareball);
          SetOwn(self, slot::behavior, 0.0);
        }
      }
      break;
    }
    default:
      break;
  }
  SetBuiltin(self, var_depth, -Builtin(self, var_y));
}

void twl_Object_obj_enemy_Draw_0(CInstance* self, CInstance*) {
  StackTraceFrame frame("twl_Object_obj_enemy_Draw_0", 1);
  const float x = static_cast<float>(Builtin(self, var_x));
  const float y = static_cast<float>(Builtin(self, var_y));
  auto colour = [self](int s) { return Compiled_ToInt(OwnReal(self, s)); };
  auto frameOf = [self](int s) { return Compiled_ToInt(OwnReal(self, s)); };
  // Outside the chase the fists are drawn at rest, but lf and rf keep their values, so the next
  // chase resumes the swing where it stopped.
  const bool chasing = Compiled_Equal(OwnReal(self, slot::behavior), 1.0);
  const float lf = chasing ? static_cast<float>(OwnReal(self, slot::lf)) : 0.0f;
  const float rf = chasing ? static_cast<float>(OwnReal(self, slot::rf)) : 0.0f;
  // Later calls paint over earlier ones, so the order runs from the clothes through the head and
  // its features to the fists on top.
  Sprite_DrawExt(self, spr_pants, 0, x, y + 35, 1, 1, 0, colour(slot::c_pants), 1);
  Sprite_DrawExt(self, spr_shirt, 0, x, y + 22, 1, 1, 0, colour(slot::c_shirt), 1);
  Sprite_DrawExt(self, spr_head, 0, x, y, 1, 1, 0, colour(slot::c_skin), 1);
  // White blending leaves the sprite's own colours unchanged. The tinted parts take theirs from
  // Create.
  Sprite_DrawExt(self, spr_eyes, 0, x, y, 1, 1, 0, c_white, 1);
  Sprite_DrawExt(self, spr_pupils, 0, x, y, 1, 1, 0, colour(slot::c_pupil), 1);
  Sprite_DrawExt(self, spr_hair, frameOf(slot::hair_type), x, y - 10, 1, 1, 0, colour(slot::c_hair), 1);
  Sprite_DrawExt(self, spr_nose, frameOf(slot::nose_type), x, y + 8, 1, 1, 0, colour(slot::c_skin2), 1);
  Sprite_DrawExt(self, spr_mouth, frameOf(slot::mouth_type), x, y + 16, 1, 1, 0, c_white, 1);
  Sprite_DrawExt(self, spr_left_fist, 0, x - 16, y + 24 + lf, 1, 1, 0, colour(slot::c_skin), 1);
  Sprite_DrawExt(self, spr_right_fist, 0, x + 16, y + 24 + rf, 1, 1, 0, colour(slot::c_skin), 1);
}

}  // namespace fennel
