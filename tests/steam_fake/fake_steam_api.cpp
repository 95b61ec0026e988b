// A stand-in for the Steam client library, speaking the run-time's own Steam
// layer. Its state comes from the control file named by QZ_FAKE_STEAM_CONTROL
// (one "key values" line each), and it appends what the run-time asked of it
// to the file named by QZ_FAKE_STEAM_LOG. Callbacks and call results fire
// inside SteamAPI_RunCallbacks, call results one frame after their call.
//
// Control keys:
//   init_fail                    SteamAPI_InitSafe fails
//   logged_off                   the user is not logged on
//   app_id N                     the running app id (480)
//   stats_result N               result of the stats-received callback (1)
//   stats_frame N                frame of that callback (1)
//   stat NAME N / achievement NAME   stats and achievements the game defines
//   store_refuse N               StoreStats refuses its first N calls
//   board NAME ENTRIES DETAILS   a leaderboard, its entries and their detail counts
//   persona ID NAME              a user's persona name (the rest of the line)
//   persona_unknown              RequestUserInformation starts a request
//   item ID STATE FOLDER         a subscribed item and its install folder (rest of line)
//   installed FRAME APP ID       an ItemInstalled callback
//   subscribed FRAME APP ID      a PublishedFileSubscribed callback
//   cloud NAME TEXT              a cloud file
//   screenshot FRAME             the player's screenshot key
//   overlay FRAME 0|1            the overlay opens or closes
//   query_results N              results of every workshop query
//   no_interface VERSION         the client does not give that interface
//   io_fail N                    the first N call results report an input/output failure
//   overlong                     texts fill their blocks without an end, counts run past them
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/steam_api.h"

// The library is loaded by name at run time, so each entry needs C linkage for an unmangled symbol
// and default visibility to stay findable when the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One subscribed workshop item: state goes back unchanged from GetItemState, folder from
// GetItemInstallInfo.
struct Item {
  uint32_t state = 0;
  std::string folder;
};
// The position of a board in the boards list decides its handle, so boards are only appended,
// never removed or reordered.
struct Board {
  std::string name;
  int entries = 0;
  int details = 0;
};
// A callback waiting for its frame. The data is a byte copy of the callback struct, so structs of
// different types share one list and id tells the receivers which one it is.
struct Scheduled {
  int frame;
  int32_t id;
  std::vector<uint8_t> data;
};
// The outcome of an asynchronous call, already worked out when the call is made and held back
// until readyFrame or until someone registers for it, whichever is later.
struct PendingResult {
  SteamAPICall_t call;
  int readyFrame;
  std::vector<uint8_t> data;
};

// All the state the fake interfaces share. The defaults describe a working client with a logged-on
// user and no content, and LoadControl changes them before the first init call returns.
struct FakeState {
  bool loaded = false;
  bool initFail = false;
  bool loggedOn = true;
  uint32_t appId = 480;
  int statsResult = 1;
  int statsFrame = 1;
  // A stat has an entry in both this map and floatStats, because the control file does not say
  // which type the game will ask for.
  std::map<std::string, int32_t> intStats;
  std::map<std::string, float> floatStats;
  std::map<std::string, bool> achievements;
  int storeRefuse = 0;
  std::vector<Board> boards;
  std::map<uint64_t, std::string> personas;
  bool personaUnknown = false;
  std::map<uint64_t, Item> items;
  // The items map sorts by id, so this list keeps the order of the control file for
  // GetSubscribedItems.
  std::vector<uint64_t> itemOrder;
  std::map<std::string, std::string> cloud;
  int queryResults = 0;
  int ioFailures = 0;
  std::set<std::string> missingInterfaces;
  bool overlong = false;
  std::vector<Scheduled> scheduled;
  std::vector<PendingResult> pending;
  // Keyed by object, so an object has one id at a time, and registering it again replaces the id.
  std::map<CCallbackBase*, int32_t> callbacks;
  // Keyed by call, so a call has one receiver. The entry goes away when the result is delivered or
  // the receiver unregisters.
  std::map<SteamAPICall_t, CCallbackBase*> callResults;
  // Starts at 1, so no call gets the number 0. The workshop query handles draw from this counter
  // too.
  SteamAPICall_t nextCall = 1;
  // Counts the runs of SteamAPI_RunCallbacks and is 0 until the first one, so a callback scheduled
  // for frame 1 fires in the first run.
  int frame = 0;
  std::string logPath;
  // Over-long blocks handed back; each is exactly its block long.
  std::vector<char*> blocks;
};
FakeState g;

// Opens and closes the file for each line, so a line is in the file once the call returns, even if
// the process dies soon after. Without a log path nothing is written.
void Log(const std::string& line) {
  if (g.logPath.empty()) return;
  std::ofstream out(g.logPath, std::ios::app);
  out << line << "\n";
}

// Copies the raw bytes, so T must be trivially copyable: a struct with a std::string or an owning
// pointer would not survive it.
template <class T>
std::vector<uint8_t> Bytes(const T& value) {
  std::vector<uint8_t> data(sizeof(T));
  std::memcpy(data.data(), &value, sizeof(T));
  return data;
}

// The frame is the earliest one that may deliver. A frame that has already passed is not lost: it
// fires in the next run of SteamAPI_RunCallbacks.
template <class T>
void Schedule(int frame, const T& value) {
  g.scheduled.push_back({frame, T::kId, Bytes(value)});
}

// Gives the payload a new call number and makes it ready one frame on: a call made while frame is
// 3 has readyFrame 4. The caller therefore has time to register for the number it gets back.
template <class T>
SteamAPICall_t Result(const T& value) {
  const SteamAPICall_t call = g.nextCall++;
  g.pending.push_back({call, g.frame + 1, Bytes(value)});
  return call;
}

// A block of exactly size bytes filled with c and no terminator.
char* Unterminated(size_t size, char c) {
  // The block has no spare byte, so a reader that looks for a terminator leaves the allocation,
  // where a memory checker can notice it.
  char* block = static_cast<char*>(std::malloc(size));
  std::memset(block, c, size);
  g.blocks.push_back(block);
  return block;
}

// Fills a fixed text field inside a result struct. Normally snprintf cuts the text to size - 1
// characters and ends it; in overlong mode every byte is a letter and there is no end.
void FillText(char* to, size_t size, const std::string& text) {
  if (g.overlong) {
    std::memset(to, 'T', size);
    return;
  }
  std::snprintf(to, size, "%s", text.c_str());
}

// Takes what is left of a control line, spaces included. The extraction before it stops at the
// separating space, so one leading space is dropped: after the id in "persona 7 Ann Lee" the rest
// is " Ann Lee", which becomes "Ann Lee".
std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  return rest;
}

// Reads the environment and the control file once per process, because both init entries call it.
// A missing file leaves the defaults, and a line with an unknown key matches no test and is
// skipped.
void LoadControl() {
  if (g.loaded) return;
  g.loaded = true;
  // Read before the control path is checked, so logging works without a control file.
  if (const char* log = std::getenv("QZ_FAKE_STEAM_LOG")) g.logPath = log;
  const char* path = std::getenv("QZ_FAKE_STEAM_CONTROL");
  if (!path) return;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "init_fail") g.initFail = true;
    if (key == "logged_off") g.loggedOn = false;
    if (key == "app_id") in >> g.appId;
    if (key == "stats_result") in >> g.statsResult;
    if (key == "stats_frame") in >> g.statsFrame;
    if (key == "stat") {
      std::string name;
      int32_t v = 0;
      in >> name >> v;
      g.intStats[name] = v;
      // Registers the name as a float too, so GetStatInt and GetStatFloat both find it. A line
      // "stat kills 5" gives 5 and 5.0.
      g.floatStats[name] = static_cast<float>(v);
    }
    if (key == "achievement") {
      std::string name;
      in >> name;
      // An achievement is known from its entry here and starts locked. Names without an entry are
      // refused by the get, set and clear methods.
      g.achievements[name] = false;
    }
    if (key == "store_refuse") in >> g.storeRefuse;
    if (key == "board") {
      Board b;
      in >> b.name >> b.entries >> b.details;
      g.boards.push_back(b);
    }
    if (key == "persona") {
      uint64_t id = 0;
      in >> id;
      g.personas[id] = Rest(in);
    }
    if (key == "persona_unknown") g.personaUnknown = true;
    if (key == "item") {
      uint64_t id = 0;
      Item item;
      in >> id >> item.state;
      item.folder = Rest(in);
      g.items[id] = item;
      g.itemOrder.push_back(id);
    }
    if (key == "installed") {
      int frame = 0;
      ItemInstalled_t p{};
      in >> frame >> p.appId >> p.publishedFileId;
      // Control files give absolute frames, and these lines are read before the first run, so
      // "installed 3 480 77" fires in the third run of SteamAPI_RunCallbacks.
      Schedule(frame, p);
    }
    if (key == "subscribed") {
      int frame = 0;
      RemoteStoragePublishedFileSubscribed_t p{};
      in >> frame >> p.appId >> p.publishedFileId;
      Schedule(frame, p);
    }
    if (key == "cloud") {
      std::string name;
      in >> name;
      g.cloud[name] = Rest(in);
    }
    if (key == "screenshot") {
      int frame = 0;
      in >> frame;
      Schedule(frame, ScreenshotRequested_t{});
    }
    if (key == "overlay") {
      int frame = 0, active = 0;
      in >> frame >> active;
      Schedule(frame, GameOverlayActivated_t{static_cast<uint8_t>(active)});
    }
    if (key == "query_results") in >> g.queryResults;
    if (key == "no_interface") {
      std::string version;
      in >> version;
      g.missingInterfaces.insert(version);
    }
    if (key == "io_fail") in >> g.ioFailures;
    if (key == "overlong") g.overlong = true;
  }
}

// An id without a persona line still gets a name that can be recognised: 1002 becomes "user1002".
std::string PersonaOf(uint64_t id) {
  auto it = g.personas.find(id);
  return it != g.personas.end() ? it->second : "user" + std::to_string(id);
}

// Returns text in a heap block that g.blocks owns, so callers must not free it and must copy what
// they want to keep. The block argument counts only in overlong mode; otherwise the allocation is
// just the text and its terminator.
const char* HandBack(const std::string& text, size_t block) {
  if (g.overlong) return Unterminated(block, 'N');
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  g.blocks.push_back(copy);
  return copy;
}

class FakeUser final : public ISteamUser {
 public:
  bool BLoggedOn() override { return g.loggedOn; }
  SteamId_t GetSteamID() override { return 76561197960265728ull + 42; }
};

class FakeFriends final : public ISteamFriends {
 public:
  const char* GetPersonaName() override { return HandBack("Player One", 128); }
  const char* GetFriendPersonaName(SteamId_t user) override { return HandBack(PersonaOf(user), 128); }
  void ActivateGameOverlay(const char* dialog) override { Log(std::string("ActivateGameOverlay ") + dialog); }
  void ActivateGameOverlayToUser(const char* dialog, SteamId_t user) override {
    Log(std::string("ActivateGameOverlayToUser ") + dialog + " " + std::to_string(user));
  }
  void ActivateGameOverlayToWebPage(const char* url) override { Log(std::string("ActivateGameOverlayToWebPage ") + url); }
  void ActivateGameOverlayToStore(AppId_t app, int32_t flag) override {
    Log("ActivateGameOverlayToStore " + std::to_string(app) + " " + std::to_string(flag));
  }
  // True means that a request has begun. No callback is scheduled for it here, and
  // GetFriendPersonaName answers the same in either case.
  bool RequestUserInformation(SteamId_t, bool) override { return g.personaUnknown; }
};

class FakeUtils final : public ISteamUtils {
 public:
  AppId_t GetAppID() override { return g.appId; }
  bool IsOverlayEnabled() override { return true; }
};

class FakeUserStats final : public ISteamUserStats {
 public:
  // Delivers nothing itself: the outcome comes as a callback on stats_frame. If that frame has
  // passed, it comes in the next run, so a second request is answered too.
  bool RequestCurrentStats() override {
    UserStatsReceived_t p{};
    p.gameId = g.appId;
    p.result = g.statsResult;
    Schedule(g.statsFrame, p);
    Log("RequestCurrentStats");
    return true;
  }
  // An unknown name returns false and leaves *value untouched, so the caller must check the result
  // before using it. GetStatFloat and GetAchievement do the same.
  bool GetStatInt(const char* name, int32_t* value) override {
    auto it = g.intStats.find(name);
    if (it == g.intStats.end()) return false;
    *value = it->second;
    return true;
  }
  bool GetStatFloat(const char* name, float* value) override {
    auto it = g.floatStats.find(name);
    if (it == g.floatStats.end()) return false;
    *value = it->second;
    return true;
  }
  bool SetStatInt(const char* name, int32_t value) override {
    // Only names from the control file can be set. This test must come before the assignment
    // below, since operator[] would create the stat.
    if (!g.intStats.count(name)) return false;
    g.intStats[name] = value;
    // Keeps the float view in step, so a later GetStatFloat sees the integer just set.
    g.floatStats[name] = static_cast<float>(value);
    Log(std::string("SetStatInt ") + name + " " + std::to_string(value));
    return true;
  }
  bool SetStatFloat(const char* name, float value) override {
    if (!g.floatStats.count(name)) return false;
    g.floatStats[name] = value;
    char text[64];
    // Nine significant digits are enough to tell any two floats apart, so the log shows the exact
    // value that arrived.
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    Log(std::string("SetStatFloat ") + name + " " + text);
    return true;
  }
  bool UpdateAvgRateStat(const char* name, float count, double length) override {
    if (!g.floatStats.count(name)) return false;
    // The stored value is the rate of this one call, not a running average: a count of 30 over a
    // length of 60 gives 0.5, whatever was there before.
    g.floatStats[name] = static_cast<float>(count / length);
    return true;
  }
  bool GetAchievement(const char* name, bool* achieved) override {
    auto it = g.achievements.find(name);
    if (it == g.achievements.end()) return false;
    *achieved = it->second;
    return true;
  }
  bool SetAchievement(const char* name) override {
    if (!g.achievements.count(name)) return false;
    g.achievements[name] = true;
    Log(std::string("SetAchievement ") + name);
    return true;
  }
  bool ClearAchievement(const char* name) override {
    if (!g.achievements.count(name)) return false;
    g.achievements[name] = false;
    return true;
  }
  bool StoreStats() override {
    // Logged before the refusal test, so refused attempts show up as well, each with its frame,
    // and the spacing of retries can be read from the log.
    Log("StoreStats frame " + std::to_string(g.frame));
    if (g.storeRefuse > 0) {
      // Each refusal uses up one, and no callback follows it. With store_refuse 2 the first two
      // calls return false and the third is accepted.
      --g.storeRefuse;
      return false;
    }
    UserStatsStored_t p{};
    p.gameId = g.appId;
    p.result = 1;
    Schedule(g.frame + 1, p);
    return true;
  }
  bool ResetAllStats(bool achievementsToo) override {
    // Only the request is recorded; the stats and achievements keep their values.
    Log(std::string("ResetAllStats ") + (achievementsToo ? "1" : "0"));
    return true;
  }
  // An unknown name becomes a new board without entries, so the result always carries a real
  // handle. FindLeaderboard instead reports handle 0 and found 0 for such a name.
  SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override {
    Log(std::string("FindOrCreateLeaderboard ") + name + " " + std::to_string(sort) + " " + std::to_string(display));
    int index = BoardIndex(name);
    if (index < 0) {
      g.boards.push_back({name, 0, 0});
      index = static_cast<int>(g.boards.size()) - 1;
    }
    return Result(LeaderboardFindResult_t{Handle(index), 1});
  }
  SteamAPICall_t FindLeaderboard(const char* name) override {
    Log(std::string("FindLeaderboard ") + name);
    const int index = BoardIndex(name);
    return Result(LeaderboardFindResult_t{index < 0 ? 0 : Handle(index), static_cast<uint8_t>(index >= 0)});
  }
  const char* GetLeaderboardName(SteamLeaderboard_t board) override {
    // Undoes Handle: 102 is the third board, index 2. The range test below also catches handle 0,
    // which gives -100.
    const int index = static_cast<int>(board) - 100;
    if (index < 0 || index >= static_cast<int>(g.boards.size())) return "";
    return HandBack(g.boards[static_cast<size_t>(index)].name, 128);
  }
  // Reports success for any handle and leaves the board's entries as they are. The log line holds
  // the count followed by each detail, so it shows exactly what was passed.
  SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                        const int32_t* details, int32_t count) override {
    std::string line = "UploadLeaderboardScore " + std::to_string(board) + " " + std::to_string(method) + " " +
                       std::to_string(score) + " " + std::to_string(count);
    for (int32_t i = 0; i < count; ++i) line += " " + std::to_string(details[i]);
    Log(line);
    LeaderboardScoreUploaded_t p{};
    p.success = 1;
    p.leaderboard = board;
    p.score = score;
    p.scoreChanged = 1;
    return Result(p);
  }
  // The requested range is only logged: the count reported is the number of entries the board has,
  // or 0 for an unknown handle.
  SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t type, int32_t start,
                                            int32_t end) override {
    Log("DownloadLeaderboardEntries " + std::to_string(board) + " " + std::to_string(type) + " " +
        std::to_string(start) + " " + std::to_string(end));
    const int index = static_cast<int>(board) - 100;
    LeaderboardScoresDownloaded_t p{};
    p.leaderboard = board;
    // The entries handle is the board handle again, which lets GetDownloadedLeaderboardEntry find
    // the board without keeping a record of downloads.
    p.entries = board;
    p.entryCount = index >= 0 && index < static_cast<int>(g.boards.size()) ? g.boards[static_cast<size_t>(index)].entries : 0;
    if (g.overlong) p.entryCount = 100000;
    return Result(p);
  }
  // Makes up the entry from its index, which is not compared with the board's entry count. Index 2
  // gives user 1002, rank 3, score 30 and details 200, 201 and so on.
  bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry,
                                     int32_t* details, int32_t max) override {
    const int board = static_cast<int>(entries) - 100;
    if (board < 0 || board >= static_cast<int>(g.boards.size())) return false;
    entry->steamIdUser = 1000 + static_cast<uint64_t>(index);
    entry->globalRank = index + 1;
    entry->score = 10 * (index + 1);
    entry->details = g.overlong ? 5000 : g.boards[static_cast<size_t>(board)].details;
    entry->ugc = 0;
    // entry->details reports the board's full count, but no more than max values are written: with
    // 5 details and room for 3, the caller reads 5 and has 3.
    for (int32_t d = 0; d < entry->details && d < max; ++d) details[d] = index * 100 + d;
    return true;
  }

 private:
  // Starts at 100, so no board has handle 0, the value FindLeaderboard uses for not found.
  static SteamLeaderboard_t Handle(int index) { return 100 + static_cast<SteamLeaderboard_t>(index); }
  // Returns the index of the first board with this name, or -1. If a name was defined twice, the
  // later board is out of reach by name.
  static int BoardIndex(const char* name) {
    for (size_t i = 0; i < g.boards.size(); ++i) {
      if (g.boards[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
};

class FakeApps final : public ISteamApps {
 public:
  const char* GetCurrentGameLanguage() override { return HandBack("english", 1024); }
  const char* GetAvailableGameLanguages() override { return HandBack("english,danish", 1024); }
};

class FakeRemoteStorage final : public ISteamRemoteStorage {
 public:
  bool FileWrite(const char* name, const void* data, int32_t size) override {
    if (size < 0) return false;
    // Keeps the length with the bytes, so binary data with zero bytes in it comes back whole from
    // FileRead.
    g.cloud[name] = std::string(static_cast<const char*>(data), static_cast<size_t>(size));
    Log(std::string("FileWrite ") + name + " " + std::to_string(size));
    return true;
  }
  int32_t FileRead(const char* name, void* data, int32_t size) override {
    auto it = g.cloud.find(name);
    if (it == g.cloud.end()) return 0;
    // Copies no more than the caller's buffer or the file holds and returns that number, so 0 can
    // mean an empty file as well as a missing one.
    const int32_t n = std::min(size, static_cast<int32_t>(it->second.size()));
    std::memcpy(data, it->second.data(), static_cast<size_t>(n));
    return n;
  }
  bool FileForget(const char* name) override {
    // Only logged: the file stays in the cloud map and still exists for the other methods, unlike
    // after FileDelete.
    Log(std::string("FileForget ") + name);
    return true;
  }
  bool FileDelete(const char* name) override { return g.cloud.erase(name) > 0; }
  SteamAPICall_t FileShare(const char* name) override {
    Log(std::string("FileShare ") + name);
    RemoteStorageFileShareResult_t p{};
    // The call itself always starts; a name that is not in the cloud shows only in the result, as
    // 2 instead of 1.
    p.result = g.cloud.count(name) ? 1 : 2;
    return Result(p);
  }
  bool SetSyncPlatforms(const char* name, uint32_t platforms) override {
    char text[16];
    std::snprintf(text, sizeof(text), "%x", platforms);
    Log(std::string("SetSyncPlatforms ") + name + " " + text);
    return true;
  }
  bool FileExists(const char* name) override { return g.cloud.count(name) > 0; }
  bool FilePersisted(const char* name) override { return g.cloud.count(name) > 0; }
  int32_t GetFileSize(const char* name) override {
    auto it = g.cloud.find(name);
    return it == g.cloud.end() ? 0 : static_cast<int32_t>(it->second.size());
  }
  bool GetQuota(uint64_t* total, uint64_t* available) override {
    *total = 1000000;
    *available = 999000;
    return true;
  }
  bool IsCloudEnabledForAccount() override { return true; }
  bool IsCloudEnabledForApp() override { return true; }
  SteamAPICall_t UGCDownloadToLocation(UGCHandle_t file, const char* location, uint32_t priority) override {
    Log("UGCDownloadToLocation " + std::to_string(file) + " " + location + " " + std::to_string(priority));
    RemoteStorageDownloadUGCResult_t p{};
    p.result = 1;
    p.file = file;
    p.appId = g.appId;
    FillText(p.fileName, sizeof(p.fileName), "cloud_name.dat");
    return Result(p);
  }
  SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, AppId_t app, const char* title,
                                     const char* description, int32_t visibility, const SteamParamStringArray_t*,
                                     int32_t type) override {
    // The brackets around the preview keep an empty one visible in the log.
    Log(std::string("PublishWorkshopFile ") + file + " [" + preview + "] " + std::to_string(app) + " " + title + " " +
        description + " " + std::to_string(visibility) + " " + std::to_string(type));
    RemoteStoragePublishFileResult_t p{};
    p.result = 1;
    p.publishedFileId = 555;
    return Result(p);
  }
};

class FakeScreenshots final : public ISteamScreenshots {
 public:
  ScreenshotHandle AddScreenshotToLibrary(const char* file, const char*, int32_t w, int32_t h) override {
    Log(std::string("AddScreenshotToLibrary ") + file + " " + std::to_string(w) + " " + std::to_string(h));
    return 77;
  }
  void HookScreenshots(bool hook) override { Log(std::string("HookScreenshots ") + (hook ? "1" : "0")); }
};

class FakeUGC final : public ISteamUGC {
 public:
  UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t match, int32_t sort,
                                             AppId_t creator, AppId_t consumer, uint32_t page) override {
    Log("CreateQueryUserUGCRequest " + std::to_string(account) + " " + std::to_string(list) + " " +
        std::to_string(match) + " " + std::to_string(sort) + " " + std::to_string(creator) + " " +
        std::to_string(consumer) + " " + std::to_string(page));
    // The handle uses up a call number, so handles stay distinct and call numbers have gaps: with
    // nextCall at 4 the handle is 9004 and the next call is 5.
    return 9000 + g.nextCall++;
  }
  UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t query, int32_t match, AppId_t creator, AppId_t consumer,
                                            uint32_t page) override {
    Log("CreateQueryAllUGCRequest " + std::to_string(query) + " " + std::to_string(match) + " " +
        std::to_string(creator) + " " + std::to_string(consumer) + " " + std::to_string(page));
    return 9000 + g.nextCall++;
  }
  SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t handle) override {
    SteamUGCQueryCompleted_t p{};
    p.handle = handle;
    p.result = 1;
    // Overlong mode fixes the count at 3, so there are results whose texts can be read even
    // without a query_results line.
    p.numResultsReturned = g.overlong ? 3 : static_cast<uint32_t>(g.queryResults);
    p.totalMatchingResults = p.numResultsReturned;
    return Result(p);
  }
  // Any index succeeds, and the item id follows from it: index 2 describes item 702. The handle is
  // not looked at.
  bool GetQueryUGCResult(UGCQueryHandle_t, uint32_t index, SteamUGCDetails_t* d) override {
    Details(700 + index, d);
    return true;
  }
  bool ReleaseQueryUGCRequest(UGCQueryHandle_t handle) override {
    Log("ReleaseQueryUGCRequest " + std::to_string(handle));
    return true;
  }
  bool AddRequiredTag(UGCQueryHandle_t, const char*) override { return true; }
  bool AddExcludedTag(UGCQueryHandle_t, const char*) override { return true; }
  bool SetReturnLongDescription(UGCQueryHandle_t, bool) override { return true; }
  bool SetReturnTotalOnly(UGCQueryHandle_t, bool) override { return true; }
  bool SetAllowCachedResponse(UGCQueryHandle_t, uint32_t) override { return true; }
  bool SetCloudFileNameFilter(UGCQueryHandle_t, const char*) override { return true; }
  bool SetMatchAnyTag(UGCQueryHandle_t, bool) override { return true; }
  bool SetSearchText(UGCQueryHandle_t, const char* text) override { return text[0] != '\0'; }
  bool SetRankedByTrendDays(UGCQueryHandle_t, uint32_t) override { return true; }
  SteamAPICall_t RequestUGCDetails(PublishedFileId_t id, uint32_t) override {
    SteamUGCRequestUGCDetailsResult_t p{};
    Details(id, &p.details);
    return Result(p);
  }
  SteamAPICall_t CreateItem(AppId_t app, int32_t type) override {
    Log("CreateItem " + std::to_string(app) + " " + std::to_string(type));
    CreateItemResult_t p{};
    p.result = 1;
    p.publishedFileId = 4242;
    p.userNeedsToAcceptWorkshopLegalAgreement = true;
    return Result(p);
  }
  // The update handle carries the item id, so no table of open updates is needed.
  UGCUpdateHandle_t StartItemUpdate(AppId_t, PublishedFileId_t id) override { return id + 1000000; }
  bool SetItemTitle(UGCUpdateHandle_t, const char* title) override {
    Log(std::string("SetItemTitle ") + title);
    return true;
  }
  bool SetItemDescription(UGCUpdateHandle_t, const char*) override { return true; }
  bool SetItemVisibility(UGCUpdateHandle_t, int32_t v) override { return v >= 0 && v <= 2; }
  bool SetItemTags(UGCUpdateHandle_t, const SteamParamStringArray_t* tags) override {
    std::string line = "SetItemTags";
    for (int32_t i = 0; i < tags->numStrings; ++i) line += std::string(" ") + tags->strings[i];
    Log(line);
    return true;
  }
  bool SetItemContent(UGCUpdateHandle_t, const char* folder) override {
    Log(std::string("SetItemContent ") + folder);
    return true;
  }
  bool SetItemPreview(UGCUpdateHandle_t, const char* file) override {
    Log(std::string("SetItemPreview ") + file);
    return true;
  }
  SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t, const char*) override {
    SubmitItemUpdateResult_t p{};
    p.result = 1;
    return Result(p);
  }
  int32_t GetItemUpdateProgress(UGCUpdateHandle_t handle, uint64_t* processed, uint64_t* total) override {
    *processed = 5;
    *total = 10;
    // The status is the last decimal digit of the item id, because the 1000000 added by
    // StartItemUpdate does not change it. Item 4242 has handle 1004242 and status 2, so a test
    // picks the status by picking the id.
    return static_cast<int32_t>(handle % 10);
  }
  SteamAPICall_t SubscribeItem(PublishedFileId_t id) override {
    RemoteStorageSubscribePublishedFileResult_t p{};
    p.result = 1;
    p.publishedFileId = id;
    return Result(p);
  }
  SteamAPICall_t UnsubscribeItem(PublishedFileId_t id) override {
    RemoteStorageUnsubscribePublishedFileResult_t p{};
    p.result = 1;
    p.publishedFileId = id;
    return Result(p);
  }
  // Counts the item lines of the control file. SubscribeItem and UnsubscribeItem report success
  // without changing it.
  uint32_t GetNumSubscribedItems() override { return static_cast<uint32_t>(g.itemOrder.size()); }
  uint32_t GetSubscribedItems(PublishedFileId_t* ids, uint32_t max) override {
    uint32_t n = 0;
    for (uint64_t id : g.itemOrder) {
      if (n == max) break;
      ids[n++] = id;
    }
    // In overlong mode the count exceeds what was written: with 2 items and max 10 it says 60,
    // though only 2 ids are filled in. A caller has to limit it to its own buffer.
    return g.overlong ? max + 50 : n;
  }
  uint32_t GetItemState(PublishedFileId_t id) override {
    auto it = g.items.find(id);
    return it == g.items.end() ? 0 : it->second.state;
  }
  bool GetItemInstallInfo(PublishedFileId_t id, uint64_t* size, char* folder, uint32_t folderSize,
                          uint32_t* stamp) override {
    auto it = g.items.find(id);
    // An unknown item returns false before any output is written, so size, folder and stamp keep
    // what the caller had in them.
    if (it == g.items.end()) return false;
    *size = 1234;
    *stamp = 1;
    if (g.overlong) {
      std::memset(folder, 'F', folderSize);
    } else {
      std::snprintf(folder, folderSize, "%s", it->second.folder.c_str());
    }
    return true;
  }
  bool GetItemDownloadInfo(PublishedFileId_t id, uint64_t* downloaded, uint64_t* total) override {
    if (!g.items.count(id)) return false;
    *downloaded = 50;
    *total = 100;
    return true;
  }

 private:
  // Shared by the query results and RequestUGCDetails, so an item looks the same whichever way it
  // is asked for.
  static void Details(PublishedFileId_t id, SteamUGCDetails_t* d) {
    // Clears the whole struct first, because the fields not set below are copied into the result
    // as well and would otherwise hold whatever was in the caller's memory.
    std::memset(d, 0, sizeof(*d));
    d->publishedFileId = id;
    d->result = 1;
    d->consumerAppId = g.appId;
    FillText(d->title, sizeof(d->title), "Item " + std::to_string(id));
    FillText(d->description, sizeof(d->description), "about it");
    FillText(d->tags, sizeof(d->tags), "maps,hard");
    FillText(d->fileName, sizeof(d->fileName), "item.dat");
    FillText(d->url, sizeof(d->url), "");
    d->steamIdOwner = 76561197960265728ull + 7;
    d->votesUp = 3;
    d->score = 0.5f;
  }
};

FakeUser g_user;
FakeFriends g_friends;
FakeUtils g_utils;
FakeUserStats g_userStats;
FakeApps g_apps;
FakeRemoteStorage g_remoteStorage;
FakeScreenshots g_screenshots;
FakeUGC g_ugc;
// Gives the interfaces without a fake class an address that is not null. There is no object with
// methods behind it, so it may be stored and tested but never called through.
int g_opaque[1];

class FakeClient final : public ISteamClient {
 public:
  void* GetISteamUtils(HSteamPipe pipe, const char* version) override {
    // The pipe must be the one SteamAPI_GetHSteamPipe returns, and the version must match exactly;
    // otherwise the caller gets null.
    if (pipe != 2 || std::strcmp(version, "SteamUtils007") != 0) return nullptr;
    return Give(version, &g_utils);
  }
  void* GetISteamGenericInterface(HSteamUser user, HSteamPipe pipe, const char* version) override {
    // These are the values of the exported user and pipe getters, so a caller that swaps or
    // invents them gets no interface.
    if (user != 1 || pipe != 2) return nullptr;
    const std::string v = version;
    if (v == "SteamUser018") return Give(version, &g_user);
    if (v == "SteamFriends015") return Give(version, &g_friends);
    if (v == "STEAMUSERSTATS_INTERFACE_VERSION011") return Give(version, &g_userStats);
    if (v == "STEAMAPPS_INTERFACE_VERSION007") return Give(version, &g_apps);
    if (v == "STEAMREMOTESTORAGE_INTERFACE_VERSION013") return Give(version, &g_remoteStorage);
    if (v == "STEAMSCREENSHOTS_INTERFACE_VERSION002") return Give(version, &g_screenshots);
    if (v == "STEAMUGC_INTERFACE_VERSION007") return Give(version, &g_ugc);
    // The interfaces the run-time keeps but never calls.
    return Give(version, &g_opaque[0]);
  }
  void SetWarningMessageHook(SteamWarningHook hook) override {
    // Calls the hook at once, which proves that the pointer arrived and can be called. A null hook
    // is ignored.
    if (hook) hook(1, "fake steam: warning hook installed\n");
  }

 private:
  // Every interface passes through here, the opaque ones included, so a no_interface line can
  // withhold any of them by its version text.
  static void* Give(const char* version, void* what) { return g.missingInterfaces.count(version) ? nullptr : what; }
};
FakeClient g_client;

}  // namespace

// The proof that the library speaks the run-time's layer; the foreign build
// has every entry name but not this.
#ifndef QZ_FAKE_STEAM_FOREIGN
EXPORT const uint32_t QZSteamLayerVersion = kSteamLayerVersion;
#endif

// Behaves like SteamAPI_InitSafe but writes no log line, so the log tells which of the two was
// used.
EXPORT bool SteamAPI_Init() {
  LoadControl();
  return !g.initFail;
}
EXPORT bool SteamAPI_InitSafe() {
  LoadControl();
  Log(g.initFail ? "InitSafe failed" : "InitSafe");
  return !g.initFail;
}
EXPORT ISteamClient* SteamClient() { return &g_client; }
EXPORT HSteamUser SteamAPI_GetHSteamUser() { return 1; }
EXPORT HSteamPipe SteamAPI_GetHSteamPipe() { return 2; }

EXPORT void SteamAPI_RegisterCallback(CCallbackBase* callback, int32_t id) { g.callbacks[callback] = id; }
EXPORT void SteamAPI_UnregisterCallback(CCallbackBase* callback) { g.callbacks.erase(callback); }
EXPORT void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  g.callResults[call] = callback;
}
#ifndef QZ_FAKE_STEAM_PARTIAL
// Removes the binding only if it still belongs to this object, so one that was replaced in the
// meantime cannot cut off its successor. The partial build leaves this entry out.
EXPORT void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  auto it = g.callResults.find(call);
  if (it != g.callResults.end() && it->second == callback) g.callResults.erase(it);
}
#endif

// Advances one frame, then delivers callbacks before call results, and frees the handed-back texts
// last. What a handler schedules or starts here waits for a later run.
EXPORT void SteamAPI_RunCallbacks() {
  ++g.frame;
  // Callbacks of this frame, to every object registered for their id.
  std::vector<Scheduled> due;
  for (auto it = g.scheduled.begin(); it != g.scheduled.end();) {
    if (it->frame <= g.frame) {
      // Due callbacks are moved out before any handler runs: a handler may call StoreStats, which
      // appends to g.scheduled and would invalidate an iterator into it.
      due.push_back(*it);
      it = g.scheduled.erase(it);
    } else {
      ++it;
    }
  }
  for (Scheduled& s : due) {
    // A snapshot of the receivers, since a handler may register or unregister objects and so
    // change the map during the walk.
    std::vector<CCallbackBase*> targets;
    for (auto& [callback, id] : g.callbacks) {
      if (id == s.id) targets.push_back(callback);
    }
    for (CCallbackBase* callback : targets) {
      // Checked again just before the call, because an earlier handler may have unregistered this
      // object, and it may no longer exist.
      if (g.callbacks.count(callback)) callback->Run(s.data.data());
    }
  }
  // Call results that are ready; a handler may bind new calls meanwhile.
  std::vector<PendingResult> ready;
  for (auto it = g.pending.begin(); it != g.pending.end();) {
    // A result without a receiver stays in the list rather than being dropped. One ready in frame
    // 4 but registered for in frame 6 is delivered in the next run after that.
    if (it->readyFrame <= g.frame && g.callResults.count(it->call)) {
      ready.push_back(*it);
      it = g.pending.erase(it);
    } else {
      ++it;
    }
  }
  for (PendingResult& r : ready) {
    auto it = g.callResults.find(r.call);
    // An earlier handler in this loop may have unregistered the receiver; the result has already
    // left the pending list, so it is then dropped.
    if (it == g.callResults.end()) continue;
    CCallbackBase* callback = it->second;
    // Removed before the handler runs, because a call result is delivered once and the handler may
    // change the map itself. The callback pointer was copied out above for this reason.
    g.callResults.erase(it);
    const bool ioFailure = g.ioFailures > 0;
    // Only delivered results use up a failure. With io_fail 1 the first one arrives with the flag
    // set, its data still filled in, and the second is normal.
    if (ioFailure) --g.ioFailures;
    callback->Run(r.data.data(), ioFailure, r.call);
  }
  // Texts handed back live until the next frame.
  for (char* block : g.blocks) std::free(block);
  // Emptied so that the next run or SteamAPI_Shutdown does not free the same blocks twice. A text
  // fetched inside a handler is released here too, at the end of that same run.
  g.blocks.clear();
}

// Frees the texts but keeps the rest of the state: after another init the control file is not read
// again, and the frame count, the registrations and the pending results carry on.
EXPORT void SteamAPI_Shutdown() {
  Log("Shutdown");
  for (char* block : g.blocks) std::free(block);
  g.blocks.clear();
}
