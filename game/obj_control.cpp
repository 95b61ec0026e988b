// The level controller and the houses: setting up play (houses numbered at
// random, an enemy beside each, the player), numbering the bone places after
// their nearest houses, the pause message and the restart on R.
#include <string>

#include "draw/sprite_draw.h"
#include "draw/text.h"
#include "game/compiled.h"
#include "gfx/primitives.h"
#include "world/instance_life.h"
#include "core/random.h"

namespace fennel {

namespace {

// The fixed house places, in creation order.
constexpr double kHouses[5][2] = {{416, 160}, {928, 192}, {1568, 160}, {320, 1184}, {1344, 1056}};

// string(v) through the function table.
std::string StringOf(CInstance* self, CInstance* other, RValue* unit, double v) {
  Args a{v};
  RValue* text = Call(self, other, unit, fn_string, a);
  // The characters are copied into a std::string, so the caller can pass the same unit to the next
  // call. A null string becomes an empty one.
  return RValue_GetString(text) ? RValue_GetString(text) : "";
}

}  // namespace

void twl_Object_obj_control_Create_0(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_control_Create_0", 1);
  static UnitResult unit;
  SetOwn(self, slot::pauseOn, 0.0);
  frame.line = 2;
  Args none;
  // Seeding comes before the first random draw, so that house numbers and enemy offsets differ
  // between runs.
  Call(self, other, unit.get(), fn_randomize, none);

  frame.line = 4;
  for (int k = 0; k < 5; ++k) {
    const int32_t id = Instance_CreateDirect(static_cast<float>(kHouses[k][0]), static_cast<float>(kHouses[k][1]),
                                             obj_destination);
    RValue_SetReal(Array_GetElementRef(Own(self, slot::choice), k), id);
  }
  // -1 marks a number as not yet taken. Instance ids are written over it below.
  for (int k = 0; k < 5; ++k) RValue_SetReal(Array_GetElementRef(Own(self, slot::dest), k), -1.0);

  frame.line = 15;
  // House i draws a number r from 0 to 4 until dest[r] is still -1. If house 0 draws 3, dest[3]
  // holds its id, and house 1 drawing 3 as well has to draw again. The numbers given out are
  // therefore distinct.
  for (int i = 0; i < 5; ++i) {
    int32_t r = 0;
    bool found = false;
    // The limit keeps the loop finite. Even the last house, with one free number among five, hits
    // it on about one draw in five, so running out is very unlikely.
    for (int tries = 0; tries < 1000; ++tries) {
      RValue choices[5];
      RValue* pointers[5];
      for (int n = 0; n < 5; ++n) {
        RValue_MarkEmpty(&choices[n]);
        RValue_SetReal(&choices[n], n);
        pointers[n] = &choices[n];
      }
      Random_Choose(unit.get(), 5, pointers);
      r = Compiled_ToInt(RealOf(unit.get()));
      if (ValuesEqual(RValue_Index(Own(self, slot::dest), r), -1.0)) {
        found = true;
        break;
      }
    }
    // A house that found no number is skipped and keeps the house_number it already had.
    if (!found) continue;
    frame.line = 21;
    RValue house;
    RValue_MarkEmpty(&house);
    RValue_Copy(&house, RValue_Index(Own(self, slot::choice), i));
    RValue_Assign(Array_GetElementRef(Own(self, slot::dest), r), &house);
    // The number steers the rest of the game: the bone places and delivery places near this house
    // copy it, and the house draws itself with it.
    SetSlotOn(Compiled_ToInt(RealOf(&house)), slot::house_number, r);
    RValue_Clear(&house);
    frame.line = 23;
    const std::string line = "dest[" + StringOf(self, other, unit.get(), r) + "] assigned choice " +
                             StringOf(self, other, unit.get(), i);
    ShowText(line.c_str());
  }

  frame.line = 28;
  {
    for (With w(self, other, obj_destination); w.Next();) {
      // The vertical offset is drawn first.
      const int32_t dy = Random_IntRange(-16, 16);
      // Each draw advances the generator, so swapping the two would give other positions for the
      // same seed.
      const int32_t dx = Random_IntRange(-16, 16);
      const double hx = Builtin(self, var_x);
      const double hy = Builtin(self, var_y);
      const int32_t enemy = Instance_CreateDirect(static_cast<float>(hx + dx), static_cast<float>(hy + dy), obj_enemy);
      // Home is the house's own spot, not the shifted place where the enemy starts. The enemy's
      // Create event zeroes both fields, so they have to be written after the creation.
      SetSlotOn(enemy, slot::home_x, hx);
      SetSlotOn(enemy, slot::home_y, hy);
    }
  }
  SetOwn(self, slot::game_over, 0.0);
  // This arms the one-time numbering pass in Step.
  SetOwn(self, slot::run_once, 1.0);
  frame.line = 36;
  // Step uses this same point to choose the first bone, so the first one lit is the one nearest
  // the player's start.
  Instance_CreateDirect(1024.0f, 768.0f, obj_player);
}

void twl_Object_obj_control_Step_0(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_control_Step_0", 1);
  static UnitResult unit;
  // R is read only while paused, so pressing it during play does nothing.
  if (Compiled_IsTrue(OwnReal(self, slot::pauseOn))) {
    Args r{82.0};
    if (Compiled_IsTrue(CallReal(self, other, unit.get(), fn_keyboard_check_pressed, r))) {
      frame.line = 4;
      for (With w(self, other, kAll); w.Next();) Instance_DestroyDirect(self);
      frame.line = 5;
      Args none;
      Call(self, other, unit.get(), fn_room_restart, none);
      frame.line = 6;
      // A catch stops all audio, so the level music has to be started again. The final 1 asks for
      // looping, where the sound effects pass 0.
      Args music{static_cast<double>(sd_level), 2.0, 1.0};
      Call(self, other, unit.get(), fn_audio_play_sound, music);
    }
  }
  if (!Compiled_IsTrue(OwnReal(self, slot::run_once))) return;
  frame.line = 11;
  // Each delivery place takes the number of its nearest house. One beside house 3 gets 3 and
  // accepts when progress is 2.
  for (With w(self, other, obj_bone_drop); w.Next();) {
    Args a{Builtin(self, var_x), Builtin(self, var_y), static_cast<double>(obj_destination)};
    const int32_t house = Compiled_ToInt(CallReal(self, other, unit.get(), fn_instance_nearest, a));
    SetOwn(self, slot::bone_drop_number, SlotOn(house, slot::house_number));
  }
  frame.line = 15;
  // Bone places are numbered in the same way, so the bone lit after the delivery at house 3 is one
  // whose nearest house is 3. Places that share a nearest house share its number.
  for (With w(self, other, obj_bone_spawn); w.Next();) {
    Args a{Builtin(self, var_x), Builtin(self, var_y), static_cast<double>(obj_destination)};
    const int32_t house = Compiled_ToInt(CallReal(self, other, unit.get(), fn_instance_nearest, a));
    SetOwn(self, slot::bone_spawn_number, SlotOn(house, slot::house_number));
  }
  SetOwn(self, slot::run_once, 0.0);
  frame.line = 20;
  Args a{1024.0, 768.0, static_cast<double>(obj_bone_spawn)};
  const double d = CallReal(self, other, unit.get(), fn_instance_nearest, a);
  const int32_t spawn = Compiled_ToInt(d);
  SetSlotOn(spawn, slot::bone_color, c_blue);
  SetSlotOn(spawn, slot::activated, 1.0);
  // This must follow the numbering loop, which would otherwise replace -1 with a house number, and
  // the player's starting progress of -1 would not match it.
  SetSlotOn(spawn, slot::bone_spawn_number, -1.0);
  frame.line = 24;
  const std::string line = StringOf(self, other, unit.get(), d) + " was activated ";
  ShowText(line.c_str());
}

void twl_Object_obj_control_Draw_64(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_control_Draw_64", 1);
  static UnitResult unit;
  if (!Compiled_IsTrue(OwnReal(self, slot::pauseOn))) return;
  // Draw event 64 is GameMaker's Draw GUI event, so these positions are on the GUI layer and do
  // not move with the view.
  frame.line = 3;
  Args box{static_cast<double>(spr_textbox), 0.0, 8.0, 678.0};
  Call(self, other, unit.get(), fn_draw_sprite, box);
  Graphics_DrawSetFont(fnt_brickdot_mini_16);
  Graphics_SetColour(static_cast<uint32_t>(c_black));
  Graphics_DrawSetHAlign(0);
  frame.line = 8;
  Args text;
  text.Real(16).Real(686);
  // Both endings set pauseOn, and only game_over tells them apart: the sixth bone sets it, while a
  // catch leaves it at 0.
  if (!Compiled_IsTrue(OwnReal(self, slot::game_over))) {
    text.Text("Oh no! I've been caught!#(Press R to Restart!)");
  } else {
    text.Text("Now that I have gathered my owner's remains, he can rest in peace.#I'm finally home.");
  }
  Call(self, other, unit.get(), fn_draw_text, text);
  frame.line = 12;
  Args portrait{static_cast<double>(spr_corgi_portrait), 0.0, 736.0, 768.0};
  Call(self, other, unit.get(), fn_draw_sprite, portrait);
}

void twl_Object_obj_destination_Create_0(CInstance* self, CInstance*) { SetOwn(self, slot::house_number, 0.0); }

void twl_Object_obj_destination_Draw_0(CInstance* self, CInstance* other) {
  StackTraceFrame frame("twl_Object_obj_destination_Draw_0", 1);
  static UnitResult unit;
  // The house number doubles as the sprite frame, so numbers 0 to 4 give five different looking
  // houses.
  Args a{static_cast<double>(spr_houses), OwnReal(self, slot::house_number), Builtin(self, var_x),
         Builtin(self, var_y)};
  Call(self, other, unit.get(), fn_draw_sprite, a);
}

}  // namespace fennel
