// Starting the Steam library, its frame tick and its shutdown.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "io/file_system.h"
#include "services/platform_services.h"
#include "services/steam_wrapper.h"
#include "io/game_data.h"
#include "io/program_paths.h"

namespace {

// Loads the Steam library at run time, starts it, and holds what the rest of the Steam code needs
// to reach it. Steam_Init runs LoadSteamLib, which opens the library beside the executable, checks
// its layer and resolves its entries, and then SteamInitProper, which starts the API, fills the
// interface table and sets up the subsystems. All of this is recorded in g_steam. Steam_Tick and
// Steam_Shutdown do nothing unless the start succeeded, and a failed start is not tried again.
struct SteamState {
  bool initialised = false;
  bool startFailed = false;
  bool inUse = false;
  // Points at string literals only, so it is never freed. It stays null until a step of the start
  // fails.
  const char* errorText = nullptr;
  void* library = nullptr;
  // Owned here: created by SteamInitProper, deleted by FreeLibrary. While it is null,
  // Steam_Interfaces answers with kNoInterfaces.
  SteamInterfaces* interfaces = nullptr;
};
SteamState g_steam;
const SteamInterfaces kNoInterfaces;

// The library's file, beside the executable.
constexpr const char* kSteamLibraryFile = "libsteam_api.so";

std::string ExecutableFolder() { return File_GetDirectory(Program_GetExecutablePath()); }

// The Steam API takes the app id from steam_appid.txt when the game was not launched by the Steam
// client, so the file must be written before InitSafe. A file that cannot be opened is logged and
// the start goes on.
void WriteAppIdFile(int32_t appId) {
  const std::string path = ExecutableFolder() + "/steam_appid.txt";
  DebugConsole->Output("steamfile:%s\n", path.c_str());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    DebugConsole->Output("Failed to open %s\n", path.c_str());
    return;
  }
  // The longest 32-bit value, -2147483648, takes 11 characters and a terminator. The returned
  // length leaves the terminator out, so app id 480 writes exactly three bytes.
  char digits[16];
  const int length = std::snprintf(digits, sizeof(digits), "%d", appId);
  std::fwrite(digits, 1, static_cast<size_t>(length), f);
  std::fclose(f);
}

// The order matters: the interface table has to be filled before the subsystems start, since
// Steam_Screenshots_Init already asks it for an interface. The initialised flag is set last, once
// all of them are up.
bool SteamInitProper() {
  DebugConsole->Output("Steam - SteamAPI_InitSafe\n");
  if (!g_steamApi.InitSafe()) {
    DebugConsole->Output("SteamAPI_InitSafe() failed\n");
    g_steam.errorText = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
    return false;
  }
  g_steam.interfaces = new SteamInterfaces();
  Steam_GetInterfaces(g_steam.interfaces);
  DebugConsole->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
  if (ISteamClient* client = g_steamApi.Client()) client->SetWarningMessageHook(Steam_WarningHook);
  DebugConsole->Output("Steam - Steam_UserStats_Init()\n");
  Steam_UserStats_Init();
  DebugConsole->Output("Steam - Steam_RemoteStorage_Init()\n");
  Steam_RemoteStorage_Init();
  DebugConsole->Output("Steam - Steam_Screenshots_Init()\n");
  Steam_Screenshots_Init();
  DebugConsole->Output("Steam - Steam_Friends_Init()\n");
  Steam_Friends_Init();
  DebugConsole->Output("Steam - Steam_UGC_Init()\n");
  Steam_UGC_Init();
  g_steam.initialised = true;
  DebugConsole->Output("g_bSteamInitialised being set to true");
  return true;
}

// Works after a failure at any stage, as each part may still be null. The interface table goes
// first because its pointers lead into the library.
void FreeLibrary() {
  delete g_steam.interfaces;
  g_steam.interfaces = nullptr;
  if (g_steam.library) SteamApi_Close(g_steam.library);
  g_steam.library = nullptr;
}

}  // namespace

const SteamInterfaces& Steam_Interfaces() { return g_steam.interfaces ? *g_steam.interfaces : kNoInterfaces; }

bool Steam_IsInitialised() { return g_steam.initialised; }

uint32_t Steam_RunningAppId() {
  ISteamUtils* utils = Steam_Interfaces().Utils();
  return utils ? utils->GetAppID() : 0;
}

bool Steam_LoggedOn() {
  ISteamUser* user = Steam_Interfaces().User();
  return user && user->BLoggedOn();
}

// Gives what a char buffer of block bytes would hold: at most block - 1 characters, so 127 for a
// block of 128. The test for 0 also keeps block - 1 from wrapping round to a huge length.
std::string Steam_BoundedText(const char* text, size_t block) {
  if (!text || block == 0) return std::string();
  return std::string(text, strnlen(text, block - 1));
}

void Steam_WarningHook(int, const char* text) {
  if (text) DebugConsole->Output("%s", text);
}

// When entries are missing, the library is left open on return; Steam_Init closes it through
// FreeLibrary.
bool LoadSteamLib() {
  int error = 0;
  g_steam.library = SteamApi_Open(ExecutableFolder() + "/" + kSteamLibraryFile, &error);
  if (!g_steam.library) {
    DebugConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", error);
    g_steam.errorText = "Error loading steam_api.dll";
    return false;
  }
  // A library of another layer is answered as a missing one: nothing of it
  // is ever called.
  uint32_t layer = 0;
  const bool hasLayer = SteamApi_LayerVersion(g_steam.library, &layer);
  if (!hasLayer || layer != kSteamLayerVersion) {
    if (!hasLayer) {
      DebugConsole->Output("ERROR: steam_api.dll is not built for this run-time's Steam layer: it exports no %s\n",
                           kSteamLayerSymbol);
    } else {
      DebugConsole->Output("ERROR: steam_api.dll is built for Steam layer %u, this run-time speaks layer %u\n",
                           layer, kSteamLayerVersion);
    }
    SteamApi_Close(g_steam.library);
    g_steam.library = nullptr;
    g_steam.errorText = "Error loading steam_api.dll";
    return false;
  }
  // Carries on after a missing entry, so that the log names all of them and not just the first.
  bool all = true;
  for (int i = 0; i < kSteamEntryCount; ++i) {
    if (!SteamApi_Resolve(g_steam.library, i, &error)) {
      DebugConsole->Output("ERROR: Failed to find function %s error %d\n", kSteamEntryNames[i], error);
      all = false;
    }
  }
  if (!all) {
    g_steam.errorText = "Failed to find steam api functions";
    return false;
  }
  return true;
}

bool Steam_GetInterfaces(SteamInterfaces* table) {
  ISteamClient* client = g_steamApi.Client ? g_steamApi.Client() : nullptr;
  if (!client) return false;
  const HSteamUser user = g_steamApi.GetHSteamUser();
  const HSteamPipe pipe = g_steamApi.GetHSteamPipe();
  // The utils interface is asked for with the pipe alone, as it does not belong to a user. The
  // first null ends the loop, and later slots keep what the table held before.
  for (int i = 0; i < kSteamInterfaceCount; ++i) {
    table->slots[i] = i == kSlotUtils ? client->GetISteamUtils(pipe, kSteamInterfaceVersions[i])
                                      : client->GetISteamGenericInterface(user, pipe, kSteamInterfaceVersions[i]);
    if (!table->slots[i]) return false;
  }
  return true;
}

void Steam_Init() {
  if (g_steam.initialised || g_steam.startFailed) {
    DebugConsole->Output("Steam already initialised\n");
    return;
  }
  // An app id of 480 marks Steam as in use and writes the file. With -480 Steam is also started,
  // but no file is written and the log shows 480. With 0 nothing is started. The widening to 64
  // bits allows the lowest 32-bit value to be negated.
  const auto appId = static_cast<int32_t>(g_gameHeader.steamAppId);
  if (appId != 0) g_steam.inUse = true;
  if (appId < 0) {
    DebugConsole->Output("Steam being initialised with appId %" PRId64 "\n", -static_cast<int64_t>(appId));
  } else if (appId > 0) {
    WriteAppIdFile(appId);
  }
  if (!g_steam.inUse) return;
  DebugConsole->Output("Steam_Init\n");
  if (!LoadSteamLib()) {
    DebugConsole->Output("Failed LoadSteamLib() call: %s\n", g_steam.errorText);
  } else {
    const bool ok = SteamInitProper();
    DebugConsole->Output("Steam_Init\n");
    if (ok) {
      DebugConsole->Output("LoadSteamLib and _steamInit both ok\n");
      return;
    }
  }
  g_steam.startFailed = true;
  if (g_steam.errorText) {
    DebugConsole->Output("SteamInit failed: %s\n", g_steam.errorText);
  } else {
    DebugConsole->Output("SteamInit failed with no msg\n");
  }
  FreeLibrary();
}

void Steam_Tick() {
  if (!g_steam.initialised) return;
  g_steamApi.RunCallbacks();
  Steam_StoreStatsIfDirty();
}

// The subsystems are shut down while the API is still running, and the library is closed only
// after the API itself has stopped.
void Steam_Shutdown() {
  if (!g_steam.initialised) return;
  DebugConsole->Output("Steam_Shutdown\n");
  Steam_UserStats_Shutdown();
  Steam_RemoteStorage_Shutdown();
  Steam_Screenshots_Shutdown();
  Steam_Friends_Shutdown();
  Steam_UGC_Shutdown();
  g_steamApi.Shutdown();
  g_steam.initialised = false;
  FreeLibrary();
}
