// The Steam wrapper as a bytecode game sees it: the runner is copied into a
// folder of its own, beside a stand-in Steam library that reads its state
// from a control file and logs what it was asked; the game prints what the
// steam_* functions answer and every Steam event it receives as JSON.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/audio_game.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace {

using namespace asmtext;
namespace fs = std::filesystem;

const std::string kRunner = QZ_RUNNER_PATH;
const std::string kGameName = "SteamGame";

enum class Library { kNone, kFull, kPartial };

struct SteamRun {
  RunResult run;
  std::string debug;     // the debug console's log
  std::string out;       // the game's own output
  std::string fakeLog;   // what the library was asked
  std::map<size_t, std::string> cases;
  std::vector<json_object*> events;  // the Steam events, in order
  ~SteamRun() {
    for (json_object* e : events) json_object_put(e);
  }

  std::vector<json_object*> Events(const std::string& type) const {
    std::vector<json_object*> found;
    for (json_object* e : events) {
      json_object* t = nullptr;
      if (json_object_object_get_ex(e, "event_type", &t) && json_object_get_string(t) == type) found.push_back(e);
    }
    return found;
  }
};

std::string Field(json_object* e, const char* key) {
  json_object* v = nullptr;
  if (!json_object_object_get_ex(e, key, &v)) return "<none>";
  if (json_object_is_type(v, json_type_string)) return json_object_get_string(v);
  std::ostringstream s;
  s << json_object_get_double(v);
  return s.str();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Runs the game with the runner copied into the working folder, beside the
// chosen library; control is the library's control file.
void Play(SteamRun& p, const RunFolder& run, AudioGame& game, Library library, const std::string& control = "") {
  game.header.gameName = kGameName;
  game.other[69] = Show("steam event ", CallWith("json_encode", {Read("async_load")}));
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  const std::string runner = run / "runner";
  fs::copy_file(kRunner, runner);
  if (library != Library::kNone) {
    fs::copy_file(library == Library::kFull ? QZ_FAKE_STEAM_PATH : QZ_FAKE_STEAM_PARTIAL_PATH,
                  run / "libsteam_api.so");
  }
  ASSERT_TRUE(WriteFileBytes(run / "control.txt", control));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "QZ_FAKE_STEAM_CONTROL=" + (run / "control.txt"),
                 "QZ_FAKE_STEAM_LOG=" + (run / "fake_log.txt")};
  p.run = run.Run(runner, options);
  EXPECT_FALSE(p.run.timedOut);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  EXPECT_EQ(p.run.err.find("AddressSanitizer"), std::string::npos) << p.run.err;
  p.debug = ReadFileText(run / "debug.txt");
  p.out = ReadFileText(run / "out.txt");
  p.fakeLog = PathExists(run / "fake_log.txt") ? ReadFileText(run / "fake_log.txt") : "";
  p.cases = PrintedCases(p.out);
  // The console's log file keeps lines of a bounded length; the standard
  // output has them whole.
  std::istringstream lines(p.run.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string prefix = "steam event ";
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    json_object* e = json_tokener_parse(line.c_str() + prefix.size());
    EXPECT_NE(e, nullptr) << line;
    if (e) p.events.push_back(e);
  }
}

TEST(SteamGame, AppIdZeroLoadsNothingAndEveryFunctionAnswersItsDefault) {
  RunFolder run;
  AudioGame game;
  game.steps = 3;
  game.create = PrintCases({
      Call("steam_initialised", 0),                                                        // 0
      Call("steam_get_quota_total", 0),                                                    // 1
      CallWith("steam_set_achievement", {Text("ACH")}),                                    // 2
      CallWith("steam_upload_score", {Text("b"), Real("5")}),                              // 3
      CallWith("steam_activate_overlay_browser", {Text("http://127.0.0.1/")}),             // 4
      CallWith("steam_get_user_persona_name", {Real("5")}),                                // 5
      Text("<") + Call("steam_get_persona_name", 0) + "add.v.v\n" + Text(">") + "add.v.v\n",  // 6
      CallWith("steam_ugc_create_query_user_ex",
               {Real("0"), Real("0"), Real("0"), Real("1"), Real("2"), Real("3"), Real("4")}),  // 7
      Call("steam_stats_ready", 0),                                                        // 8
      Call("steam_get_user_steam_id", 0),                                                  // 9
      CallWith("steam_file_read", {Text("x")}) + Call("string_length", 1),                 // 10
      CallWith("steam_ugc_download", {Real("5"), Text("a.dat")}),                          // 11
  });
  SteamRun p;
  Play(p, run, game, Library::kFull, "app_id 0\n");
  const auto& c = p.cases;
  ASSERT_EQ(c.size(), 12u) << p.out;
  EXPECT_EQ(c.at(0), "0");
  EXPECT_EQ(c.at(1), "-1");
  EXPECT_EQ(c.at(2), "-1");
  EXPECT_EQ(c.at(3), "-1");
  EXPECT_EQ(c.at(4), "0");
  EXPECT_EQ(c.at(5), "0");
  EXPECT_EQ(c.at(6), "<>");
  EXPECT_EQ(c.at(7), "-1");
  EXPECT_EQ(c.at(8), "-1");
  EXPECT_EQ(c.at(9), "-1");
  EXPECT_EQ(c.at(10), "0");
  EXPECT_EQ(c.at(11), "-1");
  EXPECT_FALSE(PathExists(run / "steam_appid.txt"));
  EXPECT_EQ(p.fakeLog, "") << "the library is not even loaded";
  EXPECT_EQ(p.debug.find("Steam_Init"), std::string::npos) << p.debug;
  EXPECT_EQ(p.debug.find("steamfile"), std::string::npos) << p.debug;
}

TEST(SteamGame, AMissingLibraryIsLoggedAndTheGameRunsOn) {
  {
    RunFolder run;
    AudioGame game;
    game.header.steamAppId = 480;
    game.steps = 3;
    game.create = PrintCases({Call("steam_initialised", 0), Call("steam_stats_ready", 0)});
    game.timed = {{2, Show("still running ", Real("1"))}};
    SteamRun p;
    Play(p, run, game, Library::kNone);
    EXPECT_EQ(ReadFileText(run / "steam_appid.txt"), "480");
    EXPECT_TRUE(InOrder(p.debug, {"steamfile:" + (run / "steam_appid.txt") + "\n", "Steam_Init\n",
                                  "ERROR: Failed to load steam_api.dll error ",
                                  "Failed LoadSteamLib() call: Error loading steam_api.dll\n",
                                  "SteamInit failed: Error loading steam_api.dll\n"}))
        << p.debug;
    EXPECT_EQ(p.cases.at(0), "0");
    EXPECT_EQ(p.cases.at(1), "-1");
    EXPECT_NE(p.out.find("still running 1"), std::string::npos) << p.out;
  }
  {
    RunFolder run;
    AudioGame game;
    game.header.steamAppId = static_cast<uint32_t>(-480);
    game.steps = 2;
    SteamRun p;
    Play(p, run, game, Library::kNone);
    EXPECT_NE(p.debug.find("Steam being initialised with appId 480\n"), std::string::npos) << p.debug;
    EXPECT_FALSE(PathExists(run / "steam_appid.txt"));
    EXPECT_NE(p.debug.find("SteamInit failed: Error loading steam_api.dll\n"), std::string::npos) << p.debug;
  }
}

TEST(SteamGame, StartOutcomesOfTheLibrary) {
  struct Case {
    Library library;
    std::string control;
    std::string expected;
    const char* initialised;
  };
  const Case cases[] = {
      {Library::kFull, "init_fail\n",
       "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n", "0"},
      {Library::kFull, "", "LoadSteamLib and _steamInit both ok\n", "1"},
      {Library::kPartial, "", "ERROR: Failed to find function SteamAPI_UnregisterCallResult error 127\n", "0"},
  };
  for (const Case& k : cases) {
    RunFolder run;
    AudioGame game;
    game.header.steamAppId = 480;
    game.steps = 3;
    game.create = PrintCases({Call("steam_initialised", 0)});
    game.timed = {{2, Show("still running ", Real("1"))}};
    SteamRun p;
    Play(p, run, game, k.library, k.control);
    EXPECT_NE(p.debug.find(k.expected), std::string::npos) << k.expected << "\n" << p.debug;
    EXPECT_EQ(p.cases.at(0), k.initialised) << k.expected;
    EXPECT_NE(p.out.find("still running 1"), std::string::npos) << p.out;
    if (k.library == Library::kFull && k.control.empty()) {
      EXPECT_TRUE(InOrder(p.debug, {"Steam - SteamAPI_InitSafe\n", "Steam - Steam_UserStats_Init()\n",
                                    "Steam - Steam_RemoteStorage_Init()\n", "Steam - Steam_Screenshots_Init()\n",
                                    "Steam - Steam_Friends_Init()\n", "Steam - Steam_UGC_Init()\n",
                                    "g_bSteamInitialised being set to true", "Steam_Shutdown\n"}))
          << p.debug;
      EXPECT_NE(p.fakeLog.find("Shutdown"), std::string::npos);
    } else {
      const size_t last = p.debug.rfind("SteamInit failed: ");
      ASSERT_NE(last, std::string::npos) << p.debug;
      EXPECT_EQ(p.debug.find("Steam_Shutdown"), std::string::npos);
    }
  }
}

TEST(SteamGame, StatisticsWaitForTheirCopyAndUploadOncePerFrameUntilAccepted) {
  RunFolder run;
  AudioGame game;
  game.header.steamAppId = 480;
  game.steps = 10;
  game.create = PrintCases({
      CallWith("steam_set_achievement", {Text("ACH_WIN")}),  // 0: before the stats arrived
      Call("steam_stats_ready", 0),                          // 1
  });
  game.timed = {{3, PrintCases({
                        Call("steam_stats_ready", 0),                                         // 0
                        CallWith("steam_set_achievement", {Text("ACH_WIN")}),                 // 1
                        CallWith("steam_set_stat_int", {Text("kills"), Real("2.7")}),         // 2
                        CallWith("steam_set_stat_float", {Text("speed"), Real("2.5")}),       // 3
                        CallWith("steam_set_achievement", {Text("NO_SUCH")}),                 // 4
                        CallWith("steam_get_stat_int", {Text("kills")}),                      // 5
                        CallWith("steam_get_stat_float", {Text("speed")}),                    // 6
                        CallWith("steam_get_achievement", {Text("ACH_WIN")}),                 // 7
                        CallWith("steam_get_stat_int", {Text("unknown")}),                    // 8
                    })}};
  SteamRun p;
  Play(p, run, game, Library::kFull, "achievement ACH_WIN\nstat kills 0\nstat speed 0\nstore_refuse 1\n");
  // The create event's cases are overwritten by the later ones of the same
  // number, so read the first from the log.
  EXPECT_NE(p.out.find("#0 [0]\n#1 [0]\n"), std::string::npos) << p.out;
  const auto& c = p.cases;
  EXPECT_EQ(c.at(0), "1");
  EXPECT_EQ(c.at(1), "1");
  EXPECT_EQ(c.at(2), "1");
  EXPECT_EQ(c.at(3), "1");
  EXPECT_EQ(c.at(4), "0");
  EXPECT_EQ(c.at(5), "2");
  EXPECT_EQ(c.at(6), "2.50");
  EXPECT_EQ(c.at(7), "1");
  EXPECT_EQ(c.at(8), "0");
  EXPECT_NE(p.debug.find("Received stats and achievements from Steam\n"), std::string::npos) << p.debug;
  EXPECT_TRUE(InOrder(p.fakeLog, {"SetStatInt kills 2\n", "SetStatFloat speed 2.5\n"})) << p.fakeLog;
  // Three setters, one refused upload and its retry the frame after: two
  // uploads in all, one frame apart.
  EXPECT_EQ(Count(p.debug, "StoreStats called\n"), 2u) << p.debug;
  std::vector<int> frames;
  std::istringstream log(p.fakeLog);
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("StoreStats frame ", 0) == 0) frames.push_back(std::stoi(line.substr(17)));
  }
  ASSERT_EQ(frames.size(), 2u) << p.fakeLog;
  EXPECT_EQ(frames[1], frames[0] + 1);
  EXPECT_NE(p.debug.find("StoreStats - success\n"), std::string::npos) << p.debug;
}

TEST(SteamGame, LeaderboardUploadsAndDownloads) {
  RunFolder run;
  AudioGame game;
  game.header.steamAppId = 480;
  game.steps = 12;
  std::string create;
  create += WriteGlobal("buf", CallWith("buffer_create", {Real("16"), Real("0"), Real("1")}));
  for (int i = 1; i <= 5; ++i) {
    create += Discard(CallWith("buffer_write", {ReadGlobal("buf"), Real("1"), Real(std::to_string(i))}));
  }
  create += PrintCases({
      CallWith("steam_upload_score", {Text("scores"), Real("77")}),                          // 0
      CallWith("steam_download_scores", {Text("missing"), Real("1"), Real("10")}),           // 1
      CallWith("steam_download_scores", {Text("big"), Real("1"), Real("200")}),              // 2
      CallWith("steam_create_leaderboard", {Text("made"), Real("2"), Real("1")}),            // 3
      CallWith("steam_create_leaderboard", {Text("made"), Real("2"), Real("1")}),            // 4
  });
  game.create = create;
  game.timed = {{4, PrintCases({CallWith("steam_upload_score_buffer",
                                         {Text("scores"), Real("5"), ReadGlobal("buf")})})}};
  SteamRun p;
  Play(p, run, game, Library::kFull,
       "board scores 3 0\nboard big 150 80\npersona 1000 Jo\"e\\x\nboard made 0 0\n");
  EXPECT_NE(p.out.find("#0 [1]\n"), std::string::npos) << "the first post id at once\n" << p.out;
  EXPECT_EQ(p.cases.at(0), "2");
  EXPECT_NE(p.debug.find("Sending queued LB post: scores, 77 \n"), std::string::npos) << p.debug;
  const auto uploads = p.Events("leaderboard_upload");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(Field(uploads[0], "lb_name"), "scores");
  EXPECT_EQ(Field(uploads[0], "post_id"), "1");
  EXPECT_EQ(Field(uploads[0], "success"), "1");
  EXPECT_EQ(Field(uploads[0], "score"), "77");
  // Five bytes of the buffer: two detail values, the second the fifth byte.
  EXPECT_NE(p.fakeLog.find("UploadLeaderboardScore 100 1 5 2 67305985 5\n"), std::string::npos) << p.fakeLog;

  const auto downloads = p.Events("leaderboard_download");
  ASSERT_EQ(downloads.size(), 2u);
  json_object* missing = Field(downloads[0], "status") == "-1" ? downloads[0] : downloads[1];
  json_object* big = missing == downloads[0] ? downloads[1] : downloads[0];
  EXPECT_EQ(Field(missing, "status"), "-1");
  EXPECT_EQ(Field(missing, "num_entries"), "0");
  EXPECT_EQ(Field(missing, "entries"), "0");
  EXPECT_EQ(Field(big, "status"), "0");
  EXPECT_EQ(Field(big, "lb_name"), "big");
  EXPECT_EQ(Field(big, "num_entries"), "100");
  const std::string entries = Field(big, "entries");
  EXPECT_EQ(entries.rfind("{\n\"entries\": [\n{ \"name\":\"Jo\\\"e\\\\x\" , \"score\":10 , \"rank\":1, \"data\":\"", 0),
            0u)
      << entries.substr(0, 200);
  EXPECT_EQ(Count(entries, "\"rank\":"), 100u);
  // 64 kept detail values are 256 bytes, 344 characters of base64.
  const size_t data = entries.find("\"data\":\"") + 8;
  EXPECT_EQ(entries.find('"', data) - data, 344u);
  EXPECT_EQ(entries.substr(entries.size() - 4), "}\n]}");
  // The entries text parses as JSON with the escaped name intact.
  json_object* parsed = json_tokener_parse(entries.c_str());
  ASSERT_NE(parsed, nullptr);
  json_object* list = nullptr;
  ASSERT_TRUE(json_object_object_get_ex(parsed, "entries", &list));
  EXPECT_EQ(Field(json_object_array_get_idx(list, 0), "name"), "Jo\"e\\x");
  json_object_put(parsed);
  EXPECT_EQ(Count(p.fakeLog, "FindOrCreateLeaderboard made"), 1u) << p.fakeLog;
  EXPECT_EQ(p.cases.at(3), "1");
  EXPECT_EQ(p.cases.at(4), "1");
}

TEST(SteamGame, LoggedOffLeaderboardsAreRefused) {
  RunFolder run;
  AudioGame game;
  game.header.steamAppId = 480;
  game.steps = 3;
  game.create = PrintCases({
      CallWith("steam_upload_score", {Text("scores"), Real("77")}),
      CallWith("steam_download_friends_scores", {Text("scores")}),
      CallWith("steam_create_leaderboard", {Text("made"), Real("2"), Real("1")}),
  });
  SteamRun p;
  Play(p, run, game, Library::kFull, "logged_off\nboard scores 1 0\n");
  EXPECT_EQ(p.cases.at(0), "-1");
  EXPECT_EQ(p.cases.at(1), "-1");
  EXPECT_EQ(p.cases.at(2), "0");
  EXPECT_TRUE(InOrder(p.debug, {"Upload score failed: must be logged on\n", "Download scores failed: must be logged on\n",
                                "Create leaderboard failed: must be logged on\n"}))
      << p.debug;
  EXPECT_EQ(p.fakeLog.find("Leaderboard"), std::string::npos) << p.fakeLog;
}

}  // namespace
