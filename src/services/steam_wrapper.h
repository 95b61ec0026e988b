// The Steam wrapper's shared state and the operations behind the steam_*
// script functions. Everything runs on the main thread: the script functions,
// the frame tick and the library's callbacks (inside its RunCallbacks).
#pragma once

#include <cstdint>
#include <string>

#include "platform/steam_api.h"

struct RValue;

// The interface table, filled in version order up to the first the client
// does not give.
struct SteamInterfaces {
  void* slots[kSteamInterfaceCount] = {};
  ISteamUser* User() const { return static_cast<ISteamUser*>(slots[kSlotUser]); }
  ISteamFriends* Friends() const { return static_cast<ISteamFriends*>(slots[kSlotFriends]); }
  ISteamUtils* Utils() const { return static_cast<ISteamUtils*>(slots[kSlotUtils]); }
  ISteamUserStats* UserStats() const { return static_cast<ISteamUserStats*>(slots[kSlotUserStats]); }
  ISteamApps* Apps() const { return static_cast<ISteamApps*>(slots[kSlotApps]); }
  ISteamRemoteStorage* RemoteStorage() const { return static_cast<ISteamRemoteStorage*>(slots[kSlotRemoteStorage]); }
  ISteamScreenshots* Screenshots() const { return static_cast<ISteamScreenshots*>(slots[kSlotScreenshots]); }
  ISteamUGC* UGC() const { return static_cast<ISteamUGC*>(slots[kSlotUGC]); }
};

// The table of the running start; an empty one before and after.
const SteamInterfaces& Steam_Interfaces();
bool Steam_IsInitialised();
void Steam_Init();
bool LoadSteamLib();
bool Steam_GetInterfaces(SteamInterfaces* table);
void Steam_WarningHook(int severity, const char* text);

// The app id the running client reports (0 without a utilities interface).
uint32_t Steam_RunningAppId();
bool Steam_LoggedOn();

// A text the library handed back, read no further than its block and cut
// there.
std::string Steam_BoundedText(const char* text, size_t block);

// Parts started by the start and stopped by the shutdown.
void Steam_UserStats_Init();
void Steam_UserStats_Shutdown();
void Steam_StoreStatsIfDirty();
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_UGC_Init();
void Steam_UGC_Shutdown();

// Statistics and achievements: 0 until the stats have arrived.
int32_t Steam_SetAchievement(const char* name);
int32_t Steam_GetAchievement(const char* name);
int32_t Steam_ClearAchievement(const char* name);
int32_t Steam_SetStatInt(const char* name, int32_t value);
int32_t Steam_SetStatFloat(const char* name, float value);
int32_t Steam_SetStatAvgRate(const char* name, float count, double length);
int32_t Steam_GetStatInt(const char* name);
double Steam_GetStatFloat(const char* name);
int32_t Steam_ResetAllStats(bool achievementsToo);
int32_t Steam_StatsReady();

// Leaderboards.
int32_t Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType);
int32_t Steam_UploadScore(const char* name, int32_t score, int32_t bufferId);
// type: 0 global, 1 around the user, 2 friends.
int32_t Steam_DownloadScoresOfType(const char* name, int32_t type, int32_t start, int32_t end);
void Leaderboard_FreeAll();

// Workshop items.
void Workshop_AllowFolder(const char* path, uint32_t state);
int32_t Workshop_CreateItem(AppId_t app, int32_t fileType);
UGCUpdateHandle_t Workshop_StartItemUpdate(AppId_t app, PublishedFileId_t id);
int32_t Workshop_SetItemTitle(UGCUpdateHandle_t handle, const char* title);
int32_t Workshop_SetItemDescription(UGCUpdateHandle_t handle, const char* description);
int32_t Workshop_SetItemVisibility(UGCUpdateHandle_t handle, int32_t visibility);
int32_t Workshop_SetItemTags(UGCUpdateHandle_t handle, const RValue* array);
int32_t Workshop_SetItemContent(UGCUpdateHandle_t handle, const char* folder);
int32_t Workshop_SetItemPreview(UGCUpdateHandle_t handle, const char* file);
int32_t Workshop_SubmitItemUpdate(UGCUpdateHandle_t handle, const char* note);
int32_t Workshop_GetItemUpdateProgress(UGCUpdateHandle_t handle, int32_t mapId);
int32_t Workshop_SubscribeItem(PublishedFileId_t id);
int32_t Workshop_UnsubscribeItem(PublishedFileId_t id);
uint32_t Workshop_GetNumSubscribedItems();
int32_t Workshop_GetSubscribedItems(int32_t listId);
int32_t Workshop_GetItemInstallInfo(PublishedFileId_t id, int32_t mapId);
int32_t Workshop_GetItemUpdateInfo(PublishedFileId_t id, int32_t mapId);
int32_t Workshop_Download(UGCHandle_t file, const char* name);

// Workshop queries; -1 stands for no handle.
int64_t Workshop_CreateQueryUser(uint32_t accountId, int32_t listType, int32_t matchType, int32_t sortOrder,
                                 AppId_t creatorApp, AppId_t consumerApp, int32_t page);
int64_t Workshop_CreateQueryAll(int32_t queryType, int32_t matchType, AppId_t creatorApp, AppId_t consumerApp,
                                int32_t page);
int32_t Workshop_SendQuery(UGCQueryHandle_t handle);
int32_t Workshop_RequestItemDetails(PublishedFileId_t id, uint32_t maxAge);

// Cloud files, sharing and publishing.
int32_t Cloud_FileWrite(const char* name, const void* data, int32_t size);
int32_t Cloud_FileWriteFile(const char* cloudName, const char* localName);
// False when the file gives no text.
bool Cloud_FileRead(const char* name, std::string* text);
int32_t Cloud_FileShare(const char* name);
int32_t Publish_Start(const char* file, const char* preview, const char* title, const char* description);

// Overlay, friends, screenshots, user and apps.
int32_t Overlay_Activate(int32_t type);
int32_t Overlay_IsEnabled();
int32_t Overlay_IsActivated();
int32_t Overlay_ActivateToWebPage(const char* url);
int32_t Overlay_ActivateToUser(const char* dialog, SteamId_t user);
int32_t Overlay_ActivateToStore(AppId_t app);
std::string Friends_GetPersonaName();
int32_t Friends_RequestUserPersonaName(SteamId_t user);
int32_t Screenshots_IsRequested();
double Screenshots_Send(const char* file, int32_t width, int32_t height);
