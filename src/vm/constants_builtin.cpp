// The built-in constants, family by family in the order the game's code and
// the debugger expect to see them in the table.
#include <cstddef>
#include <iterator>

#include "vm/constants.h"
#include "vm/vm_startup.h"
#include "core/startup_settings.h"

namespace {

using Named = NamedConstant;

// The scope names are negative, running from -1 down to -5 and then -7 for local, with no name for
// -6. true and false are ordinary numbers, 1 and 0. Widening keeps the float's rounding, so pi
// comes out near 3.14159274 instead of 3.14159265, and an equality test against a double-precision
// pi fails.
constexpr Named kKeywords[] = {
    {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7},
    {"true", 1},  {"false", 0},
    // The single-precision value, widened.
    {"pi", static_cast<double>(3.14159265358979323846f)},
};

// Numbering begins at 1, so 0 names no primitive. A strip is one above its list: lines are 2 and
// 3, triangles 4 and 5.
constexpr Named kPrimitives[] = {{"pr_pointlist", 1},     {"pr_linelist", 2},      {"pr_linestrip", 3},
                             {"pr_trianglelist", 4}, {"pr_trianglestrip", 5}, {"pr_trianglefan", 6}};

// Red takes the lowest byte and blue the highest, the reverse of the usual RRGGBB hex notation.
// The components are not range-checked: one above 255 carries into the next, so Rgb(256, 0, 0)
// gives 256, the same as Rgb(0, 1, 0). Within range the largest result is 16777215, which a double
// holds exactly.
constexpr double Rgb(int red, int green, int blue) { return red + 256.0 * green + 65536.0 * blue; }

// With red lowest, c_red is 255 and c_blue is 16711680; c_orange works out as 255 + 160 * 256 + 64
// * 65536 = 4235519. c_green is the half-strength green and c_lime the full one. c_ltgray and
// c_silver are the same colour, so a value cannot always be turned back into one name.
constexpr Named kColours[] = {
    {"c_aqua", Rgb(0, 255, 255)},    {"c_black", Rgb(0, 0, 0)},         {"c_blue", Rgb(0, 0, 255)},
    {"c_dkgray", Rgb(64, 64, 64)},   {"c_fuchsia", Rgb(255, 0, 255)},   {"c_gray", Rgb(128, 128, 128)},
    {"c_green", Rgb(0, 128, 0)},     {"c_lime", Rgb(0, 255, 0)},        {"c_ltgray", Rgb(192, 192, 192)},
    {"c_maroon", Rgb(128, 0, 0)},    {"c_navy", Rgb(0, 0, 128)},        {"c_olive", Rgb(128, 128, 0)},
    {"c_purple", Rgb(128, 0, 128)},  {"c_red", Rgb(255, 0, 0)},         {"c_silver", Rgb(192, 192, 192)},
    {"c_teal", Rgb(0, 128, 128)},    {"c_white", Rgb(255, 255, 255)},   {"c_yellow", Rgb(255, 255, 0)},
    {"c_orange", Rgb(255, 160, 64)},
};

// Two numberings share the prefix: the first four names are whole blend modes from 0 to 3, the
// rest are source and destination factors from 1 to 11. They overlap, so bm_max and bm_one are
// both 2, and only the place where a number is used tells which is meant. The color and colour
// spellings of a factor must keep equal values.
constexpr Named kBlend[] = {
    {"bm_normal", 0},          {"bm_add", 1},
    {"bm_max", 2},             {"bm_subtract", 3},
    {"bm_zero", 1},            {"bm_one", 2},
    {"bm_src_color", 3},       {"bm_src_colour", 3},
    {"bm_inv_src_color", 4},   {"bm_inv_src_colour", 4},
    {"bm_src_alpha", 5},       {"bm_inv_src_alpha", 6},
    {"bm_dest_alpha", 7},      {"bm_inv_dest_alpha", 8},
    {"bm_dest_color", 9},      {"bm_dest_colour", 9},
    {"bm_inv_dest_colour", 10}, {"bm_src_alpha_sat", 11},
};

// Apart from se_none the values are single bits, so effects can be combined by adding them:
// se_echo + se_reverb is 18. A new effect needs the next free power of two, 128.
constexpr Named kSoundEffects[] = {{"se_none", 0},    {"se_chorus", 1}, {"se_echo", 2},        {"se_flanger", 4},
                               {"se_gargle", 8},  {"se_reverb", 16}, {"se_compressor", 32}, {"se_equalizer", 64}};

// Horizontal and vertical alignment each count from 0 to 2, so fa_center and fa_middle are both 1
// and the number alone does not say which axis it belongs to.
constexpr Named kAlignment[] = {{"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2},
                            {"fa_top", 0},  {"fa_middle", 1}, {"fa_bottom", 2}};

// Only mb_none is zero; mb_any is negative. These numbers are not the mouse events' own: mb_left
// is 1 while ev_left_button is 0, and mb_middle is 3 while ev_middle_button is 2.
constexpr Named kMouseButtons[] = {{"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2}, {"mb_middle", 3}};

// Windows virtual-key codes, apart from the two pseudo-keys.
constexpr Named kKeys[] = {
    {"vk_nokey", 0},       {"vk_anykey", 1},      {"vk_enter", 13},      {"vk_return", 13},
    {"vk_shift", 16},      {"vk_control", 17},    {"vk_alt", 18},        {"vk_escape", 27},
    {"vk_space", 32},      {"vk_backspace", 8},   {"vk_tab", 9},         {"vk_pause", 19},
    {"vk_printscreen", 44}, {"vk_left", 37},      {"vk_right", 39},      {"vk_up", 38},
    {"vk_down", 40},       {"vk_home", 36},       {"vk_end", 35},        {"vk_delete", 46},
    {"vk_insert", 45},     {"vk_pageup", 33},     {"vk_pagedown", 34},   {"vk_f1", 112},
    {"vk_f2", 113},        {"vk_f3", 114},        {"vk_f4", 115},        {"vk_f5", 116},
    {"vk_f6", 117},        {"vk_f7", 118},        {"vk_f8", 119},        {"vk_f9", 120},
    {"vk_f10", 121},       {"vk_f11", 122},       {"vk_f12", 123},       {"vk_numpad0", 96},
    {"vk_numpad1", 97},    {"vk_numpad2", 98},    {"vk_numpad3", 99},    {"vk_numpad4", 100},
    {"vk_numpad5", 101},   {"vk_numpad6", 102},   {"vk_numpad7", 103},   {"vk_numpad8", 104},
    {"vk_numpad9", 105},   {"vk_divide", 111},    {"vk_multiply", 106},  {"vk_subtract", 109},
    {"vk_add", 107},       {"vk_decimal", 110},   {"vk_lshift", 160},    {"vk_lcontrol", 162},
    {"vk_lalt", 164},      {"vk_rshift", 161},    {"vk_rcontrol", 163},  {"vk_ralt", 165},
};

// Consecutive from 0x8001.
constexpr const char* kGamepad[] = {"gp_face1",     "gp_face2",     "gp_face3",      "gp_face4",
                                "gp_shoulderl", "gp_shoulderr", "gp_shoulderlb", "gp_shoulderrb",
                                "gp_select",    "gp_start",     "gp_stickl",     "gp_stickr",
                                "gp_padu",      "gp_padd",      "gp_padl",       "gp_padr",
                                "gp_axislh",    "gp_axislv",    "gp_axisrh",     "gp_axisrv"};

// The event numbering of the object records and the dispatchers.
constexpr Named kEvents[] = {
    {"ev_create", 0},
    {"ev_destroy", 1},
    {"ev_step", 3},
    {"ev_alarm", 2},
    {"ev_keyboard", 5},
    {"ev_mouse", 6},
    {"ev_collision", 4},
    {"ev_other", 7},
    {"ev_draw", 8},
    {"ev_keypress", 9},
    {"ev_keyrelease", 10},
    {"ev_left_button", 0},
    {"ev_right_button", 1},
    {"ev_middle_button", 2},
    {"ev_no_button", 3},
    {"ev_left_press", 4},
    {"ev_right_press", 5},
    {"ev_middle_press", 6},
    {"ev_left_release", 7},
    {"ev_right_release", 8},
    {"ev_middle_release", 9},
    {"ev_mouse_enter", 10},
    {"ev_mouse_leave", 11},
    {"ev_global_press", 12},
    {"ev_global_release", 13},
    {"ev_joystick1_left", 16},
    {"ev_joystick1_right", 17},
    {"ev_joystick1_up", 18},
    {"ev_joystick1_down", 19},
    {"ev_joystick1_button1", 21},
    {"ev_joystick1_button2", 22},
    {"ev_joystick1_button3", 23},
    {"ev_joystick1_button4", 24},
    {"ev_joystick1_button5", 25},
    {"ev_joystick1_button6", 26},
    {"ev_joystick1_button7", 27},
    {"ev_joystick1_button8", 28},
    {"ev_joystick2_left", 31},
    {"ev_joystick2_right", 32},
    {"ev_joystick2_up", 33},
    {"ev_joystick2_down", 34},
    {"ev_joystick2_button1", 36},
    {"ev_joystick2_button2", 37},
    {"ev_joystick2_button3", 38},
    {"ev_joystick2_button4", 39},
    {"ev_joystick2_button5", 40},
    {"ev_joystick2_button6", 41},
    {"ev_joystick2_button7", 42},
    {"ev_joystick2_button8", 43},
    {"ev_global_left_button", 50},
    {"ev_global_right_button", 51},
    {"ev_global_middle_button", 52},
    {"ev_global_left_press", 53},
    {"ev_global_right_press", 54},
    {"ev_global_middle_press", 55},
    {"ev_global_left_release", 56},
    {"ev_global_right_release", 57},
    {"ev_global_middle_release", 58},
    {"ev_mouse_wheel_up", 60},
    {"ev_mouse_wheel_down", 61},
    {"ev_outside", 0},
    {"ev_boundary", 1},
    {"ev_game_start", 2},
    {"ev_game_end", 3},
    {"ev_room_start", 4},
    {"ev_room_end", 5},
    {"ev_no_more_lives", 6},
    {"ev_animation_end", 7},
    {"ev_end_of_path", 8},
    {"ev_no_more_health", 9},
    {"ev_user0", 10},
    {"ev_user1", 11},
    {"ev_user2", 12},
    {"ev_user3", 13},
    {"ev_user4", 14},
    {"ev_user5", 15},
    {"ev_user6", 16},
    {"ev_user7", 17},
    {"ev_user8", 18},
    {"ev_user9", 19},
    {"ev_user10", 20},
    {"ev_user11", 21},
    {"ev_user12", 22},
    {"ev_user13", 23},
    {"ev_user14", 24},
    {"ev_user15", 25},
    {"ev_close_button", 30},
    {"ev_step_normal", 0},
    {"ev_step_begin", 1},
    {"ev_step_end", 2},
    {"ev_gui", 64},
};

constexpr Named kTypes[] = {{"ty_real", 0}, {"ty_string", 1}};
// Kept apart from the other tables because its registration depends on a startup setting.
constexpr Named kCallingConventions[] = {{"dll_cdecl", 0}, {"dll_stdcall", 1}};
// Bits as in the DOS and Windows file attributes, so they add up: a read-only hidden file is 3.
// The fa_ prefix is shared with the alignments, whose values mean something else: fa_right is also
// 2.
constexpr Named kFileAttributes[] = {{"fa_readonly", 1},  {"fa_hidden", 2},     {"fa_sysfile", 4},
                                 {"fa_volumeid", 8}, {"fa_directory", 16}, {"fa_archive", 32}};

// The values count downwards but leave out -5, so they are written out: cr_beam is -4 and the
// entry right after it is -6. Deriving them from the position would shift every cursor from
// cr_size_nesw on.
constexpr Named kCursors[] = {
    {"cr_default", 0},      {"cr_none", -1},       {"cr_arrow", -2},      {"cr_cross", -3},
    {"cr_beam", -4},        {"cr_size_nesw", -6},  {"cr_size_ns", -7},    {"cr_size_nwse", -8},
    {"cr_size_we", -9},     {"cr_uparrow", -10},   {"cr_hourglass", -11}, {"cr_drag", -12},
    {"cr_nodrop", -13},     {"cr_hsplit", -14},    {"cr_vsplit", -15},    {"cr_multidrag", -16},
    {"cr_sqlwait", -17},    {"cr_no", -18},        {"cr_appstart", -19},  {"cr_help", -20},
    {"cr_handpoint", -21},  {"cr_size_all", -22},
};

// A list without numbers: the position of a name decides its value. Inserting or reordering a name
// renumbers those behind it, so a new shape belongs at the end. The same holds for the other plain
// name lists below.
constexpr const char* kParticleShapes[] = {"pt_shape_pixel", "pt_shape_disk",   "pt_shape_square",
                                       "pt_shape_line",  "pt_shape_star",   "pt_shape_circle",
                                       "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare",
                                       "pt_shape_spark", "pt_shape_explosion", "pt_shape_cloud",
                                       "pt_shape_smoke", "pt_shape_snow"};
constexpr const char* kDistributions[] = {"ps_distr_linear", "ps_distr_gaussian", "ps_distr_invgaussian"};
constexpr const char* kEmitterShapes[] = {"ps_shape_rectangle", "ps_shape_ellipse", "ps_shape_diamond",
                                      "ps_shape_line"};
// Ordered by rising power of the force, constant, then linear, then quadratic.
constexpr const char* kForces[] = {"ps_force_constant", "ps_force_linear", "ps_force_quadratic"};
constexpr const char* kDeflections[] = {"ps_deflect_vertical", "ps_deflect_horizontal"};
constexpr const char* kChanges[] = {"ps_change_all", "ps_change_shape", "ps_change_motion"};
// ef_smokeup stands directly after ef_smoke and so takes the next number; moving it to the end
// would also renumber ef_star and what follows.
constexpr const char* kEffects[] = {"ef_explosion", "ef_ring",  "ef_ellipse", "ef_firework",
                                "ef_smoke",     "ef_smokeup", "ef_star",  "ef_spark",
                                "ef_flare",     "ef_cloud", "ef_rain",    "ef_snow"};

// The flipped orientations repeat the order of the unflipped ones, which puts each flipped value
// two above its plain counterpart.
constexpr const char* kOrientations[] = {"display_landscape", "display_portrait", "display_landscape_flipped",
                                     "display_portrait_flipped"};

// Joint angle is 8 and motor speed 7: the order of registration is kept.
constexpr Named kPhysics[] = {
    {"phy_joint_anchor_1_x", 0},
    {"phy_joint_anchor_1_y", 1},
    {"phy_joint_anchor_2_x", 2},
    {"phy_joint_anchor_2_y", 3},
    {"phy_joint_reaction_force_x", 4},
    {"phy_joint_reaction_force_y", 5},
    {"phy_joint_reaction_torque", 6},
    {"phy_joint_angle", 8},
    {"phy_joint_motor_speed", 7},
    {"phy_joint_motor_torque", 9},
    {"phy_joint_max_motor_torque", 10},
    {"phy_joint_translation", 11},
    {"phy_joint_speed", 12},
    {"phy_joint_motor_force", 13},
    {"phy_joint_max_motor_force", 14},
    {"phy_joint_length_1", 15},
    {"phy_joint_length_2", 16},
    {"phy_joint_damping_ratio", 17},
    {"phy_joint_frequency", 18},
    {"phy_debug_render_shapes", 1},
    {"phy_debug_render_joints", 2},
    {"phy_debug_render_coms", 4},
    {"phy_debug_render_aabb", 8},
    {"phy_debug_render_obb", 16},
    {"phy_debug_render_core_shapes", 32},
    {"phy_debug_render_collision_pairs", 64},
};

// After audio_falloff_none the models come in pairs, the plain one first, so a clamped model is
// one above its unclamped form.
constexpr const char* kFalloff[] = {"audio_falloff_none",
                                "audio_falloff_inverse_distance",
                                "audio_falloff_inverse_distance_clamped",
                                "audio_falloff_linear_distance",
                                "audio_falloff_linear_distance_clamped",
                                "audio_falloff_exponent_distance",
                                "audio_falloff_exponent_distance_clamped"};
constexpr const char* kAudioSystems[] = {"audio_old_system", "audio_new_system"};
constexpr const char* kChannels[] = {"audio_mono", "audio_stereo", "audio_3d"};

constexpr const char* kOverlays[] = {"ov_friends",  "ov_community", "ov_players",
                                 "ov_settings", "ov_gamegroup", "ov_achievements"};
// The order is that of the Steamworks leaderboard sort methods, none first.
constexpr const char* kLeaderboardSort[] = {"lb_sort_none", "lb_sort_ascending", "lb_sort_descending"};
// Seconds come before milliseconds, as in the Steamworks display types; swapping them would show
// times in the wrong unit.
constexpr const char* kLeaderboardDisplay[] = {"lb_disp_none", "lb_disp_numeric", "lb_disp_time_sec",
                                           "lb_disp_time_ms"};
constexpr const char* kUgcFileTypes[] = {"ugc_filetype_community", "ugc_filetype_microtrans"};
constexpr const char* kUgcVisibility[] = {"ugc_visibility_public", "ugc_visibility_friends_only",
                                      "ugc_visibility_private"};
// The order follows the Steamworks query enumeration, so it must not be sorted or grouped by name.
// RankedByTextSearch, the twelfth, is eleven above RankedByVote.
constexpr const char* kUgcQueries[] = {"ugc_query_RankedByVote",
                                   "ugc_query_RankedByPublicationDate",
                                   "ugc_query_AcceptedForGameRankedByAcceptanceDate",
                                   "ugc_query_RankedByTrend",
                                   "ugc_query_FavoritedByFriendsRankedByPublicationDate",
                                   "ugc_query_CreatedByFriendsRankedByPublicationDate",
                                   "ugc_query_RankedByNumTimesReported",
                                   "ugc_query_CreatedByFollowedUsersRankedByPublicationDate",
                                   "ugc_query_NotYetRated",
                                   "ugc_query_RankedByTotalVotesAsc",
                                   "ugc_query_RankedByVotesUp",
                                   "ugc_query_RankedByTextSearch"};
// The direction is part of the name and not a separate flag: only creation order has both
// directions here, descending first.
constexpr const char* kUgcSortOrders[] = {"ugc_sortorder_CreationOrderDesc",   "ugc_sortorder_CreationOrderAsc",
                                      "ugc_sortorder_TitleAsc",            "ugc_sortorder_LastUpdatedDesc",
                                      "ugc_sortorder_SubscriptionDateDesc", "ugc_sortorder_VoteScoreDesc",
                                      "ugc_sortorder_ForModeration"};
constexpr const char* kUgcLists[] = {"ugc_list_Published",     "ugc_list_VotedOn",   "ugc_list_VotedUp",
                                 "ugc_list_VotedDown",     "ugc_list_WillVoteLater", "ugc_list_Favorited",
                                 "ugc_list_Subscribed",    "ugc_list_UsedOrPlayed", "ugc_list_Followed"};
// Also in Steamworks order, with the narrower item kinds directly behind ugc_match_Items.
constexpr const char* kUgcMatches[] = {"ugc_match_Items",          "ugc_match_Items_Mtx",
                                   "ugc_match_Items_ReadyToUse", "ugc_match_Collections",
                                   "ugc_match_Artwork",        "ugc_match_Videos",
                                   "ugc_match_Screenshots",    "ugc_match_AllGuides",
                                   "ugc_match_WebGuides",      "ugc_match_IntegratedGuides",
                                   "ugc_match_UsableInGame",   "ugc_match_ControllerBindings"};

constexpr const char* kTimeZones[] = {"timezone_local", "timezone_utc"};

}  // namespace

// Constant_AddAll takes tables that spell out their values, Constant_AddCounting lists whose
// values follow from position. A new family needs a table above and a call here; a table without a
// call registers nothing. Calls should keep their places, since their order is the order of the
// families.
void Constant_InitBuiltIns() {
  Constant_AddAll<kKeywords>();
  Constant_AddAll<kPrimitives>();
  Constant_AddAll<kColours>();
  Constant_AddAll<kBlend>();
  Constant_AddAll<kSoundEffects>();
  Constant_AddAll<kAlignment>();
  Constant_AddAll<kMouseButtons>();
  // vk_enter and vk_return both register 13, so two names lead to one key.
  Constant_AddAll<kKeys>();
  // The start is passed explicitly here, unlike in the later counting calls: gp_face1 becomes
  // 0x8001 and gp_axisrv, the twentieth name, 0x8014.
  Constant_AddCounting<kGamepad, 0x8001>();
  // Main event numbers and the sub-event numbers of several events go in together, so values
  // repeat: ev_create, ev_left_button, ev_outside and ev_step_normal are all 0. A sub-event means
  // something only beside its main event.
  Constant_AddAll<kEvents>();
  Constant_AddAll<kTypes>();
  // The Steam build of a game has no external calls, so no calling conventions.
  if (!g_startupSettings.steam) Constant_AddAll<kCallingConventions>();
  // With the Steam setting on, two names fewer come before this family, so an entry's position in
  // the table is not the same for every game.
  Constant_AddAll<kFileAttributes>();
  Constant_AddAll<kCursors>();
  // No start is given, so the template's default applies to this and the following counting calls.
  Constant_AddCounting<kParticleShapes>();
  Constant_AddCounting<kDistributions>();
  Constant_AddCounting<kEmitterShapes>();
  Constant_AddCounting<kForces>();
  Constant_AddCounting<kDeflections>();
  Constant_AddCounting<kChanges>();
  Constant_AddCounting<kEffects>();
  Constant_AddCounting<kOrientations>();
  // Not a counting list, because two numberings share it: joint values from 0 to 18, with 7 and 8
  // out of order, and debug flags that are single bits, where shapes and joints together make 3.
  Constant_AddAll<kPhysics>();
  Constant_AddCounting<kFalloff>();
  Constant_AddCounting<kAudioSystems>();
  Constant_AddCounting<kChannels>();
  Constant_AddCounting<kOverlays>();
  Constant_AddCounting<kLeaderboardSort>();
  Constant_AddCounting<kLeaderboardDisplay>();
  // A single name with an explicit value needs no table; it goes in ahead of the other ugc
  // families.
  Constant_AddReal("ugc_result_success", 1);
  Constant_AddCounting<kUgcFileTypes>();
  Constant_AddCounting<kUgcVisibility>();
  Constant_AddCounting<kUgcQueries>();
  Constant_AddCounting<kUgcSortOrders>();
  Constant_AddCounting<kUgcLists>();
  Constant_AddCounting<kUgcMatches>();
  Constant_AddCounting<kTimeZones>();
  // Runs last, so that anything it adds comes after the families above.
  InitOSConstants();
}
