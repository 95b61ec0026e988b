// Steam workshop items, their folders and downloads, and workshop queries.
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "core/value.h"
#include "core/console.h"
#include "ds/ds_api.h"
#include "io/async_request.h"
#include "io/file_system.h"
#include "io/load_save.h"
#include "services/steam_wrapper.h"

namespace {

// Wraps the Steam workshop: creating and updating items, subscribing, downloading and querying,
// and opening the folders of installed items for writing. Requests that Steam answers later go
// through CResultHandler, which returns a request id at once and later passes the result to a
// Workshop_On function that posts an event map with the same id. Subscriptions and installs that
// Steam announces by itself arrive in CUGCCallbacks and are posted without an id. Steam_UGC_Init
// registers those callbacks and allows the folders already installed; Steam_UGC_Shutdown drops
// whatever is still waiting.
constexpr uint32_t kItemStateLegacy = 2;
// These are bits of one mask and can be set together: a state of 24 is 8 + 16, so
// Workshop_GetItemUpdateInfo reports both needs_update and is_downloading.
constexpr uint32_t kItemStateNeedsUpdate = 8;
constexpr uint32_t kItemStateDownloading = 16;
// Longest path Workshop_Download accepts: 2047 characters pass, 2048 are refused.
constexpr size_t kPathLimit = 2047;

ISteamUGC* UGC() { return Steam_Interfaces().UGC(); }

// Returns the counter's value and then raises it: at 7 the caller gets 7 and the next request gets
// 8.
int32_t SteamUgcNextRequestId() { return Async_RequestCounter++; }

// Starts the event of an answered request; the caller adds its own fields and then posts the map.
// The id is what lets the receiver match the event to the call that returned it.
int32_t EventMap(int32_t id, const char* type) {
  const int32_t map = DsApi_MapCreate();
  DsApi_MapAddDouble(map, "id", id);
  DsApi_MapAddString(map, "event_type", type);
  return map;
}

// A folder on its own: absolute, without empty, "." or ".." parts, and not the
// root; its closing separator is dropped.
bool NormalisedFolder(std::string path, std::string* out) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The loop above leaves a lone "/" in place, so the root arrives here with size 1 and is
  // refused, as is a relative path.
  if (path.size() < 2 || path[0] != '/') return false;
  size_t start = 1;
  // Checks the parts between separators. "/a/b" gives "a" and "b" and passes; "/a//b" gives "a"
  // and then an empty part at index 3, and fails. After the last part end equals the size, so
  // start moves past it and the loop stops.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  *out = path;
  return true;
}

// Adds nothing for an item that Steam does not report as installed, such as one still downloading.
// Its folder is added later, when OnItemInstalled runs.
void Workshop_AllowItemFolder(PublishedFileId_t id) {
  if (!UGC()) return;
  const uint32_t state = UGC()->GetItemState(id);
  uint64_t size = 0;
  uint32_t stamp = 0;
  char folder[1024];
  folder[0] = '\0';
  if (UGC()->GetItemInstallInfo(id, &size, folder, sizeof(folder), &stamp)) {
    // Makes sure the buffer ends in a zero before it is read as a C string.
    folder[sizeof(folder) - 1] = '\0';
    Workshop_AllowFolder(folder, state);
  }
}

// Receives announcements rather than answers to a call. The members register in the constructor
// and stay registered as long as the object lives, so creating and deleting it switches the
// announcements on and off.
class CUGCCallbacks {
 public:
  CUGCCallbacks()
      : subscribed_(this, &CUGCCallbacks::OnItemSubscribed),
        unsubscribed_(this, &CUGCCallbacks::OnItemUnsubscribed),
        installed_(this, &CUGCCallbacks::OnItemInstalled) {}

  void OnItemSubscribed(RemoteStoragePublishedFileSubscribed_t* p) {
    // Announcements about items of other apps are dropped here and in the two methods below.
    if (p->appId != Steam_RunningAppId()) return;
    DebugConsole->Output("Steam UGC - an item was subscribed (%" PRId64 ")\n",
                         static_cast<int64_t>(p->publishedFileId));
    PostItem("ugc_item_subscribed", p->publishedFileId);
  }
  void OnItemUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* p) {
    if (p->appId != Steam_RunningAppId()) return;
    DebugConsole->Output("Steam UGC - an item was unsubscribed (%" PRId64 ")\n",
                         static_cast<int64_t>(p->publishedFileId));
    PostItem("ugc_item_unsubscribed", p->publishedFileId);
  }
  void OnItemInstalled(ItemInstalled_t* p) {
    if (p->appId != Steam_RunningAppId()) return;
    DebugConsole->Output("SteamUGC - an item was installed (%" PRIx64 ")\n", p->publishedFileId);
    // Done before the event is posted, so the folder has already been handled when the game reacts
    // to the event.
    Workshop_AllowItemFolder(p->publishedFileId);
    PostItem("ugc_item_installed", p->publishedFileId);
  }

 private:
  // Builds its own map instead of using EventMap, because no request, and so no id, belongs to an
  // announcement.
  static void PostItem(const char* type, PublishedFileId_t id) {
    const int32_t map = DsApi_MapCreate();
    DsApi_MapAddString(map, "event_type", type);
    DsApi_MapAddInt64(map, "published_file_id", static_cast<int64_t>(id));
    Async_PostEvent(map, 69);
  }
  CCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> subscribed_;
  CCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> unsubscribed_;
  CCallback<CUGCCallbacks, ItemInstalled_t> installed_;
};

CUGCCallbacks* g_ugcCallbacks = nullptr;

// Result handlers still waiting; freed at shutdown.
class ResultHandlerBase {
 public:
  // Has to be virtual: Forget and Steam_UGC_Shutdown delete handlers through this base, and the
  // derived class owns a string and a call result that must be destroyed too.
  virtual ~ResultHandlerBase() = default;
};
std::vector<ResultHandlerBase*> g_handlers;

// Takes the handler off the list and frees it. Leaving it listed would make Steam_UGC_Shutdown
// delete it a second time. The loop must stop after the erase, which invalidates the iterator.
void Forget(ResultHandlerBase* handler) {
  for (auto it = g_handlers.begin(); it != g_handlers.end(); ++it) {
    if (*it == handler) {
      g_handlers.erase(it);
      break;
    }
  }
  delete handler;
}

// A heap handler of one call result that turns its struct into an event map.
template <class Struct>
class CResultHandler final : public ResultHandlerBase {
 public:
  using Event = void (*)(int32_t id, Struct* p, bool ioFailure, const std::string& extra);
  // Returns the request id in either case. For an invalid call no handler is made, so the caller
  // holds an id for which no event will be posted.
  static int32_t Start(SteamAPICall_t call, Event event, const std::string& extra = std::string()) {
    const int32_t id = SteamUgcNextRequestId();
    if (call == kSteamAPICallInvalid) return id;
    auto* handler = new CResultHandler(id, event, extra);
    g_handlers.push_back(handler);
    handler->result_.Set(call, handler, &CResultHandler::OnResult);
    return id;
  }
  void OnResult(Struct* p, bool ioFailure) {
    // Everything the event needs is copied to locals first, since Forget deletes this object and
    // its members with it. From there on only the locals and the arguments may be used.
    const int32_t id = id_;
    const Event event = event_;
    const std::string extra = extra_;
    Forget(this);
    event(id, p, ioFailure, extra);
  }

 private:
  CResultHandler(int32_t id, Event event, const std::string& extra) : id_(id), event_(event), extra_(extra) {}
  CCallResult<CResultHandler, Struct> result_;
  int32_t id_;
  Event event_;
  // Text the event function needs but Steam's struct lacks; Workshop_Download passes the
  // destination name in it, the other requests leave it empty.
  std::string extra_;
};

// Turns a failed transfer into result 0, whatever the struct says. The query handlers below treat
// 1 as success, so 0 can't be mistaken for it.
double ResultOf(int32_t result, bool ioFailure) { return ioFailure ? 0 : result; }

void Workshop_OnCreateItem(int32_t id, CreateItemResult_t* p, bool ioFailure, const std::string&) {
  const int32_t map = EventMap(id, "ugc_create_item");
  DsApi_MapAddDouble(map, "result", ResultOf(p->result, ioFailure));
  DsApi_MapAddDouble(map, "legal_agreement_required", p->userNeedsToAcceptWorkshopLegalAgreement ? 1 : 0);
  // Ids and handles go in as 64-bit integers, because a double holds whole numbers exactly only up
  // to 2^53 and would change the low digits of larger ones.
  DsApi_MapAddInt64(map, "published_file_id", static_cast<int64_t>(p->publishedFileId));
  Async_PostEvent(map, 69);
}

// The event carries no item id, so the request id is the way to tell which update it answers.
void Workshop_OnSubmitItemUpdate(int32_t id, SubmitItemUpdateResult_t* p, bool ioFailure, const std::string&) {
  const int32_t map = EventMap(id, "ugc_update_item");
  DsApi_MapAddDouble(map, "result", ResultOf(p->result, ioFailure));
  DsApi_MapAddDouble(map, "legal_agreement_required", p->userNeedsToAcceptWorkshopLegalAgreement ? 1 : 0);
  Async_PostEvent(map, 69);
}

void Workshop_OnSubscribeItem(int32_t id, RemoteStorageSubscribePublishedFileResult_t* p, bool ioFailure,
                              const std::string&) {
  const int32_t map = EventMap(id, "ugc_subscribe_item");
  DsApi_MapAddDouble(map, "result", ResultOf(p->result, ioFailure));
  DsApi_MapAddInt64(map, "published_file_id", static_cast<int64_t>(p->publishedFileId));
  Async_PostEvent(map, 69);
}

void Workshop_OnUnsubscribeItem(int32_t id, RemoteStorageUnsubscribePublishedFileResult_t* p, bool ioFailure,
                                const std::string&) {
  const int32_t map = EventMap(id, "ugc_unsubscribe_item");
  DsApi_MapAddDouble(map, "result", ResultOf(p->result, ioFailure));
  DsApi_MapAddInt64(map, "published_file_id", static_cast<int64_t>(p->publishedFileId));
  Async_PostEvent(map, 69);
}

void Workshop_OnDownload(int32_t id, RemoteStorageDownloadUGCResult_t* p, bool ioFailure,
                         const std::string& destination) {
  const int32_t map = EventMap(id, "ugc_download");
  DsApi_MapAddDouble(map, "result", ResultOf(p->result, ioFailure));
  DsApi_MapAddString(map, "original_filename", Steam_BoundedText(p->fileName, sizeof(p->fileName)).c_str());
  // This is the name the caller passed to Workshop_Download, not the full path it was resolved to.
  DsApi_MapAddString(map, "dest_filename", destination.c_str());
  DsApi_MapAddInt64(map, "ugc_handle", static_cast<int64_t>(p->file));
  Async_PostEvent(map, 69);
}

// Writes one item's details under the same keys for a query result and for a single details
// request, so a key changed here changes both events.
void Workshop_AddDetailsToMap(int32_t map, const SteamUGCDetails_t& d) {
  DsApi_MapAddInt64(map, "published_file_id", static_cast<int64_t>(d.publishedFileId));
  DsApi_MapAddDouble(map, "result", d.result);
  DsApi_MapAddDouble(map, "file_type", d.fileType);
  DsApi_MapAddDouble(map, "creator_app_id", d.creatorAppId);
  DsApi_MapAddDouble(map, "consumer_app_id", d.consumerAppId);
  // The texts are fixed-size arrays inside Steam's struct, so each is read with the size of its
  // array as the limit.
  DsApi_MapAddString(map, "title", Steam_BoundedText(d.title, sizeof(d.title)).c_str());
  DsApi_MapAddString(map, "description", Steam_BoundedText(d.description, sizeof(d.description)).c_str());
  DsApi_MapAddInt64(map, "steam_id_owner", static_cast<int64_t>(d.steamIdOwner));
  DsApi_MapAddDouble(map, "time_created", d.timeCreated);
  DsApi_MapAddDouble(map, "time_updated", d.timeUpdated);
  DsApi_MapAddDouble(map, "time_added_to_user_list", d.timeAddedToUserList);
  DsApi_MapAddDouble(map, "visibility", d.visibility);
  DsApi_MapAddDouble(map, "banned", d.banned ? 1 : 0);
  DsApi_MapAddDouble(map, "accepted_for_use", d.acceptedForUse ? 1 : 0);
  DsApi_MapAddDouble(map, "tags_truncated", d.tagsTruncated ? 1 : 0);
  DsApi_MapAddString(map, "tags", Steam_BoundedText(d.tags, sizeof(d.tags)).c_str());
  DsApi_MapAddInt64(map, "handle_file", static_cast<int64_t>(d.file));
  DsApi_MapAddInt64(map, "handle_preview_file", static_cast<int64_t>(d.previewFile));
  DsApi_MapAddString(map, "filename", Steam_BoundedText(d.fileName, sizeof(d.fileName)).c_str());
  DsApi_MapAddDouble(map, "file_size", d.fileSize);
  DsApi_MapAddDouble(map, "preview_file_size", d.previewFileSize);
  DsApi_MapAddString(map, "url", Steam_BoundedText(d.url, sizeof(d.url)).c_str());
  DsApi_MapAddDouble(map, "votes_up", d.votesUp);
  DsApi_MapAddDouble(map, "votes_down", d.votesDown);
  DsApi_MapAddDouble(map, "score", static_cast<double>(d.score));
  DsApi_MapAddDouble(map, "num_children", d.numChildren);
  // The low 32 bits of a Steam id are the account number: 0x0110000100000005 gives 5. The value is
  // then read as signed, so a low half of 0xFFFFFFFF gives -1.
  DsApi_MapAddDouble(map, "account_id_owner", static_cast<int32_t>(static_cast<uint32_t>(d.steamIdOwner)));
}

void Workshop_OnQueryCompleted(int32_t id, SteamUGCQueryCompleted_t* p, bool ioFailure, const std::string&) {
  const double result = ResultOf(p->result, ioFailure);
  const int32_t map = EventMap(id, "ugc_query");
  DsApi_MapAddDouble(map, "result", result);
  DsApi_MapAddDouble(map, "num_results", p->numResultsReturned);
  DsApi_MapAddDouble(map, "total_matching", p->totalMatchingResults);
  DsApi_MapAddInt64(map, "ugc_query_handle", static_cast<int64_t>(p->handle));
  DsApi_MapAddDouble(map, "cached_data", p->cachedData ? 1 : 0);
  // Without a success, or with no results, the event has no results_list key at all, so a receiver
  // must check for it before use.
  if (result == 1 && p->numResultsReturned > 0 && UGC()) {
    const int32_t list = DsApi_ListCreate();
    DsApi_MapAddList(map, "results_list", list);
    auto* details = new SteamUGCDetails_t();
    for (uint32_t i = 0; i < p->numResultsReturned; ++i) {
      // The one struct is reused for all results; clearing it keeps the previous item's values out
      // of the next.
      std::memset(details, 0, sizeof(*details));
      // An item that can't be read is skipped, so the list can be shorter than num_results.
      if (!UGC()->GetQueryUGCResult(p->handle, i, details)) continue;
      const int32_t item = DsApi_MapCreate();
      Workshop_AddDetailsToMap(item, *details);
      DsApi_ListAddMap(list, item);
    }
    delete details;
  }
  // Must come after the loop, which reads the results through this handle. It also runs when the
  // query failed. The ugc_query_handle in the event is therefore already released and can't be
  // sent again.
  if (UGC()) UGC()->ReleaseQueryUGCRequest(p->handle);
  Async_PostEvent(map, 69);
}

void Workshop_OnItemDetails(int32_t id, SteamUGCRequestUGCDetailsResult_t* p, bool ioFailure, const std::string&) {
  const double result = ResultOf(p->details.result, ioFailure);
  const int32_t map = EventMap(id, "ugc_item_details");
  DsApi_MapAddDouble(map, "result", result);
  DsApi_MapAddDouble(map, "cached_data", p->cachedData ? 1 : 0);
  // This adds "result" to the map a second time, but only when it is 1, so both values agree. On
  // failure the event has just the result and cached_data besides its id and type.
  if (result == 1) Workshop_AddDetailsToMap(map, p->details);
  Async_PostEvent(map, 69);
}

// The ids of the subscribed items, at most as many as the library counted.
std::vector<PublishedFileId_t> SubscribedItems(uint32_t count) {
  std::vector<PublishedFileId_t> ids(count);
  uint32_t got = UGC()->GetSubscribedItems(ids.data(), count);
  // If 5 were counted and 3 returned, the list is cut to 3. A returned number above the count is
  // lowered first, as resize would otherwise append ids of 0 that Steam never gave.
  if (got > count) got = count;
  ids.resize(got);
  return ids;
}

}  // namespace

void Steam_UGC_Init() {
  // Created before the check for a missing interface, so it exists even when init stops early;
  // Steam_UGC_Shutdown frees it in both cases.
  g_ugcCallbacks = new CUGCCallbacks();
  if (Steam_LoggedOn()) {
    DebugConsole->Output("Logged in steam user id %" PRId64 "\n",
                         static_cast<int64_t>(Steam_Interfaces().User()->GetSteamID()));
  }
  if (!UGC()) {
    DebugConsole->Output("SteamUGC is NULL, stopping init\n");
    return;
  }
  const uint32_t n = UGC()->GetNumSubscribedItems();
  DebugConsole->Output("Found %d subscribed items\n", static_cast<int32_t>(n));
  if (n == 0) return;
  // Covers items installed before this start; those installed while the game runs come through
  // OnItemInstalled.
  for (PublishedFileId_t id : SubscribedItems(n)) Workshop_AllowItemFolder(id);
}

void Steam_UGC_Shutdown() {
  // Handlers are deleted without calling their events, so open requests end silently. Their
  // destructors don't touch g_handlers, which keeps this loop valid.
  for (ResultHandlerBase* h : g_handlers) delete h;
  g_handlers.clear();
  delete g_ugcCallbacks;
  g_ugcCallbacks = nullptr;
}

void Workshop_AllowFolder(const char* path, uint32_t state) {
  std::string folder = path ? path : "";
  // For a legacy item Steam reports the path of the item's single file instead of a folder, so the
  // folder around it is used.
  if (state & kItemStateLegacy) folder = File_GetDirectory(folder);
  std::string normal;
  if (!NormalisedFolder(folder, &normal)) return;
  // The same folder can come here many times, for instance with each Workshop_GetItemInstallInfo
  // call, and is added only once. The closing separator marks the end of the folder name: "/w/12/"
  // is a prefix of "/w/12/a" but not of "/w/123/a".
  if (PathList_WriteCovers(normal + "/")) return;
  DebugConsole->Output("Adding Workshop Item to whitelist: %s\n", normal.c_str());
  PathList_AddWrite(normal + "/", true);
}

// Returns the request id; the new item's id comes later in the ugc_create_item event.
int32_t Workshop_CreateItem(AppId_t app, int32_t fileType) {
  return CResultHandler<CreateItemResult_t>::Start(UGC()->CreateItem(app, fileType), Workshop_OnCreateItem);
}

// Opens an update and returns its handle. The SetItem functions below only collect changes on that
// handle, and nothing reaches the workshop until Workshop_SubmitItemUpdate.
UGCUpdateHandle_t Workshop_StartItemUpdate(AppId_t app, PublishedFileId_t id) { return UGC()->StartItemUpdate(app, id); }

int32_t Workshop_SetItemTitle(UGCUpdateHandle_t handle, const char* title) {
  return UGC()->SetItemTitle(handle, title) ? 1 : 0;
}

int32_t Workshop_SetItemDescription(UGCUpdateHandle_t handle, const char* description) {
  return UGC()->SetItemDescription(handle, description) ? 1 : 0;
}

int32_t Workshop_SetItemVisibility(UGCUpdateHandle_t handle, int32_t visibility) {
  return UGC()->SetItemVisibility(handle, visibility) ? 1 : 0;
}

int32_t Workshop_SetItemTags(UGCUpdateHandle_t handle, const RValue* array) {
  // Only the first row of the array is used, and anything but an array with such a row gives 0.
  if (!array || array->Kind() != VALUE_ARRAY || !array->arr || array->arr->rowCount < 1 || !array->arr->rows) return 0;
  const RefArrayRow& row = array->arr->rows[0];
  std::vector<const char*> tags;
  // A row of numbers holds no string.
  for (int32_t i = 0; i < row.length && !RefArrayRow_HoldsNumbers(row); ++i) {
    // Reading the block as RValues is valid only because the loop condition has ruled out a row of
    // plain numbers.
    const RValue* item = reinterpret_cast<const RValue*>(row.block) + i;
    // Other kinds are skipped without an error: "a", 5, "b" gives the two tags "a" and "b".
    if (item->Kind() != VALUE_STRING) continue;
    // The pointer is kept, not the text, so the array must stay unchanged until SetItemTags has
    // returned.
    const char* text = RValue_GetString(item);
    tags.push_back(text ? text : "");
  }
  // With no string found Steam isn't called, so an empty array leaves the tags as they were.
  if (tags.empty()) return 0;
  const SteamParamStringArray_t param{tags.data(), static_cast<int32_t>(tags.size())};
  return UGC()->SetItemTags(handle, &param) ? 1 : 0;
}

int32_t Workshop_SetItemContent(UGCUpdateHandle_t handle, const char* folder) {
  std::string path = LoadSave_GetSavePath(folder);
  // The save area is tried first and the bundle second; an empty path counts as not found in both.
  if (path.empty() || !Directory_Exists(path)) {
    path = LoadSave_GetBundlePath(folder);
    if (path.empty() || !Directory_Exists(path)) {
      DebugConsole->Output("ERROR:failed to find content directory %s\n", folder);
      return 0;
    }
  }
  DebugConsole->Output("Found content directory: %s\n", path.c_str());
  const bool ok = UGC()->SetItemContent(handle, path.c_str());
  DebugConsole->Output("SetItemContent result=%d\n", ok ? 1 : 0);
  return ok ? 1 : 0;
}

int32_t Workshop_SetItemPreview(UGCUpdateHandle_t handle, const char* file) {
  std::string path;
  if (LoadSave_SaveFileExists(file)) {
    path = LoadSave_GetSavePath(file);
  } else if (LoadSave_BundleFileExists(file)) {
    path = LoadSave_GetBundlePath(file);
  } else {
    DebugConsole->Output("ERROR:failed to find preview file %s\n", file);
    return 0;
  }
  DebugConsole->Output("found preview file: %s\n", path.c_str());
  const bool ok = UGC()->SetItemPreview(handle, path.c_str());
  DebugConsole->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
  return ok ? 1 : 0;
}

// Sends the collected changes with the note. The returned request id comes back in the
// ugc_update_item event.
int32_t Workshop_SubmitItemUpdate(UGCUpdateHandle_t handle, const char* note) {
  return CResultHandler<SubmitItemUpdateResult_t>::Start(UGC()->SubmitItemUpdate(handle, note),
                                                         Workshop_OnSubmitItemUpdate);
}

// Fills the map with the current state of a submitted update. It returns 1 whatever the status is,
// so the caller has to look at status_code; with a negative mapId nothing is reported.
int32_t Workshop_GetItemUpdateProgress(UGCUpdateHandle_t handle, int32_t mapId) {
  uint64_t processed = 0;
  uint64_t total = 0;
  const int32_t status = UGC()->GetItemUpdateProgress(handle, &processed, &total);
  if (mapId >= 0) {
    // Indexed by Steam's status value, so the order must match it: 3 gives "UploadingContent".
    // Values outside 0 to 5, such as -1 or 6, become "unknown" below.
    static const char* const kStatus[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                          "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
    DsApi_MapClear(mapId);
    DsApi_MapAddDouble(mapId, "status_code", status);
    DsApi_MapAddString(mapId, "status_string", status >= 0 && status <= 5 ? kStatus[status] : "unknown");
    DsApi_MapAddDouble(mapId, "bytes_processed", static_cast<double>(processed));
    DsApi_MapAddDouble(mapId, "bytes_total", static_cast<double>(total));
  }
  return 1;
}

// The ugc_subscribe_item event answers only the subscription. That the files are in place is
// announced separately by ugc_item_installed.
int32_t Workshop_SubscribeItem(PublishedFileId_t id) {
  return CResultHandler<RemoteStorageSubscribePublishedFileResult_t>::Start(UGC()->SubscribeItem(id),
                                                                            Workshop_OnSubscribeItem);
}

// The answer, ugc_unsubscribe_item, carries the returned id; the similarly named
// ugc_item_unsubscribed is an announcement and has none.
int32_t Workshop_UnsubscribeItem(PublishedFileId_t id) {
  return CResultHandler<RemoteStorageUnsubscribePublishedFileResult_t>::Start(UGC()->UnsubscribeItem(id),
                                                                              Workshop_OnUnsubscribeItem);
}

uint32_t Workshop_GetNumSubscribedItems() { return UGC()->GetNumSubscribedItems(); }

int32_t Workshop_GetSubscribedItems(int32_t listId) {
  if (listId < 0) return 0;
  const uint32_t n = UGC()->GetNumSubscribedItems();
  // Cleared before the test for zero, so a player without subscriptions gets an empty list and not
  // the old content.
  DsApi_ListClear(listId);
  if (n == 0) return 0;
  const std::vector<PublishedFileId_t> ids = SubscribedItems(n);
  for (PublishedFileId_t id : ids) DsApi_ListAddInt64(listId, static_cast<int64_t>(id));
  // Returns the number of ids really added, which can be lower than the number Steam counted.
  return static_cast<int32_t>(ids.size());
}

int32_t Workshop_GetItemInstallInfo(PublishedFileId_t id, int32_t mapId) {
  const uint32_t state = UGC()->GetItemState(id);
  uint64_t size = 0;
  uint32_t stamp = 0;
  char folder[512];
  folder[0] = '\0';
  const bool ok = UGC()->GetItemInstallInfo(id, &size, folder, sizeof(folder), &stamp);
  folder[sizeof(folder) - 1] = '\0';
  if (mapId >= 0) {
    // The map is emptied even when the item isn't installed, so no values of an earlier item
    // remain.
    DsApi_MapClear(mapId);
    if (ok) {
      DsApi_MapAddDouble(mapId, "size_on_disk", static_cast<double>(size));
      DsApi_MapAddDouble(mapId, "legacy_item", (state & kItemStateLegacy) ? 1 : 0);
      DsApi_MapAddString(mapId, "folder", folder);
    }
  }
  // Asking about an installed item also opens its folder for writing, even when no map was given.
  if (ok) Workshop_AllowFolder(folder, state);
  return ok ? 1 : 0;
}

// Returns 0 and leaves a given map empty when Steam has no download information for the item.
// Otherwise the two flags come from the state mask and the byte counts from the download.
int32_t Workshop_GetItemUpdateInfo(PublishedFileId_t id, int32_t mapId) {
  uint64_t downloaded = 0;
  uint64_t total = 0;
  const bool ok = UGC()->GetItemDownloadInfo(id, &downloaded, &total);
  const uint32_t state = UGC()->GetItemState(id);
  if (mapId >= 0) {
    DsApi_MapClear(mapId);
    if (ok) {
      DsApi_MapAddDouble(mapId, "needs_update", (state & kItemStateNeedsUpdate) ? 1 : 0);
      DsApi_MapAddDouble(mapId, "is_downloading", (state & kItemStateDownloading) ? 1 : 0);
      DsApi_MapAddDouble(mapId, "bytes_downloaded", static_cast<double>(downloaded));
      DsApi_MapAddDouble(mapId, "bytes_total", static_cast<double>(total));
    }
  }
  return ok ? 1 : 0;
}

int32_t Workshop_Download(UGCHandle_t file, const char* name) {
  // The destination must stay in the save area; the resolution reports a
  // name that would leave it.
  const std::string path = LoadSave_GetSavePath(name);
  // -1 says that no request was made; no event follows.
  if (path.empty() || path.size() > kPathLimit) return -1;
  // Kept for the event only, cut to a limit of 1024; the download itself uses the full resolved
  // path.
  const std::string destination = Steam_BoundedText(name, 1024);
  return CResultHandler<RemoteStorageDownloadUGCResult_t>::Start(
      Steam_Interfaces().RemoteStorage()->UGCDownloadToLocation(file, path.c_str(), 0), Workshop_OnDownload,
      destination);
}

// Only prepares the query; it runs when the returned handle is given to Workshop_SendQuery. The
// cast to signed keeps all 64 bits, so Steam's invalid handle, which has all bits set, comes out
// as -1. Steam counts pages from 1, and a negative page would turn into a huge one in the cast.
int64_t Workshop_CreateQueryUser(uint32_t accountId, int32_t listType, int32_t matchType, int32_t sortOrder,
                                 AppId_t creatorApp, AppId_t consumerApp, int32_t page) {
  return static_cast<int64_t>(UGC()->CreateQueryUserUGCRequest(accountId, listType, matchType, sortOrder, creatorApp,
                                                               consumerApp, static_cast<uint32_t>(page)));
}

int64_t Workshop_CreateQueryAll(int32_t queryType, int32_t matchType, AppId_t creatorApp, AppId_t consumerApp,
                                int32_t page) {
  return static_cast<int64_t>(
      UGC()->CreateQueryAllUGCRequest(queryType, matchType, creatorApp, consumerApp, static_cast<uint32_t>(page)));
}

// Each handle is good for one sending, because Workshop_OnQueryCompleted releases it once the
// answer is there. To repeat a query or fetch the next page, create a new one.
int32_t Workshop_SendQuery(UGCQueryHandle_t handle) {
  return CResultHandler<SteamUGCQueryCompleted_t>::Start(UGC()->SendQueryUGCRequest(handle),
                                                         Workshop_OnQueryCompleted);
}

// Asks for one item without a query handle, so nothing has to be released afterwards. maxAge is
// the age in seconds up to which Steam may answer from its cache; cached_data in the
// ugc_item_details event tells whether it did.
int32_t Workshop_RequestItemDetails(PublishedFileId_t id, uint32_t maxAge) {
  return CResultHandler<SteamUGCRequestUGCDetailsResult_t>::Start(UGC()->RequestUGCDetails(id, maxAge),
                                                                  Workshop_OnItemDetails);
}
