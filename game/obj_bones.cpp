// The bone places and the delivery places: the chain of five deliveries, each
// lighting the bone at the next place, and the sixth bone that wins the game.
#include "draw/sprite_draw.h"
#include "game/compiled.h"
#include "world/instance_life.h"

namespace fennel {

namespace {

// The bones' colours by position 0 to 5; other positions leave the colour.
void SetBoneColour(RValue* colour, int32_t position) {
  static const int32_t kColours[6] = {c_blue, c_yellow, c_green, c_red, c_purple, c_white};
  if (position >= 0 && position < 6) RValue_SetReal(colour, kColours[position]);
}

void DrawBone(CInstance* self) {
  Sprite_DrawExt(self, spr_bone, 0, static_cast<float>(Builtin(self, var_x)), static_cast<float>(Builtin(self, var_y)),
                 1, 1, 0, Compiled_ToInt(OwnReal(self, slot::bone_color)), 1);
}

}  // namespace

// The drop number is a placeholder: the controller's first Step overwrites it with the number of
// the nearest house. bone_color gets no value here, since Collision_3 sets it in the same event
// that turns show_bone on.
void twl_Object_obj_bone_drop_Create_0(CInstance* self, CInstance*) {
  SetOwn(self, slot::show_bone, 0.0);
  SetOwn(self, slot::bone_drop_number, 0.0);
}

void twl_Object_obj_bone_drop_Collision_3(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_bone_drop_Collision_3", 1);
  static UnitResult unit;
  const int32_t player = other->id;
  // Only the drop one ahead of the player's progress accepts. Progress starts at -1, so drop 0
  // matches first (0 - 1 = -1). The increment below then makes the same drop fail this test on
  // later contacts.
  if (!Compiled_Equal(OwnReal(self, slot::bone_drop_number) - 1.0, SlotOn(player, slot::progress))) return;
  frame.line = 3;
  {
    Args a{static_cast<double>(sd_panting), 1.0, 0.0};
    Call(self, other, unit.get(), fn_audio_play_sound, a);
  }
  SetOwn(self, slot::show_bone, 1.0);
  SetSlotOn(player, slot::show_carried_bone, 0.0);
  SetBoneColour(Own(self, slot::bone_color), Compiled_ToInt(OwnReal(self, slot::bone_drop_number)));
  // This must come before the loop, which looks for the bone place whose number equals the new
  // progress. Going from -1 to 0 lights place 0.
  SetSlotOn(player, slot::progress, SlotOn(player, slot::progress) + 1.0);
  frame.line = 9;
  for (With w(self, other, obj_bone_spawn); w.Next();) {
    RValue progress;
    // The loop fills a fresh value on each pass, so it is marked empty before the write and
    // cleared once compared.
    RValue_MarkEmpty(&progress);
    SlotValueOn(obj_player, slot::progress, &progress);
    const bool match = Compiled_ValuesEqual(&progress, Own(self, slot::bone_spawn_number));
    RValue_Clear(&progress);
    if (match) {
      SetOwn(self, slot::activated, 1.0);
      // The next bone is one colour ahead of the delivery: place 0 turns yellow (index 1), place 4
      // turns white (index 5).
      SetBoneColour(Own(self, slot::bone_color), Compiled_ToInt(OwnReal(self, slot::bone_spawn_number)) + 1);
    }
  }
}

void twl_Object_obj_bone_drop_Draw_0(CInstance* self, CInstance*) {
  StackTraceFrame frame("twl_Object_obj_bone_drop_Draw_0", 1);
  if (Compiled_IsTrue(OwnReal(self, slot::show_bone))) DrawBone(self);
}

void twl_Object_obj_bone_spawn_Create_0(CInstance* self, CInstance*) {
  SetOwn(self, slot::bone_color, c_white);
  SetOwn(self, slot::activated, 0.0);
  SetOwn(self, slot::bone_spawn_number, -1.0);
  // Lower depths draw in front, so a place further down the room covers those above it.
  SetBuiltin(self, var_depth, -Builtin(self, var_y));
}

void twl_Object_obj_bone_spawn_Collision_3(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_bone_spawn_Collision_3", 1);
  static UnitResult unit;
  if (!Compiled_IsTrue(OwnReal(self, slot::activated))) return;
  // An activated place also has to carry the player's current progress. The first one is given -1
  // by the controller to match the starting value.
  if (!Compiled_Equal(OwnReal(self, slot::bone_spawn_number), SlotOn(other->id, slot::progress))) return;
  frame.line = 3;
  {
    Args a{static_cast<double>(sd_powerup), 1.0, 0.0};
    Call(self, other, unit.get(), fn_audio_play_sound, a);
  }
  SetOwn(self, slot::activated, 0.0);
  frame.line = 6;
  for (With w(self, other, obj_player); w.Next();) {
    SetOwn(self, slot::show_carried_bone, 1.0);
    // The place's number equals progress here, so this gives the colour it was drawn in: -1 gives
    // blue, 3 gives purple.
    SetBoneColour(Own(self, slot::carried_bone_color), Compiled_ToInt(OwnReal(self, slot::progress)) + 1);
    // Five deliveries raise progress from -1 to 4, so this pick-up is the sixth bone. game_over is
    // what makes the controller show the winning text once pauseOn is set.
    if (Compiled_Equal(OwnReal(self, slot::progress), 4.0)) {
      for (With c(self, other, obj_control); c.Next();) SetOwn(self, slot::game_over, 1.0);
      for (With a(self, other, kAll); a.Next();) SetOwn(self, slot::pauseOn, 1.0);
    }
  }
  frame.line = 15;
  Instance_DestroyDirect(self);
}

void twl_Object_obj_bone_spawn_Draw_0(CInstance* self, CInstance*) {
  StackTraceFrame frame("twl_Object_obj_bone_spawn_Draw_0", 1);
  if (Compiled_IsTrue(OwnReal(self, slot::activated))) DrawBone(self);
}

}  // namespace fennel
