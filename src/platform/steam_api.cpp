/*
 * Binds a Steam client library at run time. The caller opens the file, reads its layer number and
 * compares it itself, then resolves the entry points one index at a time into the shared
 * g_steamApi table. The callback templates in the header call through that table, and closing
 * empties it. No lock guards the table.
 */
#include "platform/steam_api.h"

#include "platform/shared_library.h"

SteamApiEntries g_steamApi;

// SteamInterfaceSlot names positions in this table: kSlotUGC is 13 and picks
// STEAMUGC_INTERFACE_VERSION007. Inserting or removing a text shifts every slot after it.
const char* const kSteamInterfaceVersions[kSteamInterfaceCount] = {
    "SteamUser018",
    "SteamFriends015",
    "SteamUtils007",
    "SteamMatchMaking009",
    "SteamMatchMakingServers002",
    "STEAMUSERSTATS_INTERFACE_VERSION011",
    "STEAMAPPS_INTERFACE_VERSION007",
    "SteamNetworking005",
    "STEAMREMOTESTORAGE_INTERFACE_VERSION013",
    "STEAMSCREENSHOTS_INTERFACE_VERSION002",
    "STEAMHTTP_INTERFACE_VERSION002",
    "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001",
    "SteamController003",
    "STEAMUGC_INTERFACE_VERSION007",
    "STEAMAPPLIST_INTERFACE_VERSION001",
    "STEAMMUSIC_INTERFACE_VERSION001",
    "STEAMMUSICREMOTE_INTERFACE_VERSION001",
    "STEAMHTMLSURFACE_INTERFACE_VERSION_003",
    "STEAMINVENTORY_INTERFACE_V001",
    "STEAMVIDEO_INTERFACE_V001",
};

// Same order as the cases in SteamApi_Resolve: index 3 looks up SteamAPI_RunCallbacks and fills
// RunCallbacks. Changing one order alone would store a function under another signature.
const char* const kSteamEntryNames[kSteamEntryCount] = {
    "SteamAPI_Init",           "SteamAPI_InitSafe",          "SteamClient",
    "SteamAPI_RunCallbacks",   "SteamAPI_Shutdown",          "SteamAPI_GetHSteamUser",
    "SteamAPI_GetHSteamPipe",  "SteamAPI_RegisterCallback",  "SteamAPI_UnregisterCallback",
    "SteamAPI_RegisterCallResult", "SteamAPI_UnregisterCallResult",
};

namespace {

template <class F>
void Store(F& slot, void* address) {
  // The slot's own type supplies the signature; nothing checks it against the export.
  slot = reinterpret_cast<F>(address);
}

// The error number a missing export reports (the same as a missing procedure
// on the library's home system).
constexpr int kMissingProcedure = 127;

}  // namespace

void* SteamApi_Open(const std::string& path, int* errorCode) {
  std::string text;
  return Platform_LoadLibrary(path, errorCode, &text);
}

bool SteamApi_LayerVersion(void* library, uint32_t* version) {
  const void* address = Platform_FindSymbol(library, kSteamLayerSymbol);
  // The caller's version stays untouched here.
  if (!address) return false;
  *version = *static_cast<const uint32_t*>(address);
  return true;
}

bool SteamApi_Resolve(void* library, int index, int* errorCode) {
  *errorCode = 0;
  // The name is read before the switch sees the index, so index must be 0 to 10.
  void* address = Platform_FindSymbol(library, kSteamEntryNames[index]);
  if (!address) {
    *errorCode = kMissingProcedure;
    return false;
  }
  switch (index) {
    case 0: Store(g_steamApi.Init, address); break;
    case 1: Store(g_steamApi.InitSafe, address); break;
    case 2: Store(g_steamApi.Client, address); break;
    case 3: Store(g_steamApi.RunCallbacks, address); break;
    case 4: Store(g_steamApi.Shutdown, address); break;
    case 5: Store(g_steamApi.GetHSteamUser, address); break;
    case 6: Store(g_steamApi.GetHSteamPipe, address); break;
    case 7: Store(g_steamApi.RegisterCallback, address); break;
    case 8: Store(g_steamApi.UnregisterCallback, address); break;
    case 9: Store(g_steamApi.RegisterCallResult, address); break;
    case 10: Store(g_steamApi.UnregisterCallResult, address); break;
    default: return false;
  }
  return true;
}

void SteamApi_Close(void* library) {
  // Emptied before unloading, so the null checks in CCallback and CCallResult skip calls into code
  // that is gone.
  g_steamApi = SteamApiEntries{};
  Platform_FreeLibrary(library);
}
