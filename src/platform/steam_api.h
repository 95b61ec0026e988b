// Our own declarations of the Steam client library's C entry points, the
// interfaces its client hands out, the callback objects it calls back and the
// structs it fills. The run-time and the library both build from this header:
// a library must speak exactly this layer (the vendor's own library does not).
#pragma once

#include <cstdint>
#include <string>

using HSteamUser = int32_t;
using HSteamPipe = int32_t;
using SteamAPICall_t = uint64_t;
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using PublishedFileId_t = uint64_t;
using UGCHandle_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using ScreenshotHandle = uint32_t;
using AppId_t = uint32_t;
using SteamId_t = uint64_t;

// Doubles as the idle state of CCallResult: a call that could not be started and an object waiting
// for nothing both hold 0.
constexpr SteamAPICall_t kSteamAPICallInvalid = 0;

// Result codes the wrapper looks at.
constexpr int32_t kSteamResultOK = 1;
constexpr int32_t kSteamResultInvalidParam = 8;

// Callback ids, one per callback struct.
enum SteamCallbackId : int32_t {
  // These numbers are handed to the library at registration, so both sides must agree on them;
  // changing one here alone would leave its handler silent.
  kUserStatsReceivedId = 1101,
  kUserStatsStoredId = 1102,
  kUserAchievementStoredId = 1103,
  kLeaderboardFindResultId = 1104,
  kLeaderboardScoresDownloadedId = 1105,
  kLeaderboardScoreUploadedId = 1106,
  kGameOverlayActivatedId = 331,
  kScreenshotRequestedId = 2302,
  kRemoteStorageFileShareResultId = 1307,
  kRemoteStoragePublishFileResultId = 1309,
  kRemoteStorageSubscribeResultId = 1313,
  kRemoteStorageUnsubscribeResultId = 1315,
  kRemoteStorageDownloadUGCResultId = 1317,
  kRemoteStoragePublishedFileSubscribedId = 1321,
  kRemoteStoragePublishedFileUnsubscribedId = 1322,
  kSteamUGCQueryCompletedId = 3401,
  kSteamUGCRequestUGCDetailsResultId = 3402,
  kCreateItemResultId = 3403,
  kSubmitItemUpdateResultId = 3404,
  kItemInstalledId = 3405,
};

// ---- callback and call-result structs -------------------------------------

struct UserStatsReceived_t {
  // Ties the struct to its id. CCallback and CCallResult read Struct::kId, so the handler's
  // parameter type alone decides what is registered. Being static, it adds nothing to the layout
  // the library fills.
  static constexpr int32_t kId = kUserStatsReceivedId;
  uint64_t gameId;
  int32_t result;
  SteamId_t steamIdUser;
};
struct UserStatsStored_t {
  static constexpr int32_t kId = kUserStatsStoredId;
  uint64_t gameId;
  int32_t result;
};
struct UserAchievementStored_t {
  static constexpr int32_t kId = kUserAchievementStoredId;
  uint64_t gameId;
  bool groupAchievement;
  // The text lies inside the struct, so a handler that needs it later should copy it rather than
  // keep the pointer.
  char achievementName[128];
  uint32_t curProgress;
  uint32_t maxProgress;
};
struct LeaderboardFindResult_t {
  static constexpr int32_t kId = kLeaderboardFindResultId;
  SteamLeaderboard_t leaderboard;
  // A byte rather than a bool, so test it for non-zero; leaderboard is of use only when it is set.
  uint8_t leaderboardFound;
};
struct LeaderboardScoreUploaded_t {
  static constexpr int32_t kId = kLeaderboardScoreUploadedId;
  uint8_t success;
  SteamLeaderboard_t leaderboard;
  int32_t score;
  uint8_t scoreChanged;
  int32_t globalRankNew;
  int32_t globalRankPrevious;
};
struct LeaderboardScoresDownloaded_t {
  static constexpr int32_t kId = kLeaderboardScoresDownloadedId;
  SteamLeaderboard_t leaderboard;
  // Handle for GetDownloadedLeaderboardEntry, which reads the rows one by one with index 0 to
  // entryCount - 1. With an entryCount of 0 there is no row to read.
  SteamLeaderboardEntries_t entries;
  int32_t entryCount;
};
// Has no kId because it never arrives as a callback: GetDownloadedLeaderboardEntry fills it in the
// caller's memory. Using it with CCallback would not compile.
struct LeaderboardEntry_t {
  SteamId_t steamIdUser;
  int32_t globalRank;
  int32_t score;
  int32_t details;
  UGCHandle_t ugc;
};
struct GameOverlayActivated_t {
  static constexpr int32_t kId = kGameOverlayActivatedId;
  uint8_t active;
};
struct ScreenshotRequested_t {
  static constexpr int32_t kId = kScreenshotRequestedId;
  uint8_t unused;
};
struct RemoteStorageFileShareResult_t {
  static constexpr int32_t kId = kRemoteStorageFileShareResultId;
  int32_t result;
  // The handle that UGCDownloadToLocation takes to fetch the shared file; look at result before
  // using it.
  UGCHandle_t file;
  char filename[260];
};
struct RemoteStoragePublishFileResult_t {
  static constexpr int32_t kId = kRemoteStoragePublishFileResultId;
  int32_t result;
  PublishedFileId_t publishedFileId;
  bool userNeedsToAcceptWorkshopLegalAgreement;
};
// Answers a subscribe call and so carries a result code. RemoteStoragePublishedFileSubscribed_t
// has none: it announces a subscription and names the app it belongs to.
struct RemoteStorageSubscribePublishedFileResult_t {
  static constexpr int32_t kId = kRemoteStorageSubscribeResultId;
  int32_t result;
  PublishedFileId_t publishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
  static constexpr int32_t kId = kRemoteStorageUnsubscribeResultId;
  int32_t result;
  PublishedFileId_t publishedFileId;
};
struct RemoteStorageDownloadUGCResult_t {
  static constexpr int32_t kId = kRemoteStorageDownloadUGCResultId;
  int32_t result;
  UGCHandle_t file;
  AppId_t appId;
  // Signed 32 bits, so the largest size it can express is 2147483647 bytes.
  int32_t sizeInBytes;
  char fileName[260];
  SteamId_t steamIdOwner;
};
struct RemoteStoragePublishedFileSubscribed_t {
  static constexpr int32_t kId = kRemoteStoragePublishedFileSubscribedId;
  PublishedFileId_t publishedFileId;
  AppId_t appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
  static constexpr int32_t kId = kRemoteStoragePublishedFileUnsubscribedId;
  PublishedFileId_t publishedFileId;
  AppId_t appId;
};
struct ItemInstalled_t {
  static constexpr int32_t kId = kItemInstalledId;
  AppId_t appId;
  PublishedFileId_t publishedFileId;
};
struct CreateItemResult_t {
  static constexpr int32_t kId = kCreateItemResultId;
  int32_t result;
  // The id to pass to StartItemUpdate when filling in the new item; read it only after result
  // equals kSteamResultOK.
  PublishedFileId_t publishedFileId;
  bool userNeedsToAcceptWorkshopLegalAgreement;
};
struct SubmitItemUpdateResult_t {
  static constexpr int32_t kId = kSubmitItemUpdateResultId;
  int32_t result;
  bool userNeedsToAcceptWorkshopLegalAgreement;
};

// The details of one workshop item; every text is a fixed block that the
// reader must bound itself.
struct SteamUGCDetails_t {
  // The five text blocks alone take 129 + 8000 + 1025 + 260 + 256 = 9670 bytes, so pass this
  // struct by pointer and avoid arrays of it on the stack.
  PublishedFileId_t publishedFileId;
  // The outcome for this one item, apart from the outcome of the whole query in
  // SteamUGCQueryCompleted_t.
  int32_t result;
  int32_t fileType;
  AppId_t creatorAppId;
  AppId_t consumerAppId;
  char title[129];
  char description[8000];
  SteamId_t steamIdOwner;
  uint32_t timeCreated;
  uint32_t timeUpdated;
  uint32_t timeAddedToUserList;
  int32_t visibility;
  bool banned;
  bool acceptedForUse;
  bool tagsTruncated;
  char tags[1025];
  UGCHandle_t file;
  UGCHandle_t previewFile;
  char fileName[260];
  int32_t fileSize;
  int32_t previewFileSize;
  char url[256];
  uint32_t votesUp;
  uint32_t votesDown;
  float score;
  uint32_t numChildren;
};
struct SteamUGCQueryCompleted_t {
  static constexpr int32_t kId = kSteamUGCQueryCompletedId;
  // The query this answers. Read the items with GetQueryUGCResult and index 0 to
  // numResultsReturned - 1, then give the handle to ReleaseQueryUGCRequest.
  UGCQueryHandle_t handle;
  int32_t result;
  uint32_t numResultsReturned;
  // Counts matches over all pages, so it can exceed numResultsReturned: with 120 matches and 50 on
  // the page, the two hold 120 and 50.
  uint32_t totalMatchingResults;
  bool cachedData;
};
struct SteamUGCRequestUGCDetailsResult_t {
  static constexpr int32_t kId = kSteamUGCRequestUGCDetailsResultId;
  SteamUGCDetails_t details;
  bool cachedData;
};

// A pointer and a count, with no closing null entry expected. The struct only points at the array
// and its texts, so the caller must keep both alive during the call it passes them to.
struct SteamParamStringArray_t {
  const char** strings;
  int32_t numStrings;
};

// ---- interfaces -------------------------------------------------------------

using SteamWarningHook = void (*)(int severity, const char* text);

// Virtual methods are reached by position, not by name. In this and the following interfaces,
// swapping two methods of like signature would still compile, yet calls would land on the wrong
// one in a library built before the change.
class ISteamClient {
 public:
  // The utilities interface needs only the pipe.
  virtual void* GetISteamUtils(HSteamPipe pipe, const char* version) = 0;
  // Every other interface, by its version text.
  virtual void* GetISteamGenericInterface(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  // The hook is a plain function pointer with no user argument, so whatever state it needs must be
  // reachable globally.
  virtual void SetWarningMessageHook(SteamWarningHook hook) = 0;

 protected:
  // Protected and non-virtual: the run-time cannot delete an object the library owns, and no
  // destructor takes a slot in the virtual table. The other interfaces do the same.
  ~ISteamClient() = default;
};

class ISteamUser {
 public:
  virtual bool BLoggedOn() = 0;
  virtual SteamId_t GetSteamID() = 0;

 protected:
  ~ISteamUser() = default;
};

class ISteamFriends {
 public:
  virtual const char* GetPersonaName() = 0;
  virtual const char* GetFriendPersonaName(SteamId_t user) = 0;
  virtual void ActivateGameOverlay(const char* dialog) = 0;
  virtual void ActivateGameOverlayToUser(const char* dialog, SteamId_t user) = 0;
  virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
  virtual void ActivateGameOverlayToStore(AppId_t app, int32_t flag) = 0;
  // True when the information was asked for (a state callback follows),
  // false when it is known already.
  virtual bool RequestUserInformation(SteamId_t user, bool nameOnly) = 0;

 protected:
  ~ISteamFriends() = default;
};

class ISteamUtils {
 public:
  virtual AppId_t GetAppID() = 0;
  virtual bool IsOverlayEnabled() = 0;

 protected:
  ~ISteamUtils() = default;
};

class ISteamUserStats {
 public:
  // The return value tells only whether the request went out. The stats themselves arrive later
  // with UserStatsReceived_t, so reading them should wait for that callback.
  virtual bool RequestCurrentStats() = 0;
  virtual bool GetStatInt(const char* name, int32_t* value) = 0;
  virtual bool GetStatFloat(const char* name, float* value) = 0;
  virtual bool SetStatInt(const char* name, int32_t value) = 0;
  virtual bool SetStatFloat(const char* name, float value) = 0;
  // Takes the count and the session length apart, so that the average can be built up over
  // sessions instead of being overwritten by the latest rate.
  virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  // Changes the local copy only; StoreStats sends it on, and UserStatsStored_t and
  // UserAchievementStored_t report the outcome.
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  virtual bool StoreStats() = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  // Bind the returned call with CCallResult and LeaderboardFindResult_t. The board handle in that
  // struct is what uploading and downloading need, so neither can start before it has arrived.
  virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
  virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
  virtual const char* GetLeaderboardName(SteamLeaderboard_t board) = 0;
  // Answered by LeaderboardScoreUploaded_t. The details pointer and detailCount go together: the
  // count must not exceed the array's length.
  virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                                const int32_t* details, int32_t detailCount) = 0;
  virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t requestType, int32_t start,
                                                    int32_t end) = 0;
  // Writes the row to entry and its extra numbers to details; detailsMax is the room in that
  // array, counted in numbers and not in bytes.
  virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                             LeaderboardEntry_t* entry, int32_t* details, int32_t detailsMax) = 0;

 protected:
  ~ISteamUserStats() = default;
};

class ISteamApps {
 public:
  virtual const char* GetCurrentGameLanguage() = 0;
  // One comma-separated text, which the caller has to split.
  virtual const char* GetAvailableGameLanguages() = 0;

 protected:
  ~ISteamApps() = default;
};

class ISteamRemoteStorage {
 public:
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  // Returns the number of bytes read, which can be less than size. GetFileSize gives the size to
  // allocate beforehand.
  virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
  // Drops the file from the cloud but keeps the local copy, whereas FileDelete removes both.
  virtual bool FileForget(const char* name) = 0;
  virtual bool FileDelete(const char* name) = 0;
  virtual SteamAPICall_t FileShare(const char* name) = 0;
  virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual int32_t GetFileSize(const char* name) = 0;
  virtual bool GetQuota(uint64_t* total, uint64_t* available) = 0;
  // The user's own switch; IsCloudEnabledForApp is the one for this game. Files are synchronised
  // only when both are on.
  virtual bool IsCloudEnabledForAccount() = 0;
  virtual bool IsCloudEnabledForApp() = 0;
  virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t file, const char* location, uint32_t priority) = 0;
  virtual SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, AppId_t consumerApp,
                                             const char* title, const char* description, int32_t visibility,
                                             const SteamParamStringArray_t* tags, int32_t fileType) = 0;

 protected:
  ~ISteamRemoteStorage() = default;
};

class ISteamScreenshots {
 public:
  // Returns its handle at once instead of a SteamAPICall_t, so no CCallResult is involved.
  virtual ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                                  int32_t height) = 0;
  // With true the game takes the pictures itself: the overlay's key then leads to
  // ScreenshotRequested_t, and a game that ignores it yields no screenshot.
  virtual void HookScreenshots(bool hook) = 0;

 protected:
  ~ISteamScreenshots() = default;
};

class ISteamUGC {
 public:
  // Wants the 32-bit account id, which is the low half of the 64-bit SteamId_t; passing the full
  // id would silently drop the upper bits.
  virtual UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t accountId, int32_t listType, int32_t matchType,
                                                     int32_t sortOrder, AppId_t creatorApp, AppId_t consumerApp,
                                                     uint32_t page) = 0;
  virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchType, AppId_t creatorApp,
                                                    AppId_t consumerApp, uint32_t page) = 0;
  // Filters and options must be set on the handle before this call. The answer is
  // SteamUGCQueryCompleted_t, and the handle has to stay unreleased until its results are read.
  virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t handle) = 0;
  virtual bool GetQueryUGCResult(UGCQueryHandle_t handle, uint32_t index, SteamUGCDetails_t* details) = 0;
  virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t handle) = 0;
  // Several required tags must all be present on an item, unless SetMatchAnyTag makes one of them
  // enough.
  virtual bool AddRequiredTag(UGCQueryHandle_t handle, const char* tag) = 0;
  virtual bool AddExcludedTag(UGCQueryHandle_t handle, const char* tag) = 0;
  virtual bool SetReturnLongDescription(UGCQueryHandle_t handle, bool value) = 0;
  virtual bool SetReturnTotalOnly(UGCQueryHandle_t handle, bool value) = 0;
  virtual bool SetAllowCachedResponse(UGCQueryHandle_t handle, uint32_t maxAgeSeconds) = 0;
  virtual bool SetCloudFileNameFilter(UGCQueryHandle_t handle, const char* name) = 0;
  virtual bool SetMatchAnyTag(UGCQueryHandle_t handle, bool value) = 0;
  virtual bool SetSearchText(UGCQueryHandle_t handle, const char* text) = 0;
  virtual bool SetRankedByTrendDays(UGCQueryHandle_t handle, uint32_t days) = 0;
  virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t id, uint32_t maxAgeSeconds) = 0;
  virtual SteamAPICall_t CreateItem(AppId_t consumerApp, int32_t fileType) = 0;
  // Opens an update for an existing item, such as one from CreateItem. The SetItem calls collect
  // changes on the returned handle, and nothing is published until SubmitItemUpdate; fields not
  // set keep their old content.
  virtual UGCUpdateHandle_t StartItemUpdate(AppId_t consumerApp, PublishedFileId_t id) = 0;
  virtual bool SetItemTitle(UGCUpdateHandle_t handle, const char* title) = 0;
  virtual bool SetItemDescription(UGCUpdateHandle_t handle, const char* description) = 0;
  virtual bool SetItemVisibility(UGCUpdateHandle_t handle, int32_t visibility) = 0;
  virtual bool SetItemTags(UGCUpdateHandle_t handle, const SteamParamStringArray_t* tags) = 0;
  virtual bool SetItemContent(UGCUpdateHandle_t handle, const char* folder) = 0;
  virtual bool SetItemPreview(UGCUpdateHandle_t handle, const char* file) = 0;
  virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t handle, const char* changeNote) = 0;
  virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t handle, uint64_t* processed, uint64_t* total) = 0;
  virtual SteamAPICall_t SubscribeItem(PublishedFileId_t id) = 0;
  virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t id) = 0;
  virtual uint32_t GetNumSubscribedItems() = 0;
  // Writes at most maxEntries ids and returns how many it wrote. Size the array by
  // GetNumSubscribedItems, but loop over the returned count, since the list can change between the
  // two calls.
  virtual uint32_t GetSubscribedItems(PublishedFileId_t* ids, uint32_t maxEntries) = 0;
  // A set of bit flags, so test single bits rather than comparing the whole value.
  virtual uint32_t GetItemState(PublishedFileId_t id) = 0;
  // folderSize is the room in folder in bytes, the closing zero included.
  virtual bool GetItemInstallInfo(PublishedFileId_t id, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                  uint32_t* timeStamp) = 0;
  virtual bool GetItemDownloadInfo(PublishedFileId_t id, uint64_t* downloaded, uint64_t* total) = 0;

 protected:
  ~ISteamUGC() = default;
};

// The version texts the client is asked for, in the order the table is
// filled.
constexpr int kSteamInterfaceCount = 20;
extern const char* const kSteamInterfaceVersions[kSteamInterfaceCount];
// The gaps are rows of the version table with no name here: 3 and 4, for example, hold the two
// matchmaking texts. The values must follow the table, not be renumbered in sequence.
enum SteamInterfaceSlot {
  kSlotUser = 0,
  kSlotFriends = 1,
  kSlotUtils = 2,
  kSlotUserStats = 5,
  kSlotApps = 6,
  kSlotRemoteStorage = 8,
  kSlotScreenshots = 9,
  kSlotUGC = 13,
};

// ---- callback objects -------------------------------------------------------

// What the library calls back: Run with the struct of a callback, or with the
// struct of a call result and its failure flag.
class CCallbackBase {
 public:
  virtual void Run(void* param) = 0;
  // When ioFailure is set the call itself failed, and the contents of param must not be relied on.
  virtual void Run(void* param, bool ioFailure, SteamAPICall_t call) = 0;
  virtual int32_t GetCallbackSizeBytes() = 0;
  // Set from Struct::kId by both templates. RegisterCallResult passes only the object and the
  // call, so for a call result this field is where the library finds the id.
  int32_t callbackId = 0;

 protected:
  // Keeps the library from deleting an object through the base; callback objects belong to the
  // run-time.
  ~CCallbackBase() = default;
};

// ---- entry points -------------------------------------------------------------

struct SteamApiEntries {
  // Every entry is null until SteamApi_Resolve fills it and again after SteamApi_Close, so check
  // an entry before calling it.
  bool (*Init)() = nullptr;
  bool (*InitSafe)() = nullptr;
  ISteamClient* (*Client)() = nullptr;
  void (*RunCallbacks)() = nullptr;
  void (*Shutdown)() = nullptr;
  HSteamUser (*GetHSteamUser)() = nullptr;
  HSteamPipe (*GetHSteamPipe)() = nullptr;
  void (*RegisterCallback)(CCallbackBase* callback, int32_t id) = nullptr;
  void (*UnregisterCallback)(CCallbackBase* callback) = nullptr;
  void (*RegisterCallResult)(CCallbackBase* callback, SteamAPICall_t call) = nullptr;
  void (*UnregisterCallResult)(CCallbackBase* callback, SteamAPICall_t call) = nullptr;
};
extern SteamApiEntries g_steamApi;

// Must match the names in the table and the cases in SteamApi_Resolve. Raising it to 12 without a
// new name would leave a null pointer as the last name to look up.
constexpr int kSteamEntryCount = 11;
extern const char* const kSteamEntryNames[kSteamEntryCount];

// The run-time calls the library's interfaces through the method slots
// declared here, so it loads only a library built against them: one that
// exports kSteamLayerSymbol, a uint32_t holding kSteamLayerVersion. A library
// that merely has the entry names would be called through slots it does not
// have. Raise the version whenever a slot above changes.
constexpr uint32_t kSteamLayerVersion = 1;
constexpr const char* kSteamLayerSymbol = "QZSteamLayerVersion";

// Opens the library at an absolute path; null with the system's error number
// on failure.
void* SteamApi_Open(const std::string& path, int* errorCode);
// The layer version the library exports; false when it exports none.
bool SteamApi_LayerVersion(void* library, uint32_t* version);
// Resolves entry point i of kSteamEntryNames into g_steamApi; false (with an
// error number) when the library lacks it.
bool SteamApi_Resolve(void* library, int index, int* errorCode);
// Clears the entry points and closes the library.
void SteamApi_Close(void* library);

// A callback registered for its struct's id while the object lives.
template <class Owner, class Struct>
class CCallback final : public CCallbackBase {
 public:
  using Handler = void (Owner::*)(Struct* param);
  // Registration is tried just once, here. An object built before RegisterCallback is resolved
  // stays unregistered for good, so resolve the entry points first. The owner is only pointed to
  // and must outlive this object.
  CCallback(Owner* owner, Handler handler) : owner_(owner), handler_(handler) {
    callbackId = Struct::kId;
    if (g_steamApi.RegisterCallback) g_steamApi.RegisterCallback(this, Struct::kId);
  }
  ~CCallback() {
    // The library was given the raw address of this object, so it has to be withdrawn before the
    // memory goes. After SteamApi_Close the entry is null and nothing is called.
    if (g_steamApi.UnregisterCallback) g_steamApi.UnregisterCallback(this);
  }
  // A copy would have an address that was never registered, yet its destructor would try to
  // unregister it.
  CCallback(const CCallback&) = delete;
  CCallback& operator=(const CCallback&) = delete;
  // The cast is unchecked and relies on the library delivering only the struct that belongs to
  // callbackId.
  void Run(void* param) override { (owner_->*handler_)(static_cast<Struct*>(param)); }
  // The handler has no parameter for a failure, so both forms end in the same call and the flag is
  // dropped.
  void Run(void* param, bool, SteamAPICall_t) override { Run(param); }
  int32_t GetCallbackSizeBytes() override { return static_cast<int32_t>(sizeof(Struct)); }

 private:
  Owner* owner_;
  Handler handler_;
};

// A result bound to one asynchronous call at a time.
template <class Owner, class Struct>
class CCallResult final : public CCallbackBase {
 public:
  using Handler = void (Owner::*)(Struct* param, bool ioFailure);
  // Registers nothing yet; the object stays idle until Set gives it a call.
  CCallResult() { callbackId = Struct::kId; }
  ~CCallResult() { Cancel(); }
  CCallResult(const CCallResult&) = delete;
  CCallResult& operator=(const CCallResult&) = delete;
  // Lets go of the earlier call first, so one object follows one call. After Set with call 5 and
  // then call 7, call 5 is unregistered and only 7 can reach the handler. With an invalid call the
  // object ends up idle and the handler never runs, so the caller must deal with a request that
  // failed to start.
  void Set(SteamAPICall_t call, Owner* owner, Handler handler) {
    Cancel();
    owner_ = owner;
    handler_ = handler;
    if (call == kSteamAPICallInvalid) return;
    // Stored before registering, so a result delivered from within the registration would already
    // pass the check in Run.
    call_ = call;
    if (g_steamApi.RegisterCallResult) g_steamApi.RegisterCallResult(this, call);
  }
  // Can be repeated, as an idle object unregisters nothing. The handler is not told of the
  // cancellation.
  void Cancel() {
    if (call_ != kSteamAPICallInvalid && g_steamApi.UnregisterCallResult) g_steamApi.UnregisterCallResult(this, call_);
    call_ = kSteamAPICallInvalid;
  }
  bool IsActive() const { return call_ != kSteamAPICallInvalid; }
  // This form brings no call number, so it passes the object's own, which always matches, and
  // counts as a success.
  void Run(void* param) override { Run(param, false, call_); }
  void Run(void* param, bool ioFailure, SteamAPICall_t call) override {
    // Ignores a late result of a call that was replaced or cancelled: while call_ is 7, a result
    // for 5 is dropped.
    if (call != call_) return;
    call_ = kSteamAPICallInvalid;  // the library forgets a call once it has fired
    // Last step on purpose: call_ is already clear, so the handler may call Set on this same
    // object to chain a request, and nothing afterwards overwrites the new call.
    if (owner_) (owner_->*handler_)(static_cast<Struct*>(param), ioFailure);
  }
  int32_t GetCallbackSizeBytes() override { return static_cast<int32_t>(sizeof(Struct)); }

 private:
  SteamAPICall_t call_ = kSteamAPICallInvalid;
  // Not owned; it must stay valid until the result has arrived or Cancel was called.
  Owner* owner_ = nullptr;
  Handler handler_ = nullptr;
};
