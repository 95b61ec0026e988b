// The steam_* script functions. Each answers its fixed default while Steam is
// not running or the library did not give the interface it needs, so a game
// runs the same without Steam.
#include <cstring>
#include <string>

#include "core/args.h"
#include "core/function_table.h"
#include "core/value.h"
#include "services/platform_services.h"
#include "services/steam_wrapper.h"

namespace {

// Connects the steam_* script names to the Steam code. A typical handler writes its default
// result, returns if Steam or the interface it needs is absent, reads its arguments through
// HandlerArgs and then overwrites the result with the outcome. The BEGIN macros hold that opening
// for the statistics, workshop, query and cloud groups; handlers with another default or another
// condition spell it out. The handlers keep no state of their own. InitSteamFunctions starts Steam
// first and then registers the whole table.
const SteamInterfaces& Api() { return Steam_Interfaces(); }

// Steam is running and the interface is there.
template <class Interface>
bool Have(Interface* i) {
  // The argument is fetched before this runs, which works without Steam because Steam_Interfaces
  // then returns the empty table. After a shutdown both tests fail again.
  return Steam_IsInitialised() && i != nullptr;
}

// Turns a null string into an empty one, so callers such as strlen in F_SteamFileWrite need no
// null test.
const char* Text(const RValue* a, int index) {
  const char* text = Arg_GetString(a, index);
  return text ? text : "";
}

void SteamSetReal(RValue* result, double value) { RValue_SetReal(result, value); }

// ---- start ----

QZ_HANDLER(F_SteamInitialised) { SteamSetReal(result, Steam_IsInitialised() ? 1 : 0); }

// ---- statistics and achievements ----

#define STATS_BEGIN(count)                  \
  SteamSetReal(result, -1);                      \
  if (!Have(Api().UserStats())) return;     \
  HandlerArgs<count> a(argc, args)

// STATS_BEGIN must open the body: it writes -1, may return from the handler, and declares the
// arguments as "a" for the lines after it. Its number is the count of arguments to read and
// matches the count in kSteamFunctions.
QZ_HANDLER(F_SteamSetAchievement) {
  STATS_BEGIN(1);
  SteamSetReal(result, Steam_SetAchievement(Text(a, 0)));
}
QZ_HANDLER(F_SteamGetAchievement) {
  STATS_BEGIN(1);
  SteamSetReal(result, Steam_GetAchievement(Text(a, 0)));
}
QZ_HANDLER(F_SteamClearAchievement) {
  STATS_BEGIN(1);
  SteamSetReal(result, Steam_ClearAchievement(Text(a, 0)));
}
QZ_HANDLER(F_SteamSetStatInt) {
  STATS_BEGIN(2);
  SteamSetReal(result, Steam_SetStatInt(Text(a, 0), Arg_GetInt32(a, 1)));
}
QZ_HANDLER(F_SteamSetStatFloat) {
  STATS_BEGIN(2);
  SteamSetReal(result, Steam_SetStatFloat(Text(a, 0), static_cast<float>(Arg_GetReal(a, 1))));
}
// Only the middle value is narrowed to float; the last one is passed on as a double.
QZ_HANDLER(F_SteamSetStatAvgRate) {
  STATS_BEGIN(3);
  SteamSetReal(result,
          Steam_SetStatAvgRate(Text(a, 0), static_cast<float>(Arg_GetReal(a, 1)), Arg_GetReal(a, 2)));
}
QZ_HANDLER(F_SteamGetStatInt) {
  STATS_BEGIN(1);
  SteamSetReal(result, Steam_GetStatInt(Text(a, 0)));
}
// Also registered as steam_get_stat_avg_rate, so a change here affects both names.
QZ_HANDLER(F_SteamGetStatFloat) {
  STATS_BEGIN(1);
  SteamSetReal(result, Steam_GetStatFloat(Text(a, 0)));
}
QZ_HANDLER(F_SteamStatsReady) {
  STATS_BEGIN(0);
  SteamSetReal(result, Steam_StatsReady());
}
// These two leave their result as the caller handed it over.
QZ_HANDLER(F_SteamResetAllStats) {
  // The false keeps the achievements; the handler below passes true to reset them along with the
  // statistics.
  if (Have(Api().UserStats())) Steam_ResetAllStats(false);
}
QZ_HANDLER(F_SteamResetAllStatsAchievements) {
  if (Have(Api().UserStats())) Steam_ResetAllStats(true);
}

// ---- leaderboards ----

QZ_HANDLER(F_SteamCreateLeaderboard) {
  // Leaderboards belong to Steam's user statistics interface, which is why this group opens with
  // STATS_BEGIN too.
  STATS_BEGIN(3);
  SteamSetReal(result, Steam_CreateLeaderboard(Text(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)));
}
QZ_HANDLER(F_SteamUploadScore) {
  STATS_BEGIN(2);
  // The -1 stands where F_SteamUploadScoreBuffer passes the script's third argument, so both names
  // share Steam_UploadScore.
  SteamSetReal(result, Steam_UploadScore(Text(a, 0), Arg_GetInt32(a, 1), -1));
}
QZ_HANDLER(F_SteamUploadScoreBuffer) {
  STATS_BEGIN(3);
  SteamSetReal(result, Steam_UploadScore(Text(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)));
}
QZ_HANDLER(F_SteamDownloadScores) {
  STATS_BEGIN(3);
  // The second parameter picks the kind of download: 0 for this name, 1 around the user, 2 for
  // friends. The two numbers after it are the script's range.
  SteamSetReal(result, Steam_DownloadScoresOfType(Text(a, 0), 0, Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)));
}
QZ_HANDLER(F_SteamDownloadScoresAroundUser) {
  STATS_BEGIN(3);
  SteamSetReal(result, Steam_DownloadScoresOfType(Text(a, 0), 1, Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)));
}
QZ_HANDLER(F_SteamDownloadFriendsScores) {
  STATS_BEGIN(1);
  // The script gives no range for friends, so both ends are passed as 0.
  SteamSetReal(result, Steam_DownloadScoresOfType(Text(a, 0), 2, 0, 0));
}

// ---- workshop items ----

#define UGC_BEGIN(count)              \
  SteamSetReal(result, -1);                \
  if (!Have(Api().UGC())) return;     \
  HandlerArgs<count> a(argc, args)

// Handles are unsigned 64-bit values, while scripts hold signed ones. The cast keeps all the bits,
// so a handle with its top bit set shows as a negative number in the script and still comes back
// unchanged. Used for update handles, query handles and item ids alike.
UGCUpdateHandle_t Handle(const RValue* a, int index) { return static_cast<uint64_t>(Arg_GetInt64(a, index)); }

// UGC_BEGIN follows the pattern of STATS_BEGIN but tests the workshop interface. A result of -1
// may therefore mean that the call never reached Steam.
QZ_HANDLER(F_SteamUGCCreateItem) {
  UGC_BEGIN(2);
  SteamSetReal(result, Workshop_CreateItem(static_cast<AppId_t>(Arg_GetInt32(a, 0)), Arg_GetInt32(a, 1)));
}
QZ_HANDLER(F_SteamUGCStartItemUpdate) {
  // UGC_BEGIN is not used because it would write -1; here the result stays as the caller handed it
  // over.
  if (!Have(Api().UGC())) return;  // no result without Steam
  HandlerArgs<2> a(argc, args);
  // Returned as a 64-bit integer, since a double is exact only up to 53 bits and a changed handle
  // would be useless in the calls that follow.
  RValue_SetInt64(result, static_cast<int64_t>(Workshop_StartItemUpdate(static_cast<AppId_t>(Arg_GetInt32(a, 0)),
                                                                        Handle(a, 1))));
}
QZ_HANDLER(F_SteamUGCSetItemTitle) {
  UGC_BEGIN(2);
  SteamSetReal(result, Workshop_SetItemTitle(Handle(a, 0), Text(a, 1)));
}
QZ_HANDLER(F_SteamUGCSetItemDescription) {
  UGC_BEGIN(2);
  SteamSetReal(result, Workshop_SetItemDescription(Handle(a, 0), Text(a, 1)));
}
QZ_HANDLER(F_SteamUGCSetItemVisibility) {
  UGC_BEGIN(2);
  SteamSetReal(result, Workshop_SetItemVisibility(Handle(a, 0), Arg_GetInt32(a, 1)));
}
// Hands over the script value itself and not a text, leaving it to Workshop_SetItemTags to take it
// apart. The pointer leads to the handler's own argument.
QZ_HANDLER(F_SteamUGCSetItemTags) {
  UGC_BEGIN(2);
  SteamSetReal(result, Workshop_SetItemTags(Handle(a, 0), &a[1]));
}
QZ_HANDLER(F_SteamUGCSetItemContent) {
  UGC_BEGIN(2);
  SteamSetReal(result, Workshop_SetItemContent(Handle(a, 0), Text(a, 1)));
}
QZ_HANDLER(F_SteamUGCSetItemPreview) {
  UGC_BEGIN(2);
  SteamSetReal(result, Workshop_SetItemPreview(Handle(a, 0), Text(a, 1)));
}
QZ_HANDLER(F_SteamUGCSubmitItemUpdate) {
  UGC_BEGIN(2);
  SteamSetReal(result, Workshop_SubmitItemUpdate(Handle(a, 0), Text(a, 1)));
}
QZ_HANDLER(F_SteamUGCGetItemUpdateProgress) {
  UGC_BEGIN(2);
  SteamSetReal(result, Workshop_GetItemUpdateProgress(Handle(a, 0), Arg_GetInt32(a, 1)));
}
QZ_HANDLER(F_SteamUGCSubscribeItem) {
  UGC_BEGIN(1);
  SteamSetReal(result, Workshop_SubscribeItem(Handle(a, 0)));
}
QZ_HANDLER(F_SteamUGCUnsubscribeItem) {
  UGC_BEGIN(1);
  SteamSetReal(result, Workshop_UnsubscribeItem(Handle(a, 0)));
}
QZ_HANDLER(F_SteamUGCNumSubscribedItems) {
  UGC_BEGIN(0);
  SteamSetReal(result, Workshop_GetNumSubscribedItems());
}
QZ_HANDLER(F_SteamUGCGetSubscribedItems) {
  UGC_BEGIN(1);
  SteamSetReal(result, Workshop_GetSubscribedItems(Arg_GetInt32(a, 0)));
}
QZ_HANDLER(F_SteamUGCGetItemInstallInfo) {
  UGC_BEGIN(2);
  SteamSetReal(result, Workshop_GetItemInstallInfo(Handle(a, 0), Arg_GetInt32(a, 1)));
}
QZ_HANDLER(F_SteamUGCGetItemUpdateInfo) {
  UGC_BEGIN(2);
  SteamSetReal(result, Workshop_GetItemUpdateInfo(Handle(a, 0), Arg_GetInt32(a, 1)));
}
// Tests the remote storage interface although the name says workshop, so UGC_BEGIN would check the
// wrong one.
QZ_HANDLER(F_SteamUGCDownload) {
  SteamSetReal(result, -1);
  if (!Have(Api().RemoteStorage())) return;
  HandlerArgs<2> a(argc, args);
  SteamSetReal(result, Workshop_Download(Handle(a, 0), Text(a, 1)));
}

// ---- workshop queries ----

#define QUERY_BEGIN(count)              \
  RValue_SetInt64(result, -1);          \
  if (!Have(Api().UGC())) return;       \
  HandlerArgs<count> a(argc, args)

// The low 32 bits of a Steam id are the account number, and the cast keeps just those:
// 0x0110000100000005 gives 5. Without a user interface the answer is 0.
uint32_t AccountId() {
  ISteamUser* user = Api().User();
  return user ? static_cast<uint32_t>(user->GetSteamID()) : 0;
}

// QUERY_BEGIN writes its -1 as a 64-bit integer, so the default has the same kind as the query
// handle that replaces it.
QZ_HANDLER(F_SteamUGCCreateQueryUser) {
  QUERY_BEGIN(4);
  // The script's fourth argument goes last. In between come a fixed 0 and the running app's id,
  // the two app ids that the longer form below lets the script choose, and the account is that of
  // the current user.
  RValue_SetInt64(result, Workshop_CreateQueryUser(AccountId(), Arg_GetInt32(a, 0), Arg_GetInt32(a, 1),
                                                   Arg_GetInt32(a, 2), 0, Steam_RunningAppId(),
                                                   Arg_GetInt32(a, 3)));
}
QZ_HANDLER(F_SteamUGCCreateQueryUserEx) {
  QUERY_BEGIN(7);
  // The arguments are reordered: the account is the script's fifth (index 4), the two app ids are
  // the sixth and seventh, and the fourth goes last.
  RValue_SetInt64(result, Workshop_CreateQueryUser(static_cast<uint32_t>(Arg_GetInt32(a, 4)), Arg_GetInt32(a, 0),
                                                   Arg_GetInt32(a, 1), Arg_GetInt32(a, 2),
                                                   static_cast<AppId_t>(Arg_GetInt32(a, 5)),
                                                   static_cast<AppId_t>(Arg_GetInt32(a, 6)), Arg_GetInt32(a, 3)));
}
QZ_HANDLER(F_SteamUGCCreateQueryAll) {
  QUERY_BEGIN(3);
  // No account is involved; the two app ids are again 0 and the running app's.
  RValue_SetInt64(result, Workshop_CreateQueryAll(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), 0,
                                                  Steam_RunningAppId(), Arg_GetInt32(a, 2)));
}
QZ_HANDLER(F_SteamUGCCreateQueryAllEx) {
  QUERY_BEGIN(5);
  // The script's third argument goes last, after the two app ids at indexes 3 and 4.
  RValue_SetInt64(result, Workshop_CreateQueryAll(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1),
                                                  static_cast<AppId_t>(Arg_GetInt32(a, 3)),
                                                  static_cast<AppId_t>(Arg_GetInt32(a, 4)), Arg_GetInt32(a, 2)));
}

// Builds a whole handler around one call. The call is pasted into the body, so it can use q, the
// query handle, and a, the arguments; renaming either breaks all the uses below. The script sees
// -1 when Steam is absent, 0 when Steam refuses the setting and 1 when it accepts it.
#define QUERY_SETTER(name, call)         \
  QZ_HANDLER(name) {                 \
    UGC_BEGIN(2);                        \
    const UGCQueryHandle_t q = Handle(a, 0); \
    SteamSetReal(result, (call) ? 1 : 0);     \
  }

// Steam takes these settings only between creating a query and sending it, so a script must call
// them before steam_ugc_send_query. Numbers meant as yes or no count as true for anything but 0.
QUERY_SETTER(F_SteamUGCQuerySetCloudFilenameFilter, Api().UGC()->SetCloudFileNameFilter(q, Text(a, 1)))
QUERY_SETTER(F_SteamUGCQuerySetMatchAnyTag, Api().UGC()->SetMatchAnyTag(q, Arg_GetInt32(a, 1) != 0))
QUERY_SETTER(F_SteamUGCQuerySetSearchText, Api().UGC()->SetSearchText(q, Text(a, 1)))
QUERY_SETTER(F_SteamUGCQuerySetRankedByTrendDays,
             Api().UGC()->SetRankedByTrendDays(q, static_cast<uint32_t>(Arg_GetInt32(a, 1))))
QUERY_SETTER(F_SteamUGCQueryAddRequiredTag, Api().UGC()->AddRequiredTag(q, Text(a, 1)))
QUERY_SETTER(F_SteamUGCQueryAddExcludedTag, Api().UGC()->AddExcludedTag(q, Text(a, 1)))
QUERY_SETTER(F_SteamUGCQuerySetReturnLongDescription,
             Api().UGC()->SetReturnLongDescription(q, Arg_GetInt32(a, 1) != 0))
QUERY_SETTER(F_SteamUGCQuerySetReturnTotalOnly, Api().UGC()->SetReturnTotalOnly(q, Arg_GetInt32(a, 1) != 0))
QUERY_SETTER(F_SteamUGCQuerySetAllowCachedResponse,
             Api().UGC()->SetAllowCachedResponse(q, static_cast<uint32_t>(Arg_GetInt32(a, 1))))

QZ_HANDLER(F_SteamUGCSendQuery) {
  // Sends a query that one of the create functions above returned, with whatever settings were
  // made on it since.
  UGC_BEGIN(1);
  SteamSetReal(result, Workshop_SendQuery(Handle(a, 0)));
}
QZ_HANDLER(F_SteamUGCRequestItemDetails) {
  UGC_BEGIN(2);
  SteamSetReal(result, Workshop_RequestItemDetails(Handle(a, 0), static_cast<uint32_t>(Arg_GetInt32(a, 1))));
}

// ---- cloud files ----

#define CLOUD_BEGIN(count)                  \
  SteamSetReal(result, -1);                      \
  if (!Have(Api().RemoteStorage())) return; \
  HandlerArgs<count> a(argc, args)

// May be null. The handlers below use it without a test because CLOUD_BEGIN, or an explicit Have,
// has already returned in that case.
ISteamRemoteStorage* Cloud() { return Api().RemoteStorage(); }

// CLOUD_BEGIN makes three answers possible here: -1 without Steam or its cloud interface, 0 for
// disabled, 1 for enabled.
QZ_HANDLER(F_SteamIsCloudEnabledForApp) {
  CLOUD_BEGIN(0);
  SteamSetReal(result, Cloud()->IsCloudEnabledForApp() ? 1 : 0);
}
QZ_HANDLER(F_SteamIsCloudEnabledForAccount) {
  CLOUD_BEGIN(0);
  SteamSetReal(result, Cloud()->IsCloudEnabledForAccount() ? 1 : 0);
}
QZ_HANDLER(F_SteamFilePersisted) {
  CLOUD_BEGIN(1);
  SteamSetReal(result, Cloud()->FilePersisted(Text(a, 0)) ? 1 : 0);
}
QZ_HANDLER(F_SteamGetQuotaTotal) {
  CLOUD_BEGIN(0);
  // Steam reports both figures in one call, so this handler and the next each drop one. Starting
  // from 0 gives a defined answer if the call does not fill them in.
  uint64_t total = 0, available = 0;
  Cloud()->GetQuota(&total, &available);
  SteamSetReal(result, static_cast<double>(total));
}
QZ_HANDLER(F_SteamGetQuotaFree) {
  CLOUD_BEGIN(0);
  uint64_t total = 0, available = 0;
  Cloud()->GetQuota(&total, &available);
  SteamSetReal(result, static_cast<double>(available));
}
QZ_HANDLER(F_SteamFileWrite) {
  CLOUD_BEGIN(3);
  const char* data = Text(a, 1);
  int32_t size = Arg_GetInt32(a, 2);
  // Must come before the cast to size_t further down: -1 would become a huge number there, be cut
  // to the text's length and write the whole text.
  if (size < 0) {
    SteamSetReal(result, 0);
    return;
  }
  // Never more than the text holds.
  const size_t length = std::strlen(data);
  // For the text "hello", a size of 10 is cut to 5, while a size of 3 writes just "hel". The
  // length ends at the first zero byte, so data beyond one is not written.
  if (static_cast<size_t>(size) > length) size = static_cast<int32_t>(length);
  SteamSetReal(result, Cloud_FileWrite(Text(a, 0), data, size));
}
QZ_HANDLER(F_SteamFileWriteFile) {
  CLOUD_BEGIN(2);
  SteamSetReal(result, Cloud_FileWriteFile(Text(a, 0), Text(a, 1)));
}
QZ_HANDLER(F_SteamFileRead) {
  // The default is an empty string because the answer is text; CLOUD_BEGIN would leave a number. A
  // script cannot tell an empty file from one that could not be read, and has to ask
  // steam_file_exists.
  RValue_SetString(result, "");
  if (!Have(Cloud())) return;
  HandlerArgs<1> a(argc, args);
  std::string text;
  if (Cloud_FileRead(Text(a, 0), &text)) RValue_SetString(result, text.c_str());
}
QZ_HANDLER(F_SteamFileDelete) {
  CLOUD_BEGIN(1);
  SteamSetReal(result, Cloud()->FileDelete(Text(a, 0)) ? 1 : 0);
}
QZ_HANDLER(F_SteamFileExists) {
  CLOUD_BEGIN(1);
  SteamSetReal(result, Cloud()->FileExists(Text(a, 0)) ? 1 : 0);
}
QZ_HANDLER(F_SteamFileSize) {
  CLOUD_BEGIN(1);
  SteamSetReal(result, Cloud()->GetFileSize(Text(a, 0)));
}
QZ_HANDLER(F_SteamFileShare) {
  CLOUD_BEGIN(1);
  SteamSetReal(result, Cloud_FileShare(Text(a, 0)));
}
QZ_HANDLER(F_SteamPublishWorkshopFile) {
  CLOUD_BEGIN(4);
  SteamSetReal(result, Publish_Start(Text(a, 0), Text(a, 1), Text(a, 2), Text(a, 3)));
}

// ---- overlay, friends, screenshots, user and apps ----

QZ_HANDLER(F_SteamActivateOverlay) {
  SteamSetReal(result, -1);
  // No interface test is needed, since Overlay_Activate makes its own. So -1 means that Steam is
  // not running, and 0 that the dialog number is out of range or there is no friends interface.
  if (!Steam_IsInitialised()) return;
  HandlerArgs<1> a(argc, args);
  SteamSetReal(result, Overlay_Activate(Arg_GetInt32(a, 0)));
}
QZ_HANDLER(F_SteamIsOverlayEnabled) {
  SteamSetReal(result, -1);
  if (Steam_IsInitialised()) SteamSetReal(result, Overlay_IsEnabled());
}
QZ_HANDLER(F_SteamIsOverlayActivated) {
  SteamSetReal(result, -1);
  // Reports the flag kept by the friends callback object, which changes only while Steam_Tick runs
  // the callbacks.
  if (Steam_IsInitialised()) SteamSetReal(result, Overlay_IsActivated());
}
QZ_HANDLER(F_SteamActivateOverlayBrowser) {
  SteamSetReal(result, 0);
  // This test has to stay: Overlay_ActivateToWebPage uses the friends interface without checking
  // it. The user and store handlers below rely on theirs in the same way.
  if (!Have(Api().Friends())) return;
  HandlerArgs<1> a(argc, args);
  SteamSetReal(result, Overlay_ActivateToWebPage(Text(a, 0)));
}
QZ_HANDLER(F_SteamActivateOverlayUser) {
  SteamSetReal(result, 0);
  if (!Have(Api().Friends())) return;
  HandlerArgs<2> a(argc, args);
  SteamSetReal(result, Overlay_ActivateToUser(Text(a, 0), static_cast<SteamId_t>(Arg_GetInt64(a, 1))));
}
QZ_HANDLER(F_SteamActivateOverlayStore) {
  SteamSetReal(result, 0);
  if (!Have(Api().Friends())) return;
  HandlerArgs<1> a(argc, args);
  SteamSetReal(result, Overlay_ActivateToStore(static_cast<AppId_t>(Arg_GetInt32(a, 0))));
}
QZ_HANDLER(F_SteamGetPersonaName) {
  RValue_SetString(result, "");
  // Three outcomes are possible: an empty string without Steam, "Unknown" when Steam runs without
  // a friends interface, and otherwise the name, cut to 127 characters.
  if (Steam_IsInitialised()) RValue_SetString(result, Friends_GetPersonaName().c_str());
}
QZ_HANDLER(F_SteamGetUserPersonaName) {
  SteamSetReal(result, 0);
  if (!Have(Api().Friends())) return;
  HandlerArgs<1> a(argc, args);
  // Returns a request id, not the name. The name comes in an asynchronous event whose map carries
  // this number under "id", so the script must keep it to match the two.
  SteamSetReal(result, Friends_RequestUserPersonaName(static_cast<SteamId_t>(Arg_GetInt64(a, 0))));
}
QZ_HANDLER(F_SteamIsScreenshotRequested) {
  SteamSetReal(result, -1);
  // Asking uses up the request: after a 1 the next call gives 0 until Steam asks again. A game
  // should therefore ask in one place only.
  if (Steam_IsInitialised()) SteamSetReal(result, Screenshots_IsRequested());
}
QZ_HANDLER(F_SteamSendScreenshot) {
  SteamSetReal(result, -1);
  if (!Have(Api().Screenshots())) return;
  HandlerArgs<3> a(argc, args);
  // The answer is -1 also when the file is found neither in the save area nor in the bundle, the
  // same as without Steam.
  SteamSetReal(result, Screenshots_Send(Text(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)));
}
QZ_HANDLER(F_SteamIsUserLoggedOn) {
  SteamSetReal(result, -1);
  if (Have(Api().User())) SteamSetReal(result, Api().User()->BLoggedOn() ? 1 : 0);
}
QZ_HANDLER(F_SteamGetUserSteamId) {
  RValue_SetInt64(result, -1);
  // Steam ids are far above 2 to the power of 53, the limit for whole numbers in a double, so this
  // one is returned as a 64-bit integer.
  if (Have(Api().User())) RValue_SetInt64(result, static_cast<int64_t>(Api().User()->GetSteamID()));
}
QZ_HANDLER(F_SteamGetUserAccountId) {
  SteamSetReal(result, -1);
  // The cast keeps the low 32 bits, as in AccountId. That part fits a double exactly, so a real
  // result is enough.
  if (Have(Api().User())) SteamSetReal(result, static_cast<uint32_t>(Api().User()->GetSteamID()));
}
QZ_HANDLER(F_SteamGetAppId) {
  SteamSetReal(result, -1);
  if (Have(Api().Utils())) SteamSetReal(result, Api().Utils()->GetAppID());
}
QZ_HANDLER(F_SteamCurrentGameLanguage) {
  RValue_SetString(result, "");
  // The limit of 1024 includes a terminator, so at most 1023 characters reach the script. A null
  // from Steam gives an empty string.
  if (Have(Api().Apps())) RValue_SetString(result, Steam_BoundedText(Api().Apps()->GetCurrentGameLanguage(), 1024).c_str());
}
QZ_HANDLER(F_SteamAvailableLanguages) {
  RValue_SetString(result, "");
  if (Have(Api().Apps())) {
    RValue_SetString(result, Steam_BoundedText(Api().Apps()->GetAvailableGameLanguages(), 1024).c_str());
  }
}

// The number in each row is the argument count of the script function. Where a handler reads
// arguments, it equals the count given to its BEGIN macro or HandlerArgs, and the two have to be
// changed together.
constexpr FunctionRegistration kSteamFunctions[] = {
    {"steam_initialised", F_SteamInitialised, 0},
    {"steam_set_achievement", F_SteamSetAchievement, 1},
    {"steam_get_achievement", F_SteamGetAchievement, 1},
    {"steam_clear_achievement", F_SteamClearAchievement, 1},
    {"steam_set_stat_int", F_SteamSetStatInt, 2},
    {"steam_set_stat_float", F_SteamSetStatFloat, 2},
    {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3},
    {"steam_get_stat_int", F_SteamGetStatInt, 1},
    {"steam_get_stat_float", F_SteamGetStatFloat, 1},
    {"steam_get_stat_avg_rate", F_SteamGetStatFloat, 1},
    {"steam_reset_all_stats", F_SteamResetAllStats, 0},
    {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0},
    {"steam_stats_ready", F_SteamStatsReady, 0},
    {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3},
    {"steam_upload_score", F_SteamUploadScore, 2},
    {"steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3},
    {"steam_download_scores", F_SteamDownloadScores, 3},
    {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3},
    {"steam_download_friends_scores", F_SteamDownloadFriendsScores, 1},
    {"steam_ugc_create_item", F_SteamUGCCreateItem, 2},
    {"steam_ugc_start_item_update", F_SteamUGCStartItemUpdate, 2},
    {"steam_ugc_set_item_title", F_SteamUGCSetItemTitle, 2},
    {"steam_ugc_set_item_description", F_SteamUGCSetItemDescription, 2},
    {"steam_ugc_set_item_visibility", F_SteamUGCSetItemVisibility, 2},
    {"steam_ugc_set_item_tags", F_SteamUGCSetItemTags, 2},
    {"steam_ugc_set_item_content", F_SteamUGCSetItemContent, 2},
    {"steam_ugc_set_item_preview", F_SteamUGCSetItemPreview, 2},
    {"steam_ugc_submit_item_update", F_SteamUGCSubmitItemUpdate, 2},
    {"steam_ugc_get_item_update_progress", F_SteamUGCGetItemUpdateProgress, 2},
    {"steam_ugc_subscribe_item", F_SteamUGCSubscribeItem, 1},
    {"steam_ugc_unsubscribe_item", F_SteamUGCUnsubscribeItem, 1},
    {"steam_ugc_num_subscribed_items", F_SteamUGCNumSubscribedItems, 0},
    {"steam_ugc_get_subscribed_items", F_SteamUGCGetSubscribedItems, 1},
    {"steam_ugc_get_item_install_info", F_SteamUGCGetItemInstallInfo, 2},
    {"steam_ugc_get_item_update_info", F_SteamUGCGetItemUpdateInfo, 2},
    {"steam_ugc_download", F_SteamUGCDownload, 2},
    {"steam_ugc_create_query_user", F_SteamUGCCreateQueryUser, 4},
    {"steam_ugc_create_query_user_ex", F_SteamUGCCreateQueryUserEx, 7},
    {"steam_ugc_create_query_all", F_SteamUGCCreateQueryAll, 3},
    {"steam_ugc_create_query_all_ex", F_SteamUGCCreateQueryAllEx, 5},
    {"steam_ugc_query_set_cloud_filename_filter", F_SteamUGCQuerySetCloudFilenameFilter, 2},
    {"steam_ugc_query_set_match_any_tag", F_SteamUGCQuerySetMatchAnyTag, 2},
    {"steam_ugc_query_set_search_text", F_SteamUGCQuerySetSearchText, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", F_SteamUGCQuerySetRankedByTrendDays, 2},
    {"steam_ugc_query_add_required_tag", F_SteamUGCQueryAddRequiredTag, 2},
    {"steam_ugc_query_add_excluded_tag", F_SteamUGCQueryAddExcludedTag, 2},
    {"steam_ugc_query_set_return_long_description", F_SteamUGCQuerySetReturnLongDescription, 2},
    {"steam_ugc_query_set_return_total_only", F_SteamUGCQuerySetReturnTotalOnly, 2},
    {"steam_ugc_query_set_allow_cached_response", F_SteamUGCQuerySetAllowCachedResponse, 2},
    {"steam_ugc_send_query", F_SteamUGCSendQuery, 1},
    {"steam_ugc_request_item_details", F_SteamUGCRequestItemDetails, 2},
    {"steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, 0},
    {"steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, 0},
    {"steam_file_persisted", F_SteamFilePersisted, 1},
    {"steam_get_quota_total", F_SteamGetQuotaTotal, 0},
    {"steam_get_quota_free", F_SteamGetQuotaFree, 0},
    {"steam_file_write", F_SteamFileWrite, 3},
    {"steam_file_write_file", F_SteamFileWriteFile, 2},
    {"steam_file_read", F_SteamFileRead, 1},
    {"steam_file_delete", F_SteamFileDelete, 1},
    {"steam_file_exists", F_SteamFileExists, 1},
    {"steam_file_size", F_SteamFileSize, 1},
    {"steam_file_share", F_SteamFileShare, 1},
    {"steam_publish_workshop_file", F_SteamPublishWorkshopFile, 4},
    {"steam_activate_overlay", F_SteamActivateOverlay, 1},
    {"steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0},
    {"steam_is_overlay_activated", F_SteamIsOverlayActivated, 0},
    {"steam_activate_overlay_browser", F_SteamActivateOverlayBrowser, 1},
    {"steam_activate_overlay_user", F_SteamActivateOverlayUser, 2},
    {"steam_activate_overlay_store", F_SteamActivateOverlayStore, 1},
    {"steam_get_persona_name", F_SteamGetPersonaName, 0},
    {"steam_get_user_persona_name", F_SteamGetUserPersonaName, 1},
    {"steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0},
    {"steam_send_screenshot", F_SteamSendScreenshot, 3},
    {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0},
    {"steam_get_user_steam_id", F_SteamGetUserSteamId, 0},
    {"steam_get_user_account_id", F_SteamGetUserAccountId, 0},
    {"steam_get_app_id", F_SteamGetAppId, 0},
    {"steam_current_game_language", F_SteamCurrentGameLanguage, 1},
    {"steam_available_languages", F_SteamAvailableLanguages, 1},
};

}  // namespace

// The names are registered whether or not Steam started, so a game that calls them still finds
// them and gets the defaults. Steam_Init writes its own failure to the console and returns nothing
// to test.
void InitSteamFunctions() {
  Steam_Init();
  Function_AddAll<kSteamFunctions>();
}
