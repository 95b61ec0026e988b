// The achievement_* and cloud_* script functions: argument checks, then the
// request to the platform's service. This platform has none, so posts are not
// forwarded and no cloud result ever arrives.
#include <string>

#include "core/args.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/console.h"
#include "io/async_request.h"
#include "io/load_save.h"
#include "services/achievement_cache.h"
#include "services/ombu_registration.h"
#include "world/error_report.h"

namespace {

// Returns to its caller, so each handler has to leave by itself after reporting.
void ScriptError(const char* message) { Error_ShowAction(message, false); }

// Sets the result to real 0 before the check, so a refused call still leaves a defined value.
// False means that the error has already been reported.
bool NoArguments(RValue* result, int argc) {
  RValue_SetReal(result, 0.0);
  if (argc != 0) {
    ScriptError("Illegal argument count");
    return false;
  }
  return true;
}

// The outcome of the check is not needed here: with no service to log in to, the result is 0
// either way.
QZ_HANDLER(F_AchievementLogin) { NoArguments(result, argc); }
QZ_HANDLER(F_AchievementLogout) { NoArguments(result, argc); }

QZ_HANDLER(F_AchievementAvailable) {
  // The answer is the flag last given to AchievementCache_SetEnabled; a call with arguments
  // reports the error and keeps the 0.
  if (NoArguments(result, argc)) RValue_SetReal(result, AchievementCache_Available() ? 1.0 : 0.0);
}

// Does not check its arguments. It also answers Ombu_OF_IsOnline, so both names report 0, whatever
// AchievementCache_Available says.
QZ_HANDLER(F_AchievementLoginStatus) { RValue_SetReal(result, 0.0); }

// achievement_post, _increment and _post_score: (name text, real). Only an
// available service would be told.
QZ_HANDLER(F_AchievementPost) {
  // Set first, so the refusals below and an accepted call all give 0; a script cannot tell them
  // apart by the result.
  RValue_SetReal(result, 0.0);
  if (argc != 2) {
    ScriptError("Illegal argument count");
    return;
  }
  // Strict on kinds: the value must be a VALUE_REAL, so a number held as a 32-bit or 64-bit
  // integer is refused too. An accepted post ends here and is not added to the achievement cache.
  if (args[0].Kind() != VALUE_STRING || args[1].Kind() != VALUE_REAL) {
    ScriptError("Illegal argument type");
    return;
  }
}

// Leaves a trace on the console and reads none of its arguments.
QZ_HANDLER(F_AchievementEvent) {
  RValue_SetReal(result, 0.0);
  OutputConsole->Output("Calling F_Ombu_AchievementEvent\n");
}

// The requests that only an achievement service would act on: real 0.
QZ_HANDLER(F_AchievementNothing) { RValue_SetReal(result, 0.0); }
// achievement_map_achievement and _map_leaderboard: no result.
QZ_HANDLER(F_AchievementMap) {}

// Reads the shared counter of asynchronous requests as it stands and does not change it.
int32_t NextRequestId() { return Async_RequestCounter; }

// The common start of the two cloud save handlers. On false the error has been reported and the
// result is already 0, so the caller only returns.
bool CloudArguments(RValue* result, int argc, RValue* args) {
  RValue_SetReal(result, 0.0);
  if (argc != 2) {
    ScriptError("Illegal argument count");
    return false;
  }
  if (args[0].Kind() != VALUE_STRING && args[1].Kind() != VALUE_STRING) {
    ScriptError("Illegal argument type");
    return false;
  }
  return true;
}

QZ_HANDLER(F_CloudFileSave) {
  if (!CloudArguments(result, argc, args)) return;
  const char* name = RValue_GetString(&args[0]);
  // A missing text becomes the empty name, so the file lookups below get a valid pointer.
  if (!name) name = "";
  std::string path;
  // The save area is asked first, so a file written there hides a bundled one of the same name.
  if (LoadSave_SaveFileExists(name)) {
    path = LoadSave_GetSavePath(name);
  } else if (LoadSave_BundleFileExists(name)) {
    path = LoadSave_GetBundlePath(name);
  } else {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  size_t size = 0;
  // The file is read although nothing is sent: this is what separates an unreadable file, which
  // leaves the result at 0, from a readable one, which gives a request number.
  void* data = LoadSave_ReadFile(path, &size);
  if (!data) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  // No cloud service here: the data is not sent and no result will arrive.
  MemoryManager_Free(data);
  RValue_SetReal(result, NextRequestId());
}

QZ_HANDLER(F_CloudStringSave) {
  if (!CloudArguments(result, argc, args)) return;
  // Neither text is read; a call that passes the check gets its number at once.
  RValue_SetReal(result, NextRequestId());
}

QZ_HANDLER(F_CloudSynchronise) { RValue_SetReal(result, NextRequestId()); }

// Several names share one handler, so a change to F_AchievementPost, for example, reaches posts,
// increments and scores under both the achievement_ and the Ombu_ names.
constexpr FunctionRegistration kAchievementFunctions[] = {
    {"achievement_login", F_AchievementLogin, 0},
    {"Ombu_LoginAchievements", F_AchievementLogin, 0},
    {"achievement_logout", F_AchievementLogout, 0},
    {"Ombu_LogoutAchievements", F_AchievementLogout, 0},
    {"achievement_available", F_AchievementAvailable, 0},
    {"Ombu_AchievementsAvailable", F_AchievementAvailable, 0},
    {"achievement_login_status", F_AchievementLoginStatus, 0},
    {"achievement_post", F_AchievementPost, 2},
    {"Ombu_PostAchievement", F_AchievementPost, 2},
    {"achievement_increment", F_AchievementPost, 2},
    {"achievement_post_score", F_AchievementPost, 2},
    {"Ombu_PostScore", F_AchievementPost, 2},
    {"achievement_event", F_AchievementEvent, 1},
    {"achievement_show", F_AchievementNothing, 2},
    {"achievement_show_achievements", F_AchievementNothing, 0},
    {"achievement_show_leaderboards", F_AchievementNothing, 0},
    {"achievement_load_friends", F_AchievementNothing, 0},
    {"achievement_load_progress", F_AchievementNothing, 0},
    {"achievement_get_challenges", F_AchievementNothing, 0},
    {"achievement_reset", F_AchievementNothing, 0},
    {"achievement_get_pic", F_AchievementNothing, 1},
    {"achievement_get_info", F_AchievementNothing, 1},
    {"achievement_load_leaderboard", F_AchievementNothing, 4},
    {"achievement_send_challenge", F_AchievementNothing, 5},
    {"achievement_show_challenge_notifications", F_AchievementNothing, 3},
    {"achievement_map_achievement", F_AchievementMap, 2},
    {"achievement_map_leaderboard", F_AchievementMap, 3},
    {"Ombu_OF_AddAchievement", F_AchievementMap, 2},
    {"Ombu_OF_AddLeaderboard", F_AchievementMap, 3},
    {"Ombu_OF_IsOnline", F_AchievementLoginStatus, 0},
    {"cloud_file_save", F_CloudFileSave, 2},
    {"cloud_string_save", F_CloudStringSave, 2},
    {"cloud_synchronise", F_CloudSynchronise, 0},
};

}  // namespace

void Ombu_RegisterAchievementFunctions() { Function_AddAll<kAchievementFunctions>(); }
