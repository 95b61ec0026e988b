// The game's link record: the container linked into the executable, the slot
// counts, and the three lists in the order the code and the game data rely on.
#include "game/compiled.h"
#include "game/fennel.h"

// The container, linked in by the build (game_data.S).
extern "C" const uint8_t fennel_game_data[];
// Marks the first byte after the container, and is used only for its address. Both symbols are
// declared as arrays because the name then stands for the address itself; a pointer declaration
// would read the container's first bytes as an address.
extern "C" const uint8_t fennel_game_data_end[];

namespace fennel {

// The 0 is a placeholder until the name is resolved at load and the id is written into this very
// object. Builtin and its relatives read variable.id on each call, so they see the resolved id
// without further work, but a call before loading would use 0.
LinkVariableEntry var_x{"x", 0};
LinkVariableEntry var_y{"y", 0};
LinkVariableEntry var_depth{"depth", 0};
LinkVariableEntry var_room_speed{"room_speed", 0};
LinkVariableEntry var_room_width{"room_width", 0};
LinkVariableEntry var_room_height{"room_height", 0};
LinkVariableEntry var_image_angle{"image_angle", 0};
LinkVariableEntry var_image_xscale{"image_xscale", 0};
LinkVariableEntry var_image_speed{"image_speed", 0};
LinkVariableEntry var_xprevious{"xprevious", 0};
LinkVariableEntry var_yprevious{"yprevious", 0};

namespace {

// The own variables: the n-th own name is slot n, so its user-variable id
// comes out as 100000 + n when the names are resolved in this order.
LinkVariableEntry own_vector_x{"vector_x", 0}, own_vector_y{"vector_y", 0}, own_c{"c", 0},
    own_pauseOn{"pauseOn", 0}, own_choice{"choice", 0}, own_dest{"dest", 0}, own_house_number{"house_number", 0},
    own_home_x{"home_x", 0}, own_home_y{"home_y", 0}, own_game_over{"game_over", 0}, own_run_once{"run_once", 0},
    own_bone_drop_number{"bone_drop_number", 0}, own_bone_spawn_number{"bone_spawn_number", 0},
    own_bone_color{"bone_color", 0}, own_activated{"activated", 0}, own_lf{"lf", 0}, own_rf{"rf", 0},
    own_rf_direction{"rf_direction", 0}, own_lf_direction{"lf_direction", 0},
    own_snareball_timer{"snareball_timer", 0}, own_snareball_throw_timer{"snareball_throw_timer", 0},
    own_behavior{"behavior", 0}, own_hair_type{"hair_type", 0}, own_mouth_type{"mouth_type", 0},
    own_nose_type{"nose_type", 0}, own_c_skin{"c_skin", 0}, own_c_skin2{"c_skin2", 0}, own_c_hair{"c_hair", 0},
    own_c_pupil{"c_pupil", 0}, own_c_pants{"c_pants", 0}, own_c_shirt{"c_shirt", 0}, own_spd{"spd", 0},
    own_hdir{"hdir", 0}, own_vdir{"vdir", 0}, own_rw{"rw", 0}, own_rh{"rh", 0},
    own_prev_image_angle{"prev_image_angle", 0}, own_prev_image_xscale{"prev_image_xscale", 0},
    own_caught_animation_timer{"caught_animation_timer", 0}, own_progress{"progress", 0},
    own_carried_bone_color{"carried_bone_color", 0}, own_show_carried_bone{"show_carried_bone", 0},
    own_timer{"timer", 0}, own_z{"z", 0}, own_start_x{"start_x", 0}, own_start_y{"start_y", 0},
    own_decoy_target_area_x{"decoy_target_area_x", 0}, own_decoy_target_area_y{"decoy_target_area_y", 0},
    own_length{"length", 0}, own_rotation{"rotation", 0}, own_color{"color", 0},
    own_countdown_timer{"countdown_timer", 0}, own_draw_explosion_timer{"draw_explosion_timer", 0},
    own_shadow_alpha{"shadow_alpha", 0}, own_shadow_alpha_min{"shadow_alpha_min", 0},
    own_shadow_alpha_max{"shadow_alpha_max", 0}, own_shadow_scale{"shadow_scale", 0},
    own_shadow_scale_min{"shadow_scale_min", 0}, own_shadow_scale_max{"shadow_scale_max", 0},
    own_page{"page", 0}, own_show_bone{"show_bone", 0};

// Own and built-in names are mixed, and only the own ones count towards the slot number. For
// example, own_spd is at array index 35, but x, y, depth and room_speed come before it, so it is
// the own name numbered 31: slot::spd is 31 and its id becomes 100031. A built-in entry can
// therefore be added without moving any slot, while an own entry must keep its place among the
// other own ones.
LinkVariableEntry* g_variables[] = {
    &var_x, &var_y, &own_vector_x, &own_vector_y, &own_c, &own_pauseOn, &own_choice, &own_dest,
    &own_house_number, &own_home_x, &own_home_y, &own_game_over, &own_run_once, &own_bone_drop_number,
    &own_bone_spawn_number, &own_bone_color, &own_activated, &var_depth, &own_lf, &own_rf, &own_rf_direction,
    &own_lf_direction, &own_snareball_timer, &own_snareball_throw_timer, &own_behavior, &own_hair_type,
    &own_mouth_type, &own_nose_type, &own_c_skin, &own_c_skin2, &own_c_hair, &own_c_pupil, &own_c_pants,
    &own_c_shirt, &var_room_speed, &own_spd, &own_hdir, &own_vdir, &var_room_width, &own_rw, &var_room_height,
    &own_rh, &var_image_angle, &own_prev_image_angle, &var_image_xscale, &own_prev_image_xscale,
    &own_caught_animation_timer, &own_progress, &own_carried_bone_color, &own_show_carried_bone,
    &var_image_speed, &own_timer, &own_z, &own_start_x, &own_start_y, &own_decoy_target_area_x,
    &own_decoy_target_area_y, &own_length, &own_rotation, &own_color, &own_countdown_timer,
    &own_draw_explosion_timer, &own_shadow_alpha, &own_shadow_alpha_min, &own_shadow_alpha_max,
    &own_shadow_scale, &own_shadow_scale_min, &own_shadow_scale_max, &var_xprevious, &var_yprevious, &own_page,
    &own_show_bone, nullptr};
// 11 built-in and 61 own names make 72, plus the nullptr. The check covers the number of entries,
// not their order.
static_assert(sizeof g_variables / sizeof g_variables[0] == 73, "72 names and the end mark");

}  // namespace

// As with the variables, 0 is a placeholder: Call passes function.index to the function table, so
// the index must have been resolved by then.
LinkFunctionEntry fn_lerp{"lerp", 0};
LinkFunctionEntry fn_string_upper{"string_upper", 0};
LinkFunctionEntry fn_string_length{"string_length", 0};
LinkFunctionEntry fn_string_pos{"string_pos", 0};
LinkFunctionEntry fn_string_char_at{"string_char_at", 0};
LinkFunctionEntry fn_place_meeting{"place_meeting", 0};
LinkFunctionEntry fn_round{"round", 0};
LinkFunctionEntry fn_randomize{"randomize", 0};
LinkFunctionEntry fn_string{"string", 0};
LinkFunctionEntry fn_keyboard_check_pressed{"keyboard_check_pressed", 0};
LinkFunctionEntry fn_room_restart{"room_restart", 0};
LinkFunctionEntry fn_audio_play_sound{"audio_play_sound", 0};
LinkFunctionEntry fn_instance_nearest{"instance_nearest", 0};
LinkFunctionEntry fn_draw_sprite{"draw_sprite", 0};
LinkFunctionEntry fn_draw_text{"draw_text", 0};
LinkFunctionEntry fn_distance_to_object{"distance_to_object", 0};
LinkFunctionEntry fn_collision_line{"collision_line", 0};
LinkFunctionEntry fn_distance_to_point{"distance_to_point", 0};
LinkFunctionEntry fn_mp_potential_step_object{"mp_potential_step_object", 0};
LinkFunctionEntry fn_clamp{"clamp", 0};
LinkFunctionEntry fn_audio_stop_all{"audio_stop_all", 0};
LinkFunctionEntry fn_room_goto{"room_goto", 0};

namespace {

// Holds pointers to the same entries the compiled code passes to Call, so an index written through
// this list reaches every caller. The closing nullptr ends the list, as the record carries no
// count for it.
LinkFunctionEntry* g_functions[] = {
    &fn_lerp, &fn_string_upper, &fn_string_length, &fn_string_pos, &fn_string_char_at, &fn_place_meeting,
    &fn_round, &fn_randomize, &fn_string, &fn_keyboard_check_pressed, &fn_room_restart, &fn_audio_play_sound,
    &fn_instance_nearest, &fn_draw_sprite, &fn_draw_text, &fn_distance_to_object, &fn_collision_line,
    &fn_distance_to_point, &fn_mp_potential_step_object, &fn_clamp, &fn_audio_stop_all, &fn_room_goto, nullptr};
static_assert(sizeof g_functions / sizeof g_functions[0] == 23, "22 names and the end mark");

// Fills the script form only; the event member stays as e{} initialised it. The typed parameter
// makes the compiler reject an event function listed as a script, since the signatures differ.
LinkCodeEntry Script(const char* name, NativeScriptFunction f) {
  LinkCodeEntry e{};
  e.name = name;
  e.script = f;
  return e;
}

// The counterpart for events: only the event member is set.
LinkCodeEntry Event(const char* name, NativeEventFunction f) {
  LinkCodeEntry e{};
  e.name = name;
  e.event = f;
  return e;
}

// #n turns the identifier into the entry's name and n gives its address, so the name and the
// function cannot drift apart. Renaming a function therefore renames its entry too.
#define QZ_SCRIPT(n) Script(#n, n)
#define QZ_EVENT(n) Event(#n, n)

// By code index: the scripts' records and the events' actions name these.
LinkCodeEntry g_code[] = {
    QZ_SCRIPT(twl_Script_arc),
    QZ_SCRIPT(twl_Script_hexcol),
    QZ_SCRIPT(twl_Script_place_meeting_round),
    QZ_SCRIPT(twl_Script_scr_path_step_towards),
    QZ_SCRIPT(twl_Script_wall_escape),
    QZ_SCRIPT(twl_Script_bias),
    QZ_SCRIPT(twl_Script_scr_velka_cubic_ease_in),
    QZ_SCRIPT(twl_Script_scr_velka_cubic_ease_out),
    QZ_SCRIPT(twl_Script_scr_velka_linear_fade),
    QZ_SCRIPT(twl_Script_scr_velka_linear_scale),
    QZ_SCRIPT(twl_Script_scr_velka_quin_ease_out),
    QZ_EVENT(twl_Object_obj_control_Create_0),
    QZ_EVENT(twl_Object_obj_control_Step_0),
    QZ_EVENT(twl_Object_obj_control_Draw_64),
    QZ_EVENT(twl_Object_obj_destination_Create_0),
    QZ_EVENT(twl_Object_obj_destination_Draw_0),
    QZ_EVENT(twl_Object_obj_enemy_Create_0),
    QZ_EVENT(twl_Object_obj_enemy_Step_0),
    QZ_EVENT(twl_Object_obj_enemy_Draw_0),
    QZ_EVENT(twl_Object_obj_player_Create_0),
    QZ_EVENT(twl_Object_obj_player_Step_0),
    QZ_EVENT(twl_Object_obj_player_Draw_0),
    QZ_EVENT(twl_Object_obj_snareball_Create_0),
    QZ_EVENT(twl_Object_obj_snareball_Step_0),
    QZ_EVENT(twl_Object_obj_snareball_Draw_0),
    QZ_EVENT(twl_Object_obj_title_Create_0),
    QZ_EVENT(twl_Object_obj_title_Step_0),
    QZ_EVENT(twl_Object_obj_title_Draw_0),
    QZ_EVENT(twl_Object_obj_bone_drop_Create_0),
    QZ_EVENT(twl_Object_obj_bone_drop_Collision_3),
    QZ_EVENT(twl_Object_obj_bone_drop_Draw_0),
    QZ_EVENT(twl_Object_obj_bone_spawn_Create_0),
    QZ_EVENT(twl_Object_obj_bone_spawn_Collision_3),
    QZ_EVENT(twl_Object_obj_bone_spawn_Draw_0),
};
// 11 scripts take indices 0 to 10 and 23 events take 11 to 33; twl_Object_obj_control_Create_0,
// for example, is 11. A new script placed after the last one would push every event up by one, and
// the game data refers to code by these numbers. Two swapped entries would still pass this check.
static_assert(sizeof g_code / sizeof g_code[0] == 34);

}  // namespace

// Only hands out pointers and counts; nothing is copied, so the record refers to the static lists
// above. Script and Event are ordinary functions, so g_code may be filled during start-up
// initialisation, and its entries should not be read from another static initialiser.
void Fennel_GetLinkRecord(GameLinkRecord* record) {
  record->data = fennel_game_data;
  // Both symbols are byte arrays, so the difference of the addresses is the container's size in
  // bytes.
  record->dataLength = static_cast<uint32_t>(fennel_game_data_end - fennel_game_data);
  // The game declares no global variables of its own; its own names are all instance slots.
  record->globalSlotCount = 0;
  // 61, which gives each instance room for the indices 0 to 60 that Own and SetOwn use.
  record->instanceSlotCount = slot::kCount;
  // The code list has no end mark, unlike the two name lists, so its length, 34, has to be passed
  // along.
  record->codeEntryCount = static_cast<int32_t>(sizeof g_code / sizeof g_code[0]);
  // Not const, because loading writes the resolved ids into the entries behind these pointers.
  record->variables = g_variables;
  record->functions = g_functions;
  record->code = g_code;
}

}  // namespace fennel
