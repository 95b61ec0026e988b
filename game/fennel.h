// Fennel Road: the indices of the game's resources, the slots of its own
// variables, and the link entries through which its native code reaches the
// run-time's built-in variables and functions.
#pragma once

#include <cstdint>

#include "io/game_link.h"

namespace fennel {

// Objects.
enum Object : int32_t {
  // An object index also serves as a target for SlotOn, BuiltinOn and With. The enum is unscoped,
  // so a constant converts by itself to the int32_t target or to a double in an Args list.
  obj_control = 0,
  obj_destination = 1,
  obj_enemy = 2,
  obj_player = 3,
  obj_snareball = 4,
  obj_title = 5,
  obj_wall = 6,
  obj_bone_drop = 7,
  obj_bone_spawn = 8,
};

// Sprites.
enum Sprite : int32_t {
  // An index has a meaning only together with its kind: 0 is obj_control, spr_placeholder_box,
  // sd_level and rm_title alike. Once converted to a number nothing tells them apart, so the
  // called function decides which list is meant.
  spr_placeholder_box = 0,
  spr_wall = 1,
  spr_wall_red = 2,
  spr_eyebrows = 3,
  spr_eyes = 4,
  spr_hair = 5,
  spr_head = 6,
  spr_left_fist = 7,
  spr_mouth = 8,
  spr_nose = 9,
  spr_pants = 10,
  spr_pupils = 11,
  spr_right_fist = 12,
  spr_shirt = 13,
  spr_snareball = 14,
  spr_shadow = 15,
  spr_textbox = 16,
  spr_corgi = 17,
  spr_corgi_portrait = 18,
  spr_snarexplode = 19,
  spr_houses = 20,
  spr_bone = 21,
};

// Sounds.
enum Sound : int32_t {
  sd_level = 0,
  sd_alert = 1,
  sd_panting = 2,
  sd_effort = 3,
  sd_effort2 = 4,
  sd_powerup = 5,
  sd_caught = 6,
  sd_throw = 7,
  sd_explosion = 8,
};

// Fonts and rooms.
enum Font : int32_t { fnt_brickdot_mini_36 = 0, fnt_brickdot_mini_16 = 1 };
// Both enums are unscoped, so Level is a plain name in the whole fennel namespace, without the rm_
// prefix of its neighbour.
enum Room : int32_t { rm_title = 0, Level = 1 };

// Colours (blue in the high byte).
constexpr int32_t c_white = 16777215;
constexpr int32_t c_black = 0;
constexpr int32_t c_red = 255;
// 0x008000: the green byte is 128, not 255, so this is half-strength green; full green would be
// 65280.
constexpr int32_t c_green = 32768;
// 255 * 65536, or 0xFF0000. A web-style RRGGBB number has red in that place, so its outer bytes
// must be swapped before it is used here.
constexpr int32_t c_blue = 16711680;
// Red and green both full: 255 + 255 * 256 = 65535.
constexpr int32_t c_yellow = 65535;
// Red and blue at half strength: 128 + 128 * 65536 = 8388736.
constexpr int32_t c_purple = 8388736;

// Instance targets of with statements and lookups.
constexpr int32_t kAll = -3;
// What lookups such as instance_nearest return when there is no match. Being negative, it cannot
// be mistaken for an object index, as those start at 0.
constexpr int32_t kNoone = -4;

// The game's own variables: slot k of every instance.
namespace slot {
// The position in this list is the index into self->slots: vector_x is 0 and spd is 31, so
// Own(self, slot::spd) yields &self->slots[31]. The own names in g_variables must follow the same
// order. A name inserted in the middle shifts every slot after it; kCount has to stay last, since
// its value is the number of names before it.
enum : int {
  vector_x, vector_y, c, pauseOn, choice, dest, house_number, home_x, home_y, game_over, run_once,
  bone_drop_number, bone_spawn_number, bone_color, activated, lf, rf, rf_direction, lf_direction,
  snareball_timer, snareball_throw_timer, behavior, hair_type, mouth_type, nose_type, c_skin, c_skin2,
  c_hair, c_pupil, c_pants, c_shirt, spd, hdir, vdir, rw, rh, prev_image_angle, prev_image_xscale,
  caught_animation_timer, progress, carried_bone_color, show_carried_bone, timer, z, start_x, start_y,
  decoy_target_area_x, decoy_target_area_y, length, rotation, color, countdown_timer, draw_explosion_timer,
  shadow_alpha, shadow_alpha_min, shadow_alpha_max, shadow_scale, shadow_scale_min, shadow_scale_max, page,
  show_bone,
  kCount
};
}  // namespace slot
// Trips when a name is added or removed here, as a reminder to bring g_variables and its own count
// check into line. It does not notice two names that have changed places.
static_assert(slot::kCount == 61);

// The built-in variables the code uses; their ids are written at load.
extern LinkVariableEntry var_x, var_y, var_depth, var_room_speed, var_room_width, var_room_height,
    var_image_angle, var_image_xscale, var_image_speed, var_xprevious, var_yprevious;

// The built-in functions it calls through the function table.
extern LinkFunctionEntry fn_lerp, fn_string_upper, fn_string_length, fn_string_pos, fn_string_char_at,
    fn_place_meeting, fn_round, fn_randomize, fn_string, fn_keyboard_check_pressed, fn_room_restart,
    fn_audio_play_sound, fn_instance_nearest, fn_draw_sprite, fn_draw_text, fn_distance_to_object,
    fn_collision_line, fn_distance_to_point, fn_mp_potential_step_object, fn_clamp, fn_audio_stop_all,
    fn_room_goto;

// The link record of the game: its container, slot counts, the three lists.
void Fennel_GetLinkRecord(GameLinkRecord* record);

// Code entries: the scripts (script form) and the object events (event form).
void twl_Script_arc(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
// The scripts share one signature, that of NativeScriptFunction, so they can be stored in g_code
// and also be run directly through CallScript. Arguments arrive as argc pointers to values, and
// the answer goes out through result.
void twl_Script_hexcol(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
void twl_Script_place_meeting_round(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
void twl_Script_scr_path_step_towards(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
void twl_Script_wall_escape(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
void twl_Script_bias(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
void twl_Script_scr_velka_cubic_ease_in(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
void twl_Script_scr_velka_cubic_ease_out(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
void twl_Script_scr_velka_linear_fade(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
void twl_Script_scr_velka_linear_scale(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
void twl_Script_scr_velka_quin_ease_out(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);

// Events take no arguments and return nothing; they act on self and other alone. The name ends in
// the event type and its number within that type.
void twl_Object_obj_control_Create_0(CInstance* self, CInstance* other);
void twl_Object_obj_control_Step_0(CInstance* self, CInstance* other);
// Draw event 64 is GameMaker's Draw GUI event, which draws in screen coordinates over the room,
// unlike the Draw_0 events below.
void twl_Object_obj_control_Draw_64(CInstance* self, CInstance* other);
void twl_Object_obj_destination_Create_0(CInstance* self, CInstance* other);
void twl_Object_obj_destination_Draw_0(CInstance* self, CInstance* other);
void twl_Object_obj_enemy_Create_0(CInstance* self, CInstance* other);
void twl_Object_obj_enemy_Step_0(CInstance* self, CInstance* other);
void twl_Object_obj_enemy_Draw_0(CInstance* self, CInstance* other);
void twl_Object_obj_player_Create_0(CInstance* self, CInstance* other);
void twl_Object_obj_player_Step_0(CInstance* self, CInstance* other);
void twl_Object_obj_player_Draw_0(CInstance* self, CInstance* other);
void twl_Object_obj_snareball_Create_0(CInstance* self, CInstance* other);
void twl_Object_obj_snareball_Step_0(CInstance* self, CInstance* other);
void twl_Object_obj_snareball_Draw_0(CInstance* self, CInstance* other);
void twl_Object_obj_title_Create_0(CInstance* self, CInstance* other);
void twl_Object_obj_title_Step_0(CInstance* self, CInstance* other);
void twl_Object_obj_title_Draw_0(CInstance* self, CInstance* other);
void twl_Object_obj_bone_drop_Create_0(CInstance* self, CInstance* other);
// The 3 is the index of the object collided with, obj_player, and other is that player instance
// during the event. If obj_player were renumbered, this name would have to follow.
void twl_Object_obj_bone_drop_Collision_3(CInstance* self, CInstance* other);
void twl_Object_obj_bone_drop_Draw_0(CInstance* self, CInstance* other);
void twl_Object_obj_bone_spawn_Create_0(CInstance* self, CInstance* other);
void twl_Object_obj_bone_spawn_Collision_3(CInstance* self, CInstance* other);
void twl_Object_obj_bone_spawn_Draw_0(CInstance* self, CInstance* other);

}  // namespace fennel
