// Steam statistics, achievements and leaderboards.
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/console.h"
#include "ds/base64.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_api.h"
#include "io/async_request.h"
#include "services/steam_wrapper.h"

namespace {

// Bridges the running game to Steam's statistics, achievements and leaderboards. Statistic calls
// are refused until Steam has delivered the current values; successful writes mark a shared state
// dirty, and a separate store call sends them. A leaderboard must first be resolved from its name
// to a Steam handle, so a request for an unresolved board waits in a linked queue until the lookup
// result sends it on or drops it. Results come back through heap-allocated handlers that delete
// themselves when finished. An upload reports by posting an event map, while a download fills a
// request record whose completion function builds the event map. Initialisation comes before any
// of this, and shutdown frees the callbacks, waiting handlers, boards and queue.
constexpr int kSteamUserstatsNameBlock = 128;
constexpr int kMaxEntries = 100;
constexpr int kMaxDetails = 64;
constexpr int kMaxDetailBytes = 256;
constexpr int32_t kKeepBest = 1;

ISteamUserStats* Stats() { return Steam_Interfaces().UserStats(); }

// Steam can deliver stats callbacks that carry another game's id, so each stats handler tests this
// first and ignores a mismatch.
bool OurGame(uint64_t gameId) { return gameId == static_cast<uint64_t>(Steam_RunningAppId()); }

// ---- statistics ----------------------------------------------------------------

class UserStatCallbacks {
 public:
  // Each CCallback member registers itself with Steam for this object's address when constructed
  // and unregisters when destroyed. The object must therefore stay in place for as long as
  // callbacks are wanted.
  UserStatCallbacks()
      : stored_(this, &UserStatCallbacks::OnUserStatsStored),
        achievementStored_(this, &UserStatCallbacks::OnAchievementStored),
        received_(this, &UserStatCallbacks::OnUserStatsReceived) {}

  void OnUserStatsStored(UserStatsStored_t* p);
  void OnAchievementStored(UserAchievementStored_t* p);
  void OnUserStatsReceived(UserStatsReceived_t* p);

 private:
  CCallback<UserStatCallbacks, UserStatsStored_t> stored_;
  CCallback<UserStatCallbacks, UserAchievementStored_t> achievementStored_;
  CCallback<UserStatCallbacks, UserStatsReceived_t> received_;
};

// statsReceived gates the reads and writes of statistics, and statsChanged records writes not yet
// handed to StoreStats. The callbacks object is owned here, created by Steam_UserStats_Init and
// deleted by Steam_UserStats_Shutdown.
struct UserStatsState {
  bool statsReceived = false;
  bool statsChanged = false;
  UserStatCallbacks* callbacks = nullptr;
};
UserStatsState g_stats;

void UserStatCallbacks::OnUserStatsReceived(UserStatsReceived_t* p) {
  if (!OurGame(p->gameId)) return;
  if (p->result == kSteamResultOK) {
    DebugConsole->Output("Received stats and achievements from Steam\n");
    // This is what opens the StatsUsable gate. After a failed result the flag keeps its value, so
    // if no earlier reply succeeded the getters and setters go on returning 0.
    g_stats.statsReceived = true;
  } else {
    DebugConsole->Output("RequestStats - failed: %d\n", p->result);
  }
}

void UserStatCallbacks::OnUserStatsStored(UserStatsStored_t* p) {
  if (!OurGame(p->gameId)) return;
  if (p->result == kSteamResultOK) {
    DebugConsole->Output("StoreStats - success\n");
  } else if (p->result == kSteamResultInvalidParam) {
    DebugConsole->Output("StoreStats - some failed to validate\n");
  } else {
    DebugConsole->Output("Error storing stats\n");
  }
}

void UserStatCallbacks::OnAchievementStored(UserAchievementStored_t* p) {
  if (!OurGame(p->gameId)) return;
  DebugConsole->Output("achievement store SUCCESS\n");
}

// The Steam call is made while evaluating the argument, so ok is its outcome. Only an accepted
// change sets the dirty flag, and a refused one leaves an earlier dirty mark alone.
int32_t Setter(bool ok) {
  if (!ok) return 0;
  g_stats.statsChanged = true;
  return 1;
}

// Callers test this before using Stats(), which covers both a missing interface and values that
// have not arrived yet.
bool StatsUsable() { return g_stats.statsReceived && Stats(); }

// ---- leaderboards ----------------------------------------------------------------

struct Leaderboard {
  // Meaningful only once found is true; until then the entry just records that a lookup for the
  // name is under way.
  SteamLeaderboard_t handle = 0;
  char name[kSteamUserstatsNameBlock] = {};
  bool found = false;
  bool createRequested = false;
};

// A request parked until its board has a handle. Uploads use score, postId and details; downloads
// use requestType, the range and requestId. The node owns the details array, so it has to be
// released through FreeQueued.
struct LeaderboardQueuedRequest {
  char name[kSteamUserstatsNameBlock] = {};
  bool isUpload = false;
  int32_t requestType = 0;
  int32_t score = 0;
  int32_t rangeStart = 0;
  int32_t rangeEnd = 0;
  int32_t requestId = -1;  // download: the record is looked up by id, as it may be gone
  LeaderboardQueuedRequest* next = nullptr;
  int32_t postId = 0;
  int32_t* details = nullptr;
  int32_t detailCount = 0;
};

struct DownloadDetails {
  int32_t count;
  int32_t values[kMaxDetails];
};

// The data block of a download's request record.
struct DownloadResult {
  SteamLeaderboard_t leaderboard;
  char name[kSteamUserstatsNameBlock];
  int32_t entryCount;
  LeaderboardEntry_t entries[kMaxEntries];
  DownloadDetails details[kMaxEntries];
};

// Holds boards by value, so a pointer from FindBoard or Leaderboard_Add is good only until the
// vector grows or an entry is removed.
std::vector<Leaderboard>* g_boards = nullptr;
LeaderboardQueuedRequest* g_queue = nullptr;
int32_t g_postId = 1;

void CopyName(char (&to)[kSteamUserstatsNameBlock], const char* from) {
  // A null name becomes an empty string. The copy below also writes the terminator, so it relies
  // on the bounded text being at most 127 characters for the 128-byte block.
  const std::string text = Steam_BoundedText(from ? from : "", kSteamUserstatsNameBlock);
  std::memcpy(to, text.c_str(), text.size() + 1);
}

Leaderboard* FindBoard(const char* name) {
  if (!g_boards) return nullptr;
  for (Leaderboard& b : *g_boards) {
    if (std::strncmp(b.name, name, kSteamUserstatsNameBlock) == 0) return &b;
  }
  return nullptr;
}

Leaderboard* Leaderboard_Add(const char* name, bool createRequested) {
  if (!g_boards) {
    g_boards = new std::vector<Leaderboard>();
    g_boards->reserve(64);
  }
  // Room grows in steps of 64: with 64 boards stored, adding the 65th first raises the capacity to
  // 128. That moves the entries and invalidates pointers to them.
  if (g_boards->size() == g_boards->capacity()) g_boards->reserve(g_boards->capacity() + 64);
  Leaderboard b;
  CopyName(b.name, name);
  b.createRequested = createRequested;
  g_boards->push_back(b);
  return &g_boards->back();
}

std::string BoardName(SteamLeaderboard_t handle) {
  return Steam_BoundedText(Stats()->GetLeaderboardName(handle), kSteamUserstatsNameBlock);
}

// Every handler waiting for its result is listed, so that the shutdown frees
// those whose results never came.
class PendingHandler {
 public:
  PendingHandler();
  // Virtual because Leaderboard_FreeAll deletes handlers through this base type, and the derived
  // CCallResult member must be destroyed too, which cancels its wait for the result.
  virtual ~PendingHandler();
  // An implicit copy would not go through the constructor that adds the handler to g_pending, so
  // copying is ruled out.
  PendingHandler(const PendingHandler&) = delete;
  PendingHandler& operator=(const PendingHandler&) = delete;
};
std::vector<PendingHandler*> g_pending;
PendingHandler::PendingHandler() { g_pending.push_back(this); }
PendingHandler::~PendingHandler() {
  // A handler takes itself off the list however it is deleted, whether after its own result or by
  // Leaderboard_FreeAll, so the list holds no dangling pointers.
  for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
    if (*it == this) {
      g_pending.erase(it);
      break;
    }
  }
}

class CLeaderboardFindHandler final : public PendingHandler {
 public:
  CLeaderboardFindHandler(const char* name, bool create, int32_t sort, int32_t display)
      : create_(create), sort_(sort), display_(display) {
    // The handler keeps its own copy of the name because the result arrives after the caller has
    // returned, and OnResult uses it to find the board again.
    CopyName(name_, name);
  }
  void Bind(SteamAPICall_t call) { result_.Set(call, this, &CLeaderboardFindHandler::OnResult); }
  void OnResult(LeaderboardFindResult_t* p, bool ioFailure);

 private:
  CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> result_;
  char name_[kSteamUserstatsNameBlock];
  bool create_;
  int32_t sort_;
  int32_t display_;
};

class CLeaderboardUploadHandler final : public PendingHandler {
 public:
  explicit CLeaderboardUploadHandler(int32_t postId) : postId_(postId) {}
  // An invalid call handle will never produce a result, so the handler deletes itself at once.
  // Callers must not touch the handler after Bind.
  void Bind(SteamAPICall_t call) {
    if (call == kSteamAPICallInvalid) {
      delete this;
      return;
    }
    result_.Set(call, this, &CLeaderboardUploadHandler::OnResult);
  }
  void OnResult(LeaderboardScoreUploaded_t* p, bool ioFailure);

 private:
  CCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> result_;
  int32_t postId_;
};

class CLeaderboardDownloadHandler final : public PendingHandler {
 public:
  // Stores the id and not the record's address, so a record freed while Steam is working is
  // noticed as a failed lookup.
  explicit CLeaderboardDownloadHandler(int32_t requestId) : requestId_(requestId) {}
  void Bind(SteamAPICall_t call) {
    if (call == kSteamAPICallInvalid) {
      delete this;
      return;
    }
    result_.Set(call, this, &CLeaderboardDownloadHandler::OnResult);
  }
  void OnResult(LeaderboardScoresDownloaded_t* p, bool ioFailure);

 private:
  CCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> result_;
  int32_t requestId_;
};

void StartFind(const char* name, bool create, int32_t sort, int32_t display) {
  const SteamAPICall_t call =
      create ? Stats()->FindOrCreateLeaderboard(name, sort, display) : Stats()->FindLeaderboard(name);
  auto* handler = new CLeaderboardFindHandler(name, create, sort, display);
  handler->Bind(call);
}

void ForgetFindHandler(CLeaderboardFindHandler* handler) { delete handler; }

// Whether the board's handle is known; a lookup starts for a new name.
bool Leaderboard_GetOrFind(const char* name, SteamLeaderboard_t* handle) {
  // A known name never starts a second lookup here. While the first is pending the function
  // returns false and leaves the handle untouched, and the caller is expected to queue its
  // request.
  if (Leaderboard* b = FindBoard(name)) {
    if (!b->found) return false;
    *handle = b->handle;
    return true;
  }
  // The entry has to exist before the result arrives, since the find handler gives up when it
  // cannot find the name among the boards. The two zeros passed on are unused for a plain find.
  Leaderboard_Add(name, false);
  StartFind(name, false, 0, 0);
  return false;
}

void Leaderboard_FindOrCreate(const char* name, int32_t sort, int32_t display) {
  Leaderboard* b = FindBoard(name);
  // Nothing is sent when the board is already resolved or a create request is already out, so
  // repeated calls for one name are harmless. Sort and display then have no effect.
  if (b && (b->found || b->createRequested)) return;
  if (b) {
    b->createRequested = true;
  } else {
    Leaderboard_Add(name, true);
  }
  StartFind(name, true, sort, display);
}

HTTP_REQ_CONTEXT* FindRequest(int32_t id) {
  for (HTTP_REQ_CONTEXT* r = g_asyncRequests; r; r = r->next) {
    if (r->id == id) return r;
  }
  return nullptr;
}

// Frees the node along with its details; a null details pointer, as in downloads, is fine for
// delete[].
void FreeQueued(LeaderboardQueuedRequest* q) {
  delete[] q->details;
  delete q;
}

void SendUpload(SteamLeaderboard_t handle, int32_t score, const int32_t* details, int32_t count, int32_t postId) {
  auto* handler = new CLeaderboardUploadHandler(postId);
  handler->Bind(Stats()->UploadLeaderboardScore(handle, kKeepBest, score, details, count));
}

void SendDownload(SteamLeaderboard_t handle, int32_t type, int32_t start, int32_t end, int32_t requestId) {
  auto* handler = new CLeaderboardDownloadHandler(requestId);
  handler->Bind(Stats()->DownloadLeaderboardEntries(handle, type, start, end));
}

void Leaderboard_SendQueued() {
  // link points at the pointer that leads to the current node, so unlinking is the same for the
  // head and for later nodes. With A, B, C queued and only B resolved, A's next is set to C and
  // the walk carries on at C.
  for (LeaderboardQueuedRequest** link = &g_queue; *link;) {
    LeaderboardQueuedRequest* q = *link;
    Leaderboard* b = FindBoard(q->name);
    // Requests for boards still being looked up stay queued for a later pass.
    if (!b || !b->found) {
      link = &q->next;
      continue;
    }
    *link = q->next;
    if (q->isUpload) {
      DebugConsole->Output("Sending queued LB post: %s, %d \n", BoardName(b->handle).c_str(), q->score);
      SendUpload(b->handle, q->score, q->details, q->detailCount, q->postId);
    } else {
      const int32_t id = q->requestId;
      DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", q->name, id, q->requestType,
                           q->rangeStart, q->rangeEnd);
      SendDownload(b->handle, q->requestType, q->rangeStart, q->rangeEnd, id);
    }
    FreeQueued(q);
  }
}

// Drops the queued requests for a board that Steam could not find; requests for other names keep
// their place.
void Leaderboard_FailQueued(const char* name) {
  for (LeaderboardQueuedRequest** link = &g_queue; *link;) {
    LeaderboardQueuedRequest* q = *link;
    if (std::strncmp(q->name, name, kSteamUserstatsNameBlock) != 0) {
      link = &q->next;
      continue;
    }
    *link = q->next;
    if (!q->isUpload) {
      // Only downloads have a request record to finish. Status -1 makes
      // Leaderboard_DownloadComplete build its failure map, and a record that no longer exists is
      // skipped.
      if (HTTP_REQ_CONTEXT* request = FindRequest(q->requestId)) {
        request->httpStatus = -1;
        request->state = kAsyncStateDone;
      }
    }
    FreeQueued(q);
  }
}

void CLeaderboardFindHandler::OnResult(LeaderboardFindResult_t* p, bool ioFailure) {
  Leaderboard* b = FindBoard(name_);
  if (!b) {
    DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", name_);
    ForgetFindHandler(this);
    return;
  }
  if (ioFailure) {
    DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", name_);
    // The same handler is bound to a new call with the original arguments. The board entry stays
    // unresolved, so queued requests keep waiting.
    Bind(create_ ? Stats()->FindOrCreateLeaderboard(name_, sort_, display_) : Stats()->FindLeaderboard(name_));
    return;
  }
  if (p->leaderboardFound) {
    DebugConsole->Output("found leaderboard: %s\n", name_);
    b->handle = p->leaderboard;
    // Must be set, together with the handle, before the queue is processed, because
    // Leaderboard_SendQueued passes over boards that are not found.
    b->found = true;
    ForgetFindHandler(this);
    Leaderboard_SendQueued();
    return;
  }
  DebugConsole->Output("Failed to find leaderboard \"%s\"\n", name_);
  char name[kSteamUserstatsNameBlock];
  // name_ lives inside the handler, which is deleted next, so the name is copied out for the queue
  // cleanup that follows.
  std::memcpy(name, name_, sizeof(name));
  ForgetFindHandler(this);
  Leaderboard_FailQueued(name);
  *b = g_boards->back();
  // The last entry has just been copied over the failed one, so dropping the last removes the
  // failure without shifting the rest: A, B, C with A failing becomes C, B. Later use of the name
  // starts a fresh lookup. No board is added in between, which keeps b valid.
  g_boards->pop_back();
}

void CLeaderboardUploadHandler::OnResult(LeaderboardScoreUploaded_t* p, bool ioFailure) {
  const std::string name = BoardName(p->leaderboard);
  int success = 0;
  int updated = 0;
  if (ioFailure) {
    DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", p->score, name.c_str());
  } else if (!p->success) {
    DebugConsole->Output("Failed to upload score %d to \"%s\"\n", p->score, name.c_str());
  } else {
    success = 1;
    // updated is separate from success: an accepted upload that left the stored score as it was
    // reports success 1 and updated 0.
    updated = p->scoreChanged ? 1 : 0;
    DebugConsole->Output(updated ? "uploaded score %d to lb %s - score was updated\n"
                                 : "uploaded score %d to lb %s - score was not updated\n",
                         p->score, name.c_str());
  }
  const int32_t map = DsApi_MapCreate();
  DsApi_MapAddString(map, "event_type", "leaderboard_upload");
  DsApi_MapAddString(map, "lb_name", name.c_str());
  DsApi_MapAddDouble(map, "success", success);
  DsApi_MapAddDouble(map, "updated", updated);
  // The same number that Steam_UploadScore returned, so the game can match this event to its call.
  DsApi_MapAddDouble(map, "post_id", postId_);
  DsApi_MapAddDouble(map, "score", p->score);
  Async_PostEvent(map, 69);
  delete this;
}

void CLeaderboardDownloadHandler::OnResult(LeaderboardScoresDownloaded_t* p, bool ioFailure) {
  HTTP_REQ_CONTEXT* request = FindRequest(requestId_);
  if (!request) {
    DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
    delete this;
    return;
  }
  // The buffer is about to be treated as a DownloadResult, so one smaller than that struct is
  // handled like an I/O failure.
  if (ioFailure || request->bufferSize < static_cast<int64_t>(sizeof(DownloadResult))) {
    request->httpStatus = -1;
    DebugConsole->Output("Download leaderboard scores: IO Failure\n");
  } else {
    request->httpStatus = 1;
    auto* result = reinterpret_cast<DownloadResult*>(request->buffer);
    std::memset(result, 0, sizeof(*result));
    // Kept within the fixed arrays: -1 becomes 0 and 250 becomes 100, so later loops can trust
    // entryCount as a bound.
    result->entryCount = p->entryCount < 0 ? 0 : (p->entryCount > kMaxEntries ? kMaxEntries : p->entryCount);
    result->leaderboard = p->leaderboard;
    CopyName(result->name, Stats()->GetLeaderboardName(p->leaderboard));
    DebugConsole->Output("got scores for lb:%s %d entries\n", result->name, result->entryCount);
    for (int32_t i = 0; i < result->entryCount; ++i) {
      LeaderboardEntry_t& entry = result->entries[i];
      DownloadDetails& details = result->details[i];
      if (!Stats()->GetDownloadedLeaderboardEntry(p->entries, i, &entry, details.values, kMaxDetails)) {
        // An entry that cannot be read stays in the list with zero values. Its details count then
        // also comes out as 0, so no data is written for it.
        std::memset(&entry, 0, sizeof(entry));
      }
      // Clamped to 0 to 64, the size of values, and EntriesText depends on this when it fills its
      // fixed raw array.
      details.count = entry.details < 0 ? 0 : (entry.details > kMaxDetails ? kMaxDetails : entry.details);
    }
  }
  // Set after the status and the buffer are filled in, so a record marked done already holds its
  // outcome.
  request->state = kAsyncStateDone;
  delete this;
}

// Puts a backslash before quotes and backslashes, so a player name containing a quote does not end
// its JSON string early: a"b becomes a\"b.
void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
}

std::string EntriesText(const DownloadResult& result) {
  std::string text = "{\n\"entries\": [\n";
  ISteamFriends* friends = Steam_Interfaces().Friends();
  char line[256];
  for (int32_t i = 0; i < result.entryCount; ++i) {
    const LeaderboardEntry_t& entry = result.entries[i];
    const DownloadDetails& details = result.details[i];
    std::string name;
    // Without the friends interface the name stays empty, and the entry is still written with its
    // score and rank.
    if (friends) name = Steam_BoundedText(friends->GetFriendPersonaName(entry.steamIdUser), kSteamUserstatsNameBlock);
    text += "{ \"name\":\"";
    AppendEscaped(text, name);
    if (details.count > 0) {
      const size_t bytes = static_cast<size_t>(details.count) * 4;
      uint8_t raw[kMaxDetails * 4];
      for (int32_t d = 0; d < details.count; ++d) {
        // Each value is split into bytes lowest first, whatever the machine's byte order, which
        // mirrors how Steam_UploadScore packs them: 0x04030201 becomes 01 02 03 04.
        const auto v = static_cast<uint32_t>(details.values[d]);
        raw[d * 4] = static_cast<uint8_t>(v);
        raw[d * 4 + 1] = static_cast<uint8_t>(v >> 8);
        raw[d * 4 + 2] = static_cast<uint8_t>(v >> 16);
        raw[d * 4 + 3] = static_cast<uint8_t>(v >> 24);
      }
      // Leaves room for padding and a terminator. For 4 bytes this gives 5 + 4 = 9, exactly 8
      // Base64 characters plus the zero; for the full 256 bytes it gives 345, which is 344 plus
      // the zero.
      std::vector<char> encoded(bytes * 4 / 3 + 4, '\0');
      Base64_Encode(raw, bytes, encoded.data());
      std::snprintf(line, sizeof(line), "\" , \"score\":%d , \"rank\":%d, \"data\":\"", entry.score,
                    entry.globalRank);
      text += line;
      // Appended directly and not through line, since the encoded data can reach 344 characters
      // while line holds 256.
      text += encoded.data();
      text += "\" }";
    } else {
      std::snprintf(line, sizeof(line), "\" , \"score\":%d , \"rank\":%d }", entry.score, entry.globalRank);
      text += line;
    }
    // The comma goes between entries only, because JSON does not allow one after the last.
    text += i + 1 < result.entryCount ? ",\n" : "\n";
  }
  text += "]}";
  return text;
}

// Turns a finished request into the event map, handed back through mapId. A failure still fills in
// every key, with status -1 and zeros, so a reader finds the same keys either way.
int32_t Leaderboard_DownloadComplete(HTTP_REQ_CONTEXT* request, void*, int32_t* mapId) {
  const int32_t map = DsApi_MapCreate();
  DsApi_MapAddDouble(map, "id", request->id);
  DsApi_MapAddString(map, "event_type", "leaderboard_download");
  if (request->httpStatus < 0 || request->bufferSize < static_cast<int64_t>(sizeof(DownloadResult))) {
    DsApi_MapAddDouble(map, "status", -1);
    DsApi_MapAddDouble(map, "lb_name", 0);
    DsApi_MapAddDouble(map, "num_entries", 0);
    DsApi_MapAddDouble(map, "entries", 0);
  } else {
    const auto* result = reinterpret_cast<const DownloadResult*>(request->buffer);
    DsApi_MapAddDouble(map, "status", 0);
    DsApi_MapAddString(map, "lb_name", result->name);
    DsApi_MapAddDouble(map, "num_entries", result->entryCount);
    DsApi_MapAddString(map, "entries", EntriesText(*result).c_str());
  }
  *mapId = map;
  return 69;
}

}  // namespace

void Steam_UserStats_Init() {
  // The callbacks are registered before RequestCurrentStats is called below, so that its reply has
  // a receiver.
  g_stats.callbacks = new UserStatCallbacks();
  // Clears what an earlier session left behind. It also deletes g_boards, so it has to run before
  // the new vector is made.
  Leaderboard_FreeAll();
  g_boards = new std::vector<Leaderboard>();
  g_boards->reserve(64);
  g_stats.statsReceived = false;
  g_stats.statsChanged = false;
  if (Stats()) Stats()->RequestCurrentStats();
}

void Leaderboard_FreeAll() {
  while (!g_pending.empty()) delete g_pending.back();
  delete g_boards;
  g_boards = nullptr;
  while (LeaderboardQueuedRequest* q = g_queue) {
    g_queue = q->next;
    FreeQueued(q);
  }
}

void Steam_UserStats_Shutdown() {
  delete g_stats.callbacks;
  g_stats.callbacks = nullptr;
  Leaderboard_FreeAll();
}

void Steam_StoreStatsIfDirty() {
  if (!g_stats.statsReceived || !g_stats.statsChanged || !Stats()) return;
  DebugConsole->Output("StoreStats called\n");
  // The dirty flag is cleared only if Steam accepted the call; otherwise it stays set and the next
  // call tries again.
  g_stats.statsChanged = !Stats()->StoreStats();
}

int32_t Steam_SetAchievement(const char* name) { return StatsUsable() ? Setter(Stats()->SetAchievement(name)) : 0; }

int32_t Steam_GetAchievement(const char* name) {
  if (!StatsUsable()) return 0;
  bool achieved = false;
  // Gives 1 only when the read succeeds and the achievement is unlocked, so an unknown name and a
  // locked achievement both give 0.
  return Stats()->GetAchievement(name, &achieved) && achieved ? 1 : 0;
}

int32_t Steam_ClearAchievement(const char* name) {
  return StatsUsable() ? Setter(Stats()->ClearAchievement(name)) : 0;
}

int32_t Steam_SetStatInt(const char* name, int32_t value) {
  return StatsUsable() ? Setter(Stats()->SetStatInt(name, value)) : 0;
}

int32_t Steam_SetStatFloat(const char* name, float value) {
  return StatsUsable() ? Setter(Stats()->SetStatFloat(name, value)) : 0;
}

int32_t Steam_SetStatAvgRate(const char* name, float count, double length) {
  return StatsUsable() ? Setter(Stats()->UpdateAvgRateStat(name, count, length)) : 0;
}

// A return of 0 may be the real value, a failed read or values not yet loaded; Steam_StatsReady
// tells whether they have been loaded.
int32_t Steam_GetStatInt(const char* name) {
  if (!StatsUsable()) return 0;
  int32_t value = 0;
  return Stats()->GetStatInt(name, &value) ? value : 0;
}

double Steam_GetStatFloat(const char* name) {
  if (!StatsUsable()) return 0;
  float value = 0;
  return Stats()->GetStatFloat(name, &value) ? static_cast<double>(value) : 0.0;
}

int32_t Steam_ResetAllStats(bool achievementsToo) {
  if (!StatsUsable()) return 0;
  Stats()->ResetAllStats(achievementsToo);
  // A reset counts as a change, so the next Steam_StoreStatsIfDirty call sends it on.
  g_stats.statsChanged = true;
  return 1;
}

int32_t Steam_StatsReady() { return g_stats.statsReceived ? 1 : 0; }

int32_t Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) {
  if (!Steam_LoggedOn()) {
    DebugConsole->Output("Create leaderboard failed: must be logged on\n");
    return 0;
  }
  Leaderboard_FindOrCreate(name, sortMethod, displayType);
  // Means that the request was taken, not that the board exists; the outcome reaches
  // CLeaderboardFindHandler::OnResult later.
  return 1;
}

int32_t Steam_UploadScore(const char* name, int32_t score, int32_t bufferId) {
  if (!Steam_LoggedOn()) {
    DebugConsole->Output("Upload score failed: must be logged on\n");
    return -1;
  }
  int32_t details[kMaxDetailBytes / 4] = {};
  int32_t detailCount = 0;
  if (bufferId >= 0) {
    IBuffer* buffer = Buffer_Get(bufferId);
    if (!buffer) {
      // A missing buffer does not stop the upload; the score goes out with a detail count of 0.
      DebugConsole->Output("buffer index %d does not exist - no data will be uploaded\n", bufferId);
    } else {
      // Only the bytes before the buffer's current position are sent, limited to the buffer's
      // size.
      int32_t bytes = buffer->position;
      if (bytes > buffer->size) bytes = buffer->size;
      if (bytes > 0 && buffer->data) {
        if (bytes > kMaxDetailBytes) {
          DebugConsole->Output(
              "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", bytes);
          bytes = kMaxDetailBytes;
        }
        // Zero-filled, so a length that is not a multiple of 4 is padded with zeros in its last
        // value.
        uint8_t block[kMaxDetailBytes] = {};
        std::memcpy(block, buffer->data, static_cast<size_t>(bytes));
        for (int32_t i = 0; i < kMaxDetailBytes / 4; ++i) {
          // Built lowest byte first: bytes 1, 2, 3, 4 give 0x04030201. The top byte is widened to
          // unsigned before the shift so that values from 0x80 up do not overflow a signed int.
          details[i] = static_cast<int32_t>(block[i * 4] | (block[i * 4 + 1] << 8) | (block[i * 4 + 2] << 16) |
                                            (static_cast<uint32_t>(block[i * 4 + 3]) << 24));
        }
        // Rounds up to whole values: 5 bytes give 2, and the full 256 bytes give 64, the size of
        // details.
        detailCount = (bytes + 3) / 4;
      }
    }
  }
  const int32_t postId = g_postId;
  SteamLeaderboard_t handle = 0;
  if (Leaderboard_GetOrFind(name, &handle)) {
    SendUpload(handle, score, details, detailCount, postId);
  } else {
    auto* q = new LeaderboardQueuedRequest();
    CopyName(q->name, name);
    q->isUpload = true;
    q->score = score;
    q->postId = postId;
    if (detailCount > 0) {
      // The local details array ends with this call, so a queued upload needs its own copy;
      // FreeQueued releases it.
      q->details = new int32_t[static_cast<size_t>(detailCount)];
      std::memcpy(q->details, details, static_cast<size_t>(detailCount) * sizeof(int32_t));
      q->detailCount = detailCount;
    }
    // Nodes are added at the head, so the queue is later walked from the newest request to the
    // oldest.
    q->next = g_queue;
    g_queue = q;
  }
  // The number is used up whether the score was sent or queued, so the next upload gets a
  // different id.
  ++g_postId;
  return postId;
}

int32_t Steam_DownloadScoresOfType(const char* name, int32_t type, int32_t start, int32_t end) {
  if (!Steam_LoggedOn()) {
    DebugConsole->Output("Download scores failed: must be logged on\n");
    return -1;
  }
  // Asks for room for one whole DownloadResult; the result handler and
  // Leaderboard_DownloadComplete both compare bufferSize with that same size before touching the
  // block.
  auto* request = new HTTP_REQ_CONTEXT(nullptr, static_cast<int32_t>(sizeof(DownloadResult)),
                                       Leaderboard_DownloadComplete, nullptr, nullptr, false);
  request->httpStatus = 0;
  SteamLeaderboard_t handle = 0;
  if (Leaderboard_GetOrFind(name, &handle)) {
    SendDownload(handle, type, start, end, request->id);
  } else {
    auto* q = new LeaderboardQueuedRequest();
    CopyName(q->name, name);
    q->requestType = type;
    q->rangeStart = start;
    q->rangeEnd = end;
    // The queue and the handler refer to the record by this id, which is also returned to the game
    // and repeated as "id" in the finished event.
    q->requestId = request->id;
    q->next = g_queue;
    g_queue = q;
  }
  return request->id;
}
