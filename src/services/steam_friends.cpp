// The Steam overlay, persona names, screenshots, and the user's and app's
// queries.
#include <string>

#include "core/console.h"
#include "ds/ds_api.h"
#include "io/async_request.h"
#include "io/load_save.h"
#include "services/steam_wrapper.h"

namespace {

// Implements the overlay, persona name and screenshot calls behind the script functions. Two small
// callback objects, made at the start and deleted at shutdown, receive Steam's notices during
// RunCallbacks and keep them as flags; the query functions read those flags later. The other calls
// go straight to the interfaces that Steam_Interfaces returns. Some of them test the interface and
// some expect the caller to have done so.
constexpr int kNameBlock = 128;
constexpr const char* kOverlayDialogs[] = {"Friends",  "Community",         "Players",
                                           "Settings", "OfficialGameGroup", "Achievements"};

// The CCallback member ties OnOverlayActivated to this object's address, so the object has to stay
// where it is while Steam runs; it is therefore held by pointer.
class CSteamFriendsCallbacks {
 public:
  CSteamFriendsCallbacks() : overlay_(this, &CSteamFriendsCallbacks::OnOverlayActivated) {}
  void OnOverlayActivated(GameOverlayActivated_t* p) {
    overlayActive = p->active != 0;
    DebugConsole->Output(overlayActive ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
  }
  bool overlayActive = false;

 private:
  CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> overlay_;
};

// Holds a single flag, so several requests that arrive before the script asks count as one.
class ScreenshotCallbacks {
 public:
  ScreenshotCallbacks() : requested_(this, &ScreenshotCallbacks::OnScreenshotRequested) {}
  void OnScreenshotRequested(ScreenshotRequested_t*) { screenshotRequested = true; }
  bool screenshotRequested = false;

 private:
  CCallback<ScreenshotCallbacks, ScreenshotRequested_t> requested_;
};

CSteamFriendsCallbacks* g_friends = nullptr;
ScreenshotCallbacks* g_screenshots = nullptr;

ISteamFriends* Friends() { return Steam_Interfaces().Friends(); }

void Friends_PostPersonaName(int32_t id, SteamId_t user, const std::string& name) {
  const int32_t map = DsApi_MapCreate();
  DsApi_MapAddDouble(map, "id", id);
  DsApi_MapAddString(map, "event_type", "user_persona_name");
  DsApi_MapAddString(map, "persona_name", name.c_str());
  DsApi_MapAddInt64(map, "steamid", static_cast<int64_t>(user));
  Async_PostEvent(map, 69);
}

}  // namespace

void Steam_Friends_Init() { g_friends = new CSteamFriendsCallbacks(); }

void Steam_Friends_Shutdown() {
  delete g_friends;
  g_friends = nullptr;
}

// Hooking tells Steam that the game takes the picture itself, so the screenshot key leads to a
// request and not to a capture by the overlay. The callback object is made first, ready for such a
// request.
void Steam_Screenshots_Init() {
  g_screenshots = new ScreenshotCallbacks();
  if (ISteamScreenshots* s = Steam_Interfaces().Screenshots()) s->HookScreenshots(true);
}

void Steam_Screenshots_Shutdown() {
  delete g_screenshots;
  g_screenshots = nullptr;
}

// The type is an index into kOverlayDialogs: 4 opens "OfficialGameGroup", while -1 and 6 answer 0.
int32_t Overlay_Activate(int32_t type) {
  if (type < 0 || type > 5 || !Friends()) return 0;
  Friends()->ActivateGameOverlay(kOverlayDialogs[type]);
  return 1;
}

int32_t Overlay_IsEnabled() {
  ISteamUtils* utils = Steam_Interfaces().Utils();
  return utils && utils->IsOverlayEnabled() ? 1 : 0;
}

int32_t Overlay_IsActivated() { return g_friends && g_friends->overlayActive ? 1 : 0; }

// Needs the friends interface to be present: the script handler checks it first. The same holds
// for the next two functions.
int32_t Overlay_ActivateToWebPage(const char* url) {
  Friends()->ActivateGameOverlayToWebPage(url);
  return 1;
}

int32_t Overlay_ActivateToUser(const char* dialog, SteamId_t user) {
  Friends()->ActivateGameOverlayToUser(dialog, user);
  return 1;
}

int32_t Overlay_ActivateToStore(AppId_t app) {
  Friends()->ActivateGameOverlayToStore(app, 0);
  return 1;
}

std::string Friends_GetPersonaName() {
  if (!Friends()) return "Unknown";
  return Steam_BoundedText(Friends()->GetPersonaName(), kNameBlock);
}

// RequestUserInformation answers false when Steam already has the user's details, so no notice of
// them will follow. The event is then posted here with the same id that the script gets back.
int32_t Friends_RequestUserPersonaName(SteamId_t user) {
  const bool asked = Friends()->RequestUserInformation(user, true);
  const int32_t id = Async_RequestCounter++;
  if (!asked) Friends_PostPersonaName(id, user, Steam_BoundedText(Friends()->GetFriendPersonaName(user), kNameBlock));
  return id;
}

// Reading clears the flag, so each request is reported once.
int32_t Screenshots_IsRequested() {
  if (!g_screenshots || !g_screenshots->screenshotRequested) return 0;
  g_screenshots->screenshotRequested = false;
  return 1;
}

// A file in the save area wins over one of the same name in the bundle. If neither exists the
// answer is -1.
double Screenshots_Send(const char* file, int32_t width, int32_t height) {
  std::string path;
  if (LoadSave_SaveFileExists(file)) {
    path = LoadSave_GetSavePath(file);
  } else if (LoadSave_BundleFileExists(file)) {
    path = LoadSave_GetBundlePath(file);
  }
  if (path.empty()) {
    DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", file);
    return -1;
  }
  return Steam_Interfaces().Screenshots()->AddScreenshotToLibrary(path.c_str(), nullptr, width, height);
}
