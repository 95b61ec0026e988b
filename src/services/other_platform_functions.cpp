// The names of consoles, phones, social networks, ad networks and devices that
// this platform does not have. A game written for several platforms runs
// unchanged: each name answers with a fixed value or says that the feature is
// not supported here.
#include <array>
#include <string>

#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "core/console.h"
#include "services/ombu_registration.h"
#include "services/platform_services.h"
#include "world/error_report.h"

namespace {

// Gives names that belong to other platforms an entry in the script function table, so that
// calling them yields a fixed answer. The tables are built at compile time: names that share one
// handler are kept as name and count pairs and widened by SharedHandler, the phone tile names are
// joined with their argument rules, and the rest are written out as full registrations. Three
// entry points at the end pass the tables to Function_AddAll. The handlers keep no state between
// calls; they write the result, and some also print a console line or raise an error. A count of
// kAny marks a name without a fixed number of arguments.
constexpr int kAny = -1;

// Reads no arguments, so the same handler can stand behind names registered with different counts.
QZ_HANDLER(F_MinusOne) { RValue_SetReal(result, -1.0); }
QZ_HANDLER(F_Zero) { RValue_SetReal(result, 0.0); }
// Leaves the result as the caller handed it over, so what the script receives is whatever the
// caller put there before the call.
QZ_HANDLER(F_NoResult) {}
// For names whose answer is text: a game that goes on to use it as a string gets a string and not
// a number.
QZ_HANDLER(F_EmptyString) { RValue_SetString(result, ""); }

// A registration without its handler. The handler is the same for a whole table, so SharedHandler
// adds it once instead of each row repeating it.
struct NameCount {
  const char* name;
  int count;
};

// Each of these answers -1 through F_MinusOne, silently. That includes names that read like a
// count or a yes/no question: xboxone_get_user_count gives -1, not 0, so a game that compares with
// 0 must expect that.
constexpr NameCount kConsoleNames[] = {
    {"ps4_share_screenshot_enable", 1}, {"ps4_share_video_enable", 1},
    {"xboxone_get_user_count", 0}, {"xboxone_get_user", 1}, {"xboxone_get_activating_user", 1},
    {"xboxone_user_is_active", 1}, {"xboxone_user_is_guest", 1}, {"xboxone_user_is_signed_in", 1},
    {"xboxone_user_is_remote", 1}, {"xboxone_gamedisplayname_for_user", 1}, {"xboxone_appdisplayname_for_user", 1},
    {"xboxone_user_id_for_user", 1}, {"xboxone_agegroup_for_user", 1}, {"xboxone_gamerscore_for_user", 1},
    {"xboxone_reputation_for_user", 1}, {"xboxone_user_for_pad", 1}, {"xboxone_pad_count_for_user", 1},
    {"xboxone_pad_for_user", 2}, {"xboxone_sponsor_for_user", 2}, {"xboxone_show_account_picker", 2},
    {"xboxone_sprite_add_from_gamerpicture", 4}, {"xboxone_show_profile_card_for_user", 2},
    {"xboxone_set_savedata_user", 1}, {"xboxone_get_savedata_user", 0}, {"xboxone_get_file_error", 0},
    {"xboxone_was_terminated", 0}, {"xboxone_is_suspending", 0}, {"xboxone_is_constrained", 0},
    {"xboxone_suspend", 0}, {"xboxone_show_help", 1}, {"xboxone_check_privilege", 3},
    {"xboxone_fire_event", kAny}, {"xboxone_get_stats_for_user", kAny}, {"xboxone_stats_setup", 2},
    {"xboxone_set_rich_presence", 3}, {"xboxone_matchmaking_create", 4}, {"xboxone_matchmaking_find", 3},
    {"xboxone_matchmaking_start", 1}, {"xboxone_matchmaking_stop", 1}, {"xboxone_matchmaking_session_get_users", 1},
    {"xboxone_matchmaking_session_leave", 1}, {"xboxone_matchmaking_send_invites", 3},
    {"xboxone_matchmaking_set_joinable_session", 2}, {"xboxone_matchmaking_join_invite", 4},
    {"xboxone_chat_add_user_to_channel", 2}, {"xboxone_chat_remove_user_from_channel", 2},
    {"xboxone_chat_set_muted", 1}, {"xboxone_set_service_configuration_id", 1},
    {"xboxlive_get_user_count", 0}, {"xboxlive_get_user", 1}, {"xboxlive_get_activating_user", 1},
    {"xboxlive_user_is_active", 1}, {"xboxlive_user_is_guest", 1}, {"xboxlive_user_is_signed_in", 1},
    {"xboxlive_user_is_remote", 1}, {"xboxlive_gamedisplayname_for_user", 1},
    {"xboxlive_appdisplayname_for_user", 1}, {"xboxlive_user_id_for_user", 1}, {"xboxlive_agegroup_for_user", 1},
    {"xboxlive_gamerscore_for_user", 1}, {"xboxlive_reputation_for_user", 1}, {"xboxlive_user_for_pad", 1},
    {"xboxlive_pad_count_for_user", 1}, {"xboxlive_pad_for_user", 2}, {"xboxlive_sponsor_for_user", 2},
    {"xboxlive_show_account_picker", 2}, {"xboxlive_sprite_add_from_gamerpicture", 4},
    {"xboxlive_show_profile_card_for_user", 2}, {"xboxlive_generate_player_session_id", 0},
    {"xboxlive_set_savedata_user", 1}, {"xboxlive_get_savedata_user", 0}, {"xboxlive_get_file_error", 0},
    {"xboxlive_fire_event", kAny}, {"xboxlive_get_stats_for_user", kAny}, {"xboxlive_stats_setup", 2},
    {"xboxlive_set_rich_presence", 3}, {"xboxlive_matchmaking_create", 4}, {"xboxlive_matchmaking_find", 3},
    {"xboxlive_matchmaking_start", 1}, {"xboxlive_matchmaking_stop", 1},
    {"xboxlive_matchmaking_session_get_users", 1}, {"xboxlive_matchmaking_session_leave", 1},
    {"xboxlive_matchmaking_send_invites", 3}, {"xboxlive_matchmaking_set_joinable_session", 2},
    {"xboxlive_matchmaking_join_invite", 4}, {"xboxlive_chat_add_user_to_channel", 2},
    {"xboxlive_chat_remove_user_from_channel", 2}, {"xboxlive_chat_set_muted", 2},
    {"xboxlive_set_service_configuration_id", 1},
    {"uwp_was_terminated", 0}, {"uwp_is_suspending", 0}, {"uwp_is_constrained", 0}, {"uwp_suspend", 0},
    {"uwp_show_help", 1}, {"uwp_check_privilege", 3},
    {"psn_get_leaderboard_score_range", 4}, {"psn_default_user_name", 0}, {"psn_name_for_pad", 1},
    {"psn_unlock_trophy", 2}, {"psn_init_np_libs", 3}, {"psn_exit_np_libs", 0}, {"psn_get_leaderboard_score", 2},
    {"psn_post_leaderboard_score", 3}, {"psn_check_np_availability", 2}, {"psn_tick_error_dialog", 0},
    {"psn_get_friends_scores", 4}, {"psn_name_for_user", 1}, {"psn_default_user", 0}, {"psn_user_for_pad", 1},
    {"psn_np_commerce_dialog_open", 3}, {"psn_np_commerce_dialog_tick", 0}, {"psn_set_content_restriction", 1},
    {"psn_load_modules", 0}, {"psn_content_restriction_add", 2}, {"psn_net_check", 1}, {"psn_setup_trophies", 0},
    {"psn_tick", 0}, {"psn_init_trophy", 1}, {"psn_np_status", 1},
    {"matchmaking_reset_create_params", 0}, {"matchmaking_add_create_param", 2}, {"matchmaking_session_create", 2},
    {"matchmaking_session_get_users", 1}, {"matchmaking_session_get_owner", 1},
    {"matchmaking_session_set_closed", 1}, {"matchmaking_session_set_open", 1},
    {"matchmaking_reset_find_params", 0}, {"matchmaking_add_find_param", 3}, {"matchmaking_session_find", 0},
    {"matchmaking_session_join", 1}, {"matchmaking_session_leave", 1}, {"matchmaking_session_update", 1},
    {"matchmaking_start", 2}, {"matchmaking_stop", 0}, {"matchmaking_send_invites", 3},
    {"matchmaking_tick_invites", 0}, {"matchmaking_join_invite", 1},
};

// Kept apart from the console names because these answer 0 and print a line, and because
// InitWin8Functions registers them in a step of its own.
constexpr NameCount kWin8Names[] = {
    {"win8_livetile_tile_notification", 4}, {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1}, {"win8_livetile_badge_clear", 0}, {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1}, {"win8_appbar_add_element", 6}, {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3}, {"win8_share_screenshot", 2}, {"win8_share_file", 3}, {"win8_share_url", 3},
    {"win8_share_text", 3}, {"win8_settingscharm_add_entry", 2}, {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4}, {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3}, {"win8_settingscharm_remove_entry", 1}, {"win8_search_enable", 1},
    {"win8_search_disable", 0}, {"win8_search_add_suggestions", 1}, {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8}, {"win8_secondarytile_delete", 1}, {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1}, {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1}, {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1}, {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};

// Ignores its arguments, so one handler fits counts from 0 to 8. The line is printed on each call,
// so a game that calls such a name every step repeats it in the console every step.
QZ_HANDLER(F_Win8) {
  RValue_SetReal(result, 0.0);
  DebugConsole->Output("Windows8 functionality not supported\n");
}

// The one push name that reports itself on the console; the others in kPushFunctions answer -1
// without a word.
QZ_HANDLER(F_PushLocalNotification) {
  RValue_SetReal(result, 0.0);
  DebugConsole->Output("Push notification functionality not supported on this platform\n");
}

// --- phone tiles ---

struct TileRule {
  // Serves both as the registered name, through kTileFunctions, and as the name printed in the
  // argument error.
  const char* name;
  // True when the one argument must be a string, false when it must be a real.
  bool wantsString;
  // What the error message shows between the brackets, as a hint at the argument that was
  // expected.
  const char* word;
};

// The position of a row is its identity: TILE_FUNCTION binds each handler to a row by index, and
// kTileFunctions pairs row i with handler i. A row put in the middle shifts all later ones,
// including row 10, which the second spelling of the background colour name also relies on.
constexpr TileRule kTileRules[] = {
    {"winphone_tile_title", true, "title"},
    {"winphone_tile_count", false, "count"},
    {"winphone_tile_back_title", true, "title"},
    {"winphone_tile_back_content", true, "content"},
    {"winphone_tile_back_content_wide", true, "content"},
    {"winphone_tile_front_image", true, "filename"},
    {"winphone_tile_front_image_small", true, "filename"},
    {"winphone_tile_front_image_wide", true, "filename"},
    {"winphone_tile_back_image", true, "filename"},
    {"winphone_tile_back_image_wide", true, "filename"},
    {"winphone_tile_background_color", false, "color"},
    {"winphone_tile_icon_image", true, "filename"},
    {"winphone_tile_small_icon_image", true, "filename"},
    {"winphone_tile_small_background_image", true, "filename"},
};

// Common body of the tile names that take one argument. The result is 0 on both paths; the check
// only decides which message is printed. For example, winphone_tile_count called with a string
// meets a rule with wantsString false, so the console shows "incorrect arguments to
// winphone_tile_count( count )".
void Tile(RValue* result, int argc, RValue* args, const TileRule& rule) {
  RValue_SetReal(result, 0.0);
  // The count is tested first so that args[0] is not read when there is no argument. The kinds
  // must match exactly: a number held in a kind other than VALUE_REAL is treated as a wrong
  // argument.
  const bool right =
      argc == 1 && (rule.wantsString ? args[0].Kind() == VALUE_STRING : args[0].Kind() == VALUE_REAL);
  if (right) {
    DebugConsole->Output("Windows Phone functionality not supported on this platform\n");
  } else {
    DebugConsole->Output("incorrect arguments to %s( %s )\n", rule.name, rule.word);
  }
}

// A handler receives only the call's result and arguments, not the name it was called by, so each
// rule needs a function of its own that carries the rule's index.
#define TILE_FUNCTION(fn, i) \
  QZ_HANDLER(fn) { Tile(result, argc, args, kTileRules[i]); }
// The number here must equal the handler's position in kTileHandlers. F_Tile1, for instance,
// checks against row 1, winphone_tile_count, and is registered under that same row's name.
TILE_FUNCTION(F_Tile0, 0)
TILE_FUNCTION(F_Tile1, 1)
TILE_FUNCTION(F_Tile2, 2)
TILE_FUNCTION(F_Tile3, 3)
TILE_FUNCTION(F_Tile4, 4)
TILE_FUNCTION(F_Tile5, 5)
TILE_FUNCTION(F_Tile6, 6)
TILE_FUNCTION(F_Tile7, 7)
TILE_FUNCTION(F_Tile8, 8)
TILE_FUNCTION(F_Tile9, 9)
TILE_FUNCTION(F_Tile10, 10)
TILE_FUNCTION(F_Tile11, 11)
TILE_FUNCTION(F_Tile12, 12)
TILE_FUNCTION(F_Tile13, 13)
#undef TILE_FUNCTION

constexpr TRoutine kTileHandlers[] = {F_Tile0, F_Tile1, F_Tile2,  F_Tile3,  F_Tile4,  F_Tile5,  F_Tile6,
                                  F_Tile7, F_Tile8, F_Tile9, F_Tile10, F_Tile11, F_Tile12, F_Tile13};

// Takes two arguments, so it cannot go through Tile, which accepts exactly one; it does not look
// at them.
QZ_HANDLER(F_TileWideContent) {
  RValue_SetReal(result, 0.0);
  DebugConsole->Output("Windows Phone functionality not supported on this platform\n");
}

// Registered with kAny, so the range of 1 to 9 arguments is enforced here and not by a fixed count
// in the table.
QZ_HANDLER(F_TileCycleImages) {
  RValue_SetReal(result, 0.0);
  // Only the first argument's kind is tested, and the count test before it ensures that there is
  // one. The file names after it are not examined.
  if (argc >= 1 && argc <= 9 && args[0].Kind() == VALUE_STRING) {
    DebugConsole->Output("Windows Phone functionality not supported on this platform\n");
    return;
  }
  // Both failures end here: a count outside 1 to 9, and a first argument that is not a string. The
  // result is already 0 by then.
  DebugConsole->Output(
      "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
  Error_ShowAction("Illegal argument count", false);
}

// --- social network, ads and devices ---

QZ_HANDLER(F_FacebookStatus) { RValue_SetString(result, "IDLE"); }

// The result is set before the checks, so the script gets 0 whether the arguments pass or raise an
// error.
QZ_HANDLER(F_EnableAds) {
  RValue_SetReal(result, 0.0);
  if (argc != 5) {
    Error_ShowAction("Illegal argument count", false);
    return;
  }
  // Returns at the first argument that is not a real, so one call raises at most one type error
  // however many arguments are wrong.
  for (int i = 0; i < 5; ++i) {
    if (args[i].Kind() != VALUE_REAL) {
      Error_ShowAction("Illegal argument type", false);
      return;
    }
  }
}

// A slot from 0 to 4, else the error and false.
bool AdSlot(int argc, RValue* args, int index) {
  // A missing argument counts as slot 0, which is valid. Ombu_DisableAds depends on this: it is
  // registered with no arguments but shares F_AdsDisable, which asks for index 0.
  const int slot = index < argc ? Arg_GetInt32(args, index) : 0;
  // Slots 0 and 4 pass; -1 and 5 raise the error.
  if (slot < 0 || slot > 4) {
    Error_ShowAction("Illegal advertising slot number", false);
    return false;
  }
  return true;
}

// There is no ad to disable, so the call exists only for the slot error; the answer of AdSlot is
// dropped and the result stays untouched.
QZ_HANDLER(F_AdsDisable) { AdSlot(argc, args, 0); }
// The slot is the third argument here, hence index 2.
QZ_HANDLER(F_AdsMove) { AdSlot(argc, args, 2); }
// Answers both the width and the height. The 0 is written only for a valid slot; after a slot
// error the result stays as the caller handed it over.
QZ_HANDLER(F_AdsDisplaySize) {
  if (AdSlot(argc, args, 0)) RValue_SetReal(result, 0.0);
}

// Written out in full because the handlers differ from row to row. Where an Ombu_ name stands
// beside a lower-case one, both usually share a handler, so a change to that handler affects both
// spellings; their counts may differ, as with ads_disable (1) and Ombu_DisableAds (0).
constexpr FunctionRegistration kServiceFunctions[] = {
    {"facebook_init", F_Zero, 0},
    {"facebook_login", F_Zero, 2},
    {"facebook_status", F_FacebookStatus, 0},
    {"facebook_graph_request", F_Zero, 4},
    {"facebook_dialog", F_Zero, 3},
    {"facebook_launch_offerwall", F_Zero, 1},
    {"facebook_post_message", F_Zero, 7},
    {"facebook_send_invite", F_Zero, 5},
    {"facebook_user_id", F_EmptyString, 0},
    {"facebook_accesstoken", F_EmptyString, 0},
    {"facebook_logout", F_Zero, 0},
    {"facebook_check_permission", F_Zero, 1},
    {"facebook_request_read_permissions", F_Zero, 1},
    {"facebook_request_publish_permissions", F_Zero, 1},
    {"Ombu_EnableAds", F_EnableAds, 5},
    {"ads_enable", F_NoResult, 3},
    {"ads_disable", F_AdsDisable, 1},
    {"Ombu_DisableAds", F_AdsDisable, 0},
    {"ads_move", F_AdsMove, 3},
    {"ads_get_display_width", F_AdsDisplaySize, 1},
    {"ads_get_display_height", F_AdsDisplaySize, 1},
    {"ads_event", F_NoResult, 1},
    {"ads_event_preload", F_NoResult, 1},
    {"ads_interstitial_available", F_Zero, 0},
    {"ads_interstitial_display", F_Zero, 0},
    {"ads_engagement_available", F_Zero, 1},
    {"ads_engagement_active", F_Zero, 1},
    {"ads_engagement_launch", F_NoResult, 1},
    {"ads_setup", F_NoResult, 2},
    {"ads_set_reward_callback", F_NoResult, 1},
    {"playhaven_add_notification_badge", F_Zero, 5},
    {"playhaven_position_notification_badge", F_Zero, 4},
    {"playhaven_hide_notification_badge", F_Zero, 0},
    {"playhaven_update_notification_badge", F_Zero, 0},
    {"pocketchange_display_shop", F_NoResult, 0},
    {"pocketchange_display_reward", F_NoResult, 0},
    {"clickable_add", F_Zero, 6},
    {"clickable_add_ext", F_Zero, 8},
    {"clickable_change", F_Zero, 4},
    {"clickable_change_ext", F_Zero, 5},
    {"clickable_delete", F_Zero, 1},
    {"clickable_exists", F_Zero, 1},
    {"clickable_set_style", F_Zero, 2},
    {"shop_leave_rating", F_NoResult, 4},
    {"Ombu_LeaveRating", F_NoResult, 4},
    {"openfeint_start", F_NoResult, 0},
    {"Ombu_OF_StartDashboard", F_NoResult, 0},
    {"openfeint_send_challenge", F_NoResult, 3},
    {"Ombu_OF_SendChallenge", F_NoResult, 3},
    {"openfeint_send_invite", F_NoResult, 1},
    {"Ombu_OF_SendInvite", F_NoResult, 1},
    {"openfeint_send_social", F_NoResult, 3},
    {"Ombu_OF_SendSocial", F_NoResult, 3},
    {"openfeint_set_url", F_NoResult, 1},
    {"Ombu_OF_SetURL", F_NoResult, 1},
    {"openfeint_accept_challenge", F_EmptyString, 0},
    {"Ombu_OF_AcceptChallenge", F_EmptyString, 0},
    {"openfeint_send_result", F_NoResult, 2},
    {"Ombu_OF_SendChallengeResult", F_NoResult, 2},
    {"device_get_tilt_x", F_Zero, 0},
    {"device_get_tilt_y", F_Zero, 0},
    {"device_get_tilt_z", F_Zero, 0},
    {"Ombu_GetTiltX", F_Zero, 0},
    {"Ombu_GetTiltY", F_Zero, 0},
    {"Ombu_GetTiltZ", F_Zero, 0},
    {"device_is_keypad_open", F_Zero, 0},
    {"Ombu_IsKeypadOpen", F_Zero, 0},
    {"device_ios_get_imagename", F_MinusOne, 0},
    {"Ombu_SelectPicture", F_MinusOne, 0},
    {"device_ios_get_image", F_MinusOne, 0},
    {"Ombu_GetPictureSprite", F_MinusOne, 0},
    {"immersion_play_effect", F_NoResult, 1},
    {"immersion_stop", F_NoResult, 0},
};

// Names that share one handler, as registrations.
template <const auto& kNames, TRoutine kHandler>
constexpr auto SharedHandler() {
  // The names come in as a reference template parameter, so their number is known at compile time
  // and sizes the array. The row {"win8_share_image", 3} with F_Win8 becomes {"win8_share_image",
  // F_Win8, 3}.
  std::array<FunctionRegistration, std::size(kNames)> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = {kNames[i].name, kHandler, kNames[i].count};
  return table;
}

// A named constant rather than a temporary, because Function_AddAll takes the table as a template
// argument.
constexpr auto kConsoleFunctions = SharedHandler<kConsoleNames, F_MinusOne>();
constexpr auto kWin8Functions = SharedHandler<kWin8Names, F_Win8>();

// Guards the number of handlers only. Two handlers in swapped order would still compile and check
// each other's rules.
static_assert(std::size(kTileHandlers) == std::size(kTileRules));
// The three extra places are for names without a row of their own in kTileRules. With 14 rules the
// table has 17 entries: 0 to 13 come from the loop, 14 to 16 are filled by hand below.
constexpr auto kTileFunctions = [] {
  std::array<FunctionRegistration, std::size(kTileRules) + 3> table{};
  for (std::size_t i = 0; i < std::size(kTileRules); ++i) table[i] = {kTileRules[i].name, kTileHandlers[i], 1};
  // The second spelling borrows handler 10, the one for winphone_tile_background_color. Its
  // argument error therefore prints the name with "color", whichever spelling the game used. If
  // the rules are reordered, this index has to follow.
  table[std::size(kTileRules)] = {"winphone_tile_background_colour", kTileHandlers[10], 1};
  table[std::size(kTileRules) + 1] = {"winphone_tile_wide_content", F_TileWideContent, 2};
  // Uses kAny because the number of file names varies; the handler applies the limits itself.
  table[std::size(kTileRules) + 2] = {"winphone_tile_cycle_images", F_TileCycleImages, kAny};
  return table;
}();

constexpr FunctionRegistration kPushFunctions[] = {
    {"push_local_notification", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", F_MinusOne, 1},
    {"push_get_next_local_notification", F_MinusOne, 1},
    {"push_cancel_local_notification", F_MinusOne, 1},
};

}  // namespace

// Adds the console, tile and service names only. The Win8 and push tables have their own entry
// points below, so all three functions must run for the whole set to be known.
void Ombu_RegisterOtherPlatformFunctions() {
  Function_AddAll<kConsoleFunctions>();
  Function_AddAll<kTileFunctions>();
  Function_AddAll<kServiceFunctions>();
}

void InitWin8Functions() { Function_AddAll<kWin8Functions>(); }

// Writes to DebugConsole at once, so the console must exist before this runs.
void InitPushFunctions() {
  DebugConsole->Output("InitPushFunctions...\n");
  Function_AddAll<kPushFunctions>();
}
