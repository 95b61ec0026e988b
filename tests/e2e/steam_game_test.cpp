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

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;
namespace fs = std::filesystem;

const std::string kRunner = QZ_RUNNER_PATH;
// Play puts this name in the game's header, and the download test expects a saved file under the
// data home in a folder of the same name, so that test's expected path depends on it.
const std::string kGameName = "SteamGame";

enum class Library { kNone, kFull, kPartial, kForeign };

// What one run left behind, filled in by Play and then only read by the test. It owns the parsed
// events and releases them at its end, so it is passed by reference: a copy would release the same
// objects a second time.
struct SteamRun {
  RunResult run;
  std::string debug;     // the debug console's log
  std::string out;       // the game's own output
  std::string fakeLog;   // what the library was asked
  // The answers printed by PrintCases, keyed by their place in the list. The numbering starts at 0
  // for every PrintCases, so when the creation code and a timed step both print, the later answer
  // replaces the earlier one of the same number and the higher numbers of the earlier list stay.
  std::map<size_t, std::string> cases;
  std::vector<json_object*> events;  // the Steam events, in order
  ~SteamRun() {
    for (json_object* e : events) json_object_put(e);
  }

  // Picks the events of one type and keeps their order. The pointers are borrowed from this
  // object: the caller must not release them, nor use them once the SteamRun is gone. An event
  // without an event_type is passed over.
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
  // Numbers go through a double and the stream's default six significant digits: 0.5 gives "0.5"
  // and 4242 gives "4242", but 1000000 would give "1e+06". Ids compared through this function have
  // to stay below a million.
  s << json_object_get_double(v);
  return s.str();
}

// Counts matches that do not overlap, since each search goes on behind the last match. The part
// must not be empty: the search would then find the same place for ever.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Runs the game with the runner copied into the working folder, beside the
// chosen library; control is the library's control file.
void Play(SteamRun& p, const RunFolder& run, AudioGame& game, Library library, const std::string& control = "") {
  game.header.gameName = kGameName;
  // Every Steam event is printed as one line: this prefix, then the event's map as JSON. The loop
  // at the end of this function looks for the same prefix, so the two texts must stay alike. Line
  // breaks inside a value are escaped by the encoding and do not split the line.
  game.other[69] = Show("steam event ", CallWith("json_encode", {Read("async_load")}));
  // A fatal assertion of GoogleTest can only stand in a function that returns nothing, which is
  // why the result goes into p. It leaves this function alone: the calling test goes on with
  // whatever p holds by then.
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  const std::string runner = run / "runner";
  // A hard link where the folders share a file system, else a copy.
  std::error_code linkError;
  // The form with an error code reports a failed link instead of throwing, so the copy below gets
  // its turn. A link is the built runner itself under a second name, so nothing in a test may
  // write to this file.
  fs::create_hard_link(kRunner, runner, linkError);
  if (linkError) fs::copy_file(kRunner, runner);
  if (library != Library::kNone) {
    const char* file = library == Library::kFull      ? QZ_FAKE_STEAM_PATH
                       : library == Library::kPartial ? QZ_FAKE_STEAM_PARTIAL_PATH
                                                      : QZ_FAKE_STEAM_FOREIGN_PATH;
    fs::copy_file(file, run / "libsteam_api.so");
  }
  // The file is written for an empty control text and without a library too, so the path handed
  // over below always exists. With an empty text the full library starts normally, as the start
  // outcomes show.
  ASSERT_TRUE(WriteFileBytes(run / "control.txt", control));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "QZ_FAKE_STEAM_CONTROL=" + (run / "control.txt"),
                 "QZ_FAKE_STEAM_LOG=" + (run / "fake_log.txt")};
  p.run = run.Run(runner, options);
  // These checks do not stop the function: after a run that hung or failed, the logs are still
  // read, and the test can show them with its own failures.
  EXPECT_FALSE(p.run.timedOut);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  // A sanitizer's report fails the test by its text, whatever the exit code was.
  EXPECT_EQ(p.run.err.find("AddressSanitizer"), std::string::npos) << p.run.err;
  p.debug = ReadFileText(run / "debug.txt");
  p.out = ReadFileText(run / "out.txt");
  // The log is missing when no library was there or it wrote nothing. Both count as an empty text,
  // which the tests compare with "" to show that the library was left alone.
  p.fakeLog = PathExists(run / "fake_log.txt") ? ReadFileText(run / "fake_log.txt") : "";
  p.cases = PrintedCases(p.out);
  // The console's log file keeps lines of a bounded length; the standard
  // output has them whole.
  std::istringstream lines(p.run.out);
  // Takes the events from the captured standard output, in the order the game received them. A
  // line that does not begin with the prefix is skipped; one that does but holds broken JSON fails
  // the test and is not stored, so the list has no null in it. Each stored object now belongs to
  // p.
  for (std::string line; std::getline(lines, line);) {
    const std::string prefix = "steam event ";
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    json_object* e = json_tokener_parse(line.c_str() + prefix.size());
    EXPECT_NE(e, nullptr) << line;
    if (e) p.events.push_back(e);
  }
}

// The full library lies beside the runner here, so an empty library log shows that the run-time
// chose not to load it, not that there was nothing to load. The answers are not uniform: most
// functions give -1, a few give 0, and the text functions give an empty text.
TEST(SteamGame, AppIdZeroLoadsNothingAndEveryFunctionAnswersItsDefault) {
  RunFolder run;
  AudioGame game;
  game.steps = 3;
  // A call's place in this list is its case number, so a call put in the middle shifts the
  // expectations below. Case 6 joins the name between "<" and ">" so that an empty name still
  // prints something, and case 10 prints the length of the text for the same reason.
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
  // Stops the test here, with the game's output shown, when cases are missing: at() below would
  // throw for the first missing number.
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

// Two games without a library. The first has a positive app id, which is written to
// steam_appid.txt before the start is tried; the second has a negative one, and no file is
// written. In both the failed load is logged and the run ends normally.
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
    // The order matters: the app id file comes before the start, and the loader's failure before
    // the two messages that pass it on. The third text stops after "error ", so what follows it is
    // not pinned.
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
    // The header field is unsigned, so -480 is stored as 4294966816. The run-time reads it back as
    // negative and starts with 480, its absolute value, as the message below shows.
    game.header.steamAppId = static_cast<uint32_t>(-480);
    game.steps = 2;
    SteamRun p;
    Play(p, run, game, Library::kNone);
    EXPECT_NE(p.debug.find("Steam being initialised with appId 480\n"), std::string::npos) << p.debug;
    EXPECT_FALSE(PathExists(run / "steam_appid.txt"));
    EXPECT_NE(p.debug.find("SteamInit failed: Error loading steam_api.dll\n"), std::string::npos) << p.debug;
  }
}

// Each row starts the same small game with another library or control text and checks three
// things: the message of the outcome, what steam_initialised answers, and that a timed step still
// prints afterwards. Only the second row is a start that succeeds.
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
      // Every entry name but no word that it speaks our layer: never called,
      // answered as a missing library.
      {Library::kForeign, "",
       "ERROR: steam_api.dll is not built for this run-time's Steam layer: it exports no QZSteamLayerVersion\n"
       "Failed LoadSteamLib() call: Error loading steam_api.dll\n",
       "0"},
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
    // The full library stands in two rows, so the empty control text is also needed to tell the
    // good start from the refused one. A new row that starts well with a control text of its own
    // would land in the other branch.
    if (k.library == Library::kFull && k.control.empty()) {
      // Pins the order in which the interfaces are set up. The test for missing interfaces relies
      // on it: cloud storage comes before screenshots, friends and workshop, so losing it stops
      // those as well. The shutdown comes last, when the game ends.
      EXPECT_TRUE(InOrder(p.debug, {"Steam - SteamAPI_InitSafe\n", "Steam - Steam_UserStats_Init()\n",
                                    "Steam - Steam_RemoteStorage_Init()\n", "Steam - Steam_Screenshots_Init()\n",
                                    "Steam - Steam_Friends_Init()\n", "Steam - Steam_UGC_Init()\n",
                                    "g_bSteamInitialised being set to true", "Steam_Shutdown\n"}))
          << p.debug;
      EXPECT_NE(p.fakeLog.find("Shutdown"), std::string::npos);
    } else {
      // A start that fails, for whatever reason, logs this message, and since nothing was started
      // there is no shutdown either.
      const size_t last = p.debug.rfind("SteamInit failed: ");
      ASSERT_NE(last, std::string::npos) << p.debug;
      EXPECT_EQ(p.debug.find("Steam_Shutdown"), std::string::npos);
      if (k.library == Library::kForeign) {
        EXPECT_EQ(p.fakeLog, "") << "nothing of the library is called";
      }
    }
  }
}

// The same setter is called twice: in the creation code, before the statistics have arrived, where
// it is refused with 0, and in a timed step after they have come, where it answers 1.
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
  // The library knows one achievement and two statistics, so the calls for NO_SUCH and "unknown"
  // answer 0. The last line makes it refuse the first upload, which forces the retry counted
  // below.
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
  // An integer statistic is cut, not rounded: 2.7 is stored and read back as 2, and the library's
  // log shows the same 2.
  EXPECT_EQ(c.at(5), "2");
  // The game prints a fractional number with two decimals, while the library's log has the plain
  // 2.5 for the same value.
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
    // The prefix is 17 characters long with its last blank, so the number starts at index 17. It
    // is the library's own frame count, and the difference between two of them gives the distance
    // of the uploads.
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
    // Puts the bytes 1 to 5 into the buffer. The upload sends them as 32-bit values, lowest byte
    // first: 1 + 2*256 + 3*65536 + 4*16777216 = 67305985, and then the lone fifth byte as 5. Those
    // are the two values expected in the library's log.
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
  // This list starts again at number 0, so post id 2 replaces the 1 that the creation code
  // printed. That first id is therefore looked up in the game's whole output, while cases 3 and 4
  // still come from the creation code.
  game.timed = {{4, PrintCases({CallWith("steam_upload_score_buffer",
                                         {Text("scores"), Real("5"), ReadGlobal("buf")})})}};
  SteamRun p;
  // The board "missing" is not declared, so its download fails. The big board is set larger than
  // what one download brings back, to show the limits. The player's name holds a quote and a
  // backslash, which must be escaped in the entries text.
  Play(p, run, game, Library::kFull,
       "board scores 3 0\nboard big 150 80\npersona 1000 Jo\"e\\x\nboard made 0 0\n");
  EXPECT_NE(p.out.find("#0 [1]\n"), std::string::npos) << "the first post id at once\n" << p.out;
  EXPECT_EQ(p.cases.at(0), "2");
  // The score was posted before the library had answered the search for its board, so it was kept
  // and sent once the board was found. The game has its post id long before that.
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
  // The two downloads may end in either order, so the one with status -1 is taken as the missing
  // board and the remaining one as the big board.
  json_object* missing = Field(downloads[0], "status") == "-1" ? downloads[0] : downloads[1];
  json_object* big = missing == downloads[0] ? downloads[1] : downloads[0];
  EXPECT_EQ(Field(missing, "status"), "-1");
  EXPECT_EQ(Field(missing, "num_entries"), "0");
  EXPECT_EQ(Field(missing, "entries"), "0");
  EXPECT_EQ(Field(big, "status"), "0");
  EXPECT_EQ(Field(big, "lb_name"), "big");
  EXPECT_EQ(Field(big, "num_entries"), "100");
  const std::string entries = Field(big, "entries");
  // Searching backwards from position 0 can match only at the very start, so this checks what the
  // text begins with. The spacing is compared character by character, as a game may cut the text
  // up by hand.
  EXPECT_EQ(entries.rfind("{\n\"entries\": [\n{ \"name\":\"Jo\\\"e\\\\x\" , \"score\":10 , \"rank\":1, \"data\":\"", 0),
            0u)
      << entries.substr(0, 200);
  EXPECT_EQ(Count(entries, "\"rank\":"), 100u);
  // 64 kept detail values are 256 bytes, 344 characters of base64.
  const size_t data = entries.find("\"data\":\"") + 8;
  // The value begins behind the eight characters of "data":" and runs to the next quote, which
  // base64 never contains. 256 bytes make 86 groups of up to three bytes, and 86 * 4 = 344
  // characters.
  EXPECT_EQ(entries.find('"', data) - data, 344u);
  EXPECT_EQ(entries.substr(entries.size() - 4), "}\n]}");
  // The entries text parses as JSON with the escaped name intact.
  json_object* parsed = json_tokener_parse(entries.c_str());
  ASSERT_NE(parsed, nullptr);
  json_object* list = nullptr;
  ASSERT_TRUE(json_object_object_get_ex(parsed, "entries", &list));
  EXPECT_EQ(Field(json_object_array_get_idx(list, 0), "name"), "Jo\"e\\x");
  // The list and its entries belong to parsed and go with it, so this must come after the last
  // look at them.
  json_object_put(parsed);
  // Both calls for "made" come from the same creation code, before an answer can arrive. The
  // second joins the search under way instead of starting another, and both still answer 1.
  EXPECT_EQ(Count(p.fakeLog, "FindOrCreateLeaderboard made"), 1u) << p.fakeLog;
  EXPECT_EQ(p.cases.at(3), "1");
  EXPECT_EQ(p.cases.at(4), "1");
}

// The refusal comes from the wrapper itself: the library's log has no entry with "Leaderboard" in
// it, which covers searches, creation and uploads. Creating a board is refused with 0, the other
// two calls with -1.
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

TEST(SteamGame, OverlayFriendsScreenshotsAndUserQueries) {
  RunFolder run;
  AudioGame game;
  game.header.steamAppId = 480;
  game.steps = 8;
  // Cases 0 and 1 ask for overlay pages outside the known range and are refused before the library
  // is asked; case 2 is a valid one. Cases 3 and 4 ask for the same user twice, to show that each
  // request gets an id and an event of its own.
  game.create = PrintCases({
      CallWith("steam_activate_overlay", {Real("6")}),                          // 0
      CallWith("steam_activate_overlay", {Real("-1")}),                         // 1
      CallWith("steam_activate_overlay", {Real("1")}),                          // 2
      CallWith("steam_get_user_persona_name", {Real("5")}),                     // 3
      CallWith("steam_get_user_persona_name", {Real("5")}),                     // 4
      Call("steam_get_persona_name", 0),                                        // 5
      Call("steam_get_app_id", 0),                                              // 6
      Call("steam_get_user_account_id", 0),                                     // 7
      Call("steam_is_user_logged_on", 0),                                       // 8
      CallWith("steam_current_game_language", {Real("0")}),                     // 9
      CallWith("steam_activate_overlay_store", {Real("730")}),                  // 10
      CallWith("steam_send_screenshot", {Text("nothere.png"), Real("4"), Real("3")}),  // 11
      Call("steam_is_overlay_enabled", 0),                                      // 12
  });
  game.step = Show("shot ", Call("steam_is_screenshot_requested", 0)) +
              Show("overlay ", Call("steam_is_overlay_activated", 0));
  SteamRun p;
  Play(p, run, game, Library::kFull, "persona 5 Anna\nscreenshot 3\noverlay 2 1\n");
  const auto& c = p.cases;
  EXPECT_EQ(c.at(0), "0");
  EXPECT_EQ(c.at(1), "0");
  EXPECT_EQ(c.at(2), "1");
  // The blank at the end of the text keeps ActivateGameOverlayToStore, which case 10 causes, out
  // of the count.
  EXPECT_EQ(Count(p.fakeLog, "ActivateGameOverlay "), 1u) << p.fakeLog;
  EXPECT_NE(p.fakeLog.find("ActivateGameOverlay Community\n"), std::string::npos) << p.fakeLog;
  EXPECT_NE(c.at(3), c.at(4));
  EXPECT_EQ(c.at(5), "Player One");
  EXPECT_EQ(c.at(6), "480");
  EXPECT_EQ(c.at(7), "42");
  EXPECT_EQ(c.at(8), "1");
  EXPECT_EQ(c.at(9), "english");
  EXPECT_EQ(c.at(10), "1");
  EXPECT_NE(p.fakeLog.find("ActivateGameOverlayToStore 730 0\n"), std::string::npos) << p.fakeLog;
  EXPECT_EQ(c.at(11), "-1");
  EXPECT_NE(p.debug.find("steam_send_screenshot: failed to find file nothere.png\n"), std::string::npos);
  EXPECT_EQ(c.at(12), "1");
  const auto names = p.Events("user_persona_name");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(Field(names[0], "id"), c.at(3));
  EXPECT_EQ(Field(names[1], "id"), c.at(4));
  EXPECT_EQ(Field(names[0], "persona_name"), "Anna");
  EXPECT_EQ(Field(names[0], "steamid"), "5");
  // A screenshot request is reported once and is then used up: one step prints 1 and the others 0.
  // The game runs eight steps, and asking for only five zeros leaves room at the start and the
  // end.
  EXPECT_EQ(Count(p.out, "shot 1\n"), 1u) << p.out;
  EXPECT_GE(Count(p.out, "shot 0\n"), 5u) << p.out;
  EXPECT_NE(p.out.find("overlay 1\n"), std::string::npos) << p.out;
  EXPECT_NE(p.debug.find("Steam overlay now active\n"), std::string::npos);
  EXPECT_NE(p.fakeLog.find("HookScreenshots 1\n"), std::string::npos);
}

TEST(SteamGame, CloudFilesSharingAndPublishing) {
  RunFolder run;
  AudioGame game;
  game.header.steamAppId = 480;
  game.steps = 10;
  ASSERT_TRUE(WriteFileBytes(run / "local.txt", "from the program folder"));
  // The third argument of steam_file_write is the number of bytes to keep. For "hello", 99 is cut
  // to 5 and 2 leaves "he"; -3 is refused and creates no file. The second write of f replaces the
  // first, so its size is 2 afterwards.
  std::string create = PrintCases({
      CallWith("steam_file_read", {Text("missing")}) + Call("string_length", 1),     // 0
      CallWith("steam_file_write", {Text("f"), Text("hello"), Real("99")}),           // 1
      CallWith("steam_file_write", {Text("g"), Text("x"), Real("-3")}),               // 2
      CallWith("steam_file_read", {Text("f")}),                                       // 3
      CallWith("steam_file_write", {Text("f"), Text("hello"), Real("2")}),            // 4
      CallWith("steam_file_read", {Text("f")}),                                       // 5
      CallWith("steam_file_size", {Text("f")}),                                       // 6
      CallWith("steam_file_exists", {Text("g")}),                                     // 7
      CallWith("steam_file_write_file", {Text("c"), Text("local.txt")}),              // 8
      CallWith("steam_file_read", {Text("c")}),                                       // 9
      CallWith("steam_publish_workshop_file", {Text("f"), Text(""), Text("T"), Text("D")}),  // 10
      CallWith("steam_publish_workshop_file", {Text("f"), Text(""), Text("T"), Text("D")}),  // 11
      CallWith("steam_file_share", {Text("nope")}),                                   // 12
      Call("steam_get_quota_free", 0),                                                // 13
      CallWith("steam_file_write_file", {Text("d"), Text("absent.txt")}),             // 14
  });
  game.create = create;
  SteamRun p;
  Play(p, run, game, Library::kFull, "");
  const auto& c = p.cases;
  EXPECT_EQ(c.at(0), "0");
  EXPECT_NE(p.debug.find("File read failed: file does not exist\n"), std::string::npos);
  EXPECT_EQ(c.at(1), "1");
  EXPECT_EQ(c.at(2), "0");
  EXPECT_EQ(c.at(3), "hello") << "the size is cut to the text";
  EXPECT_EQ(c.at(4), "1");
  EXPECT_EQ(c.at(5), "he");
  EXPECT_EQ(c.at(6), "2");
  EXPECT_EQ(c.at(7), "0");
  EXPECT_EQ(c.at(8), "1");
  EXPECT_EQ(c.at(9), "from the program folder");
  // One write is three requests to the library in this order: the old file is forgotten, the new
  // one is written with the corrected size of 5, and it is then marked for syncing.
  EXPECT_TRUE(InOrder(p.fakeLog, {"FileForget f\n", "FileWrite f 5\n", "SetSyncPlatforms f ffffffff\n"})) << p.fakeLog;
  EXPECT_EQ(c.at(10), "1");
  // The first publish is still waiting for its upload when the second call comes, so the second is
  // turned down and the first goes on undisturbed.
  EXPECT_EQ(c.at(11), "0");
  EXPECT_NE(p.debug.find("Workshop publish already in progress...\n"), std::string::npos);
  EXPECT_EQ(c.at(12), "0");
  EXPECT_NE(p.debug.find("File share failed: \"nope\" does not exist, must write first\n"), std::string::npos);
  EXPECT_EQ(c.at(13), "999000");
  EXPECT_EQ(c.at(14), "0");
  EXPECT_NE(p.debug.find("Failed to find local file absent.txt\n"), std::string::npos);
  EXPECT_EQ(Count(p.fakeLog, "FileShare f\n"), 1u) << "one share without a preview\n" << p.fakeLog;
  // Publishing takes several steps over several frames: the file is shared first, and only the
  // answer to that starts the publishing. The game must run long enough for both answers to
  // arrive, hence its ten steps.
  EXPECT_TRUE(InOrder(p.debug, {"workshop publish - uploading to cloud...\n", "File share success\n",
                                "workshop publish success\n"}))
      << p.debug;
  EXPECT_NE(p.fakeLog.find("PublishWorkshopFile f [] 480 T D 0 0\n"), std::string::npos) << p.fakeLog;
}

TEST(SteamGame, WorkshopFoldersEventsAndDownloads) {
  RunFolder run;
  // Where the library keeps the item: outside the game's folders.
  TempFolder library;
  const std::string folder = library / "item";
  fs::create_directories(folder);
  AudioGame game;
  game.header.steamAppId = 480;
  game.steps = 10;
  // The functions fill the list and the map given to them, so cases 5 and 8 read what cases 4 and
  // 7 have just put into the map. Their order in the list must not change.
  game.create = WriteGlobal("list", Call("ds_list_create", 0)) + WriteGlobal("info", Call("ds_map_create", 0)) +
                PrintCases({
                    CallWith("steam_ugc_download", {Real("5"), Text("../escape.dat")}),                // 0
                    CallWith("steam_ugc_download", {Real("5"), Text("dl.dat")}),                       // 1
                    CallWith("steam_ugc_get_subscribed_items", {ReadGlobal("list")}),                  // 2
                    CallWith("steam_ugc_get_subscribed_items", {Real("-1")}),                          // 3
                    CallWith("steam_ugc_get_item_install_info", {Real("11"), ReadGlobal("info")}),     // 4
                    Text("folder") + ReadGlobal("info") + Call("ds_map_find_value", 2),                // 5
                    CallWith("steam_ugc_send_query",
                             {CallWith("steam_ugc_create_query_all", {Real("0"), Real("0"), Real("1")})}),  // 6
                    CallWith("steam_ugc_get_item_update_progress", {Real("7"), ReadGlobal("info")}),  // 7
                    Text("status_string") + ReadGlobal("info") + Call("ds_map_find_value", 2),         // 8
                    Call("steam_ugc_num_subscribed_items", 0),                                         // 9
                });
  // A file of the item's folder, written by its full path.
  game.timed = {{4, WriteGlobal("fh", CallWith("file_text_open_write", {Text(folder + "/note.txt")})) +
                        Discard(CallWith("file_text_write_string", {ReadGlobal("fh"), Text("mine")})) +
                        Discard(CallWith("file_text_close", {ReadGlobal("fh")}))}};
  SteamRun p;
  // Item 11 has a real folder. The others hold what must not be let in: no folder at all, the root
  // of the file system, a relative path, and a path that climbs out with "..". The second number
  // of the installed and subscribed lines is the app id the event is for.
  Play(p, run, game, Library::kFull,
       "item 11 0 " + folder + "\nitem 12 0 \nitem 13 0 /\nitem 14 0 relative/dir\nitem 15 0 " + folder +
           "/../other\ninstalled 2 480 11\nsubscribed 2 999 11\nsubscribed 3 480 12\n");
  const auto& c = p.cases;
  // The name climbs out of the save folder, so it is refused before the library hears of it. The
  // good download in case 1 goes to the library with its full path in the save folder, while its
  // event gives the game back the short name it asked for.
  EXPECT_EQ(c.at(0), "-1");
  EXPECT_NE(p.debug.find("Error! not allowing save with filename '"), std::string::npos) << p.debug;
  EXPECT_EQ(p.fakeLog.find("escape"), std::string::npos) << p.fakeLog;
  EXPECT_NE(p.fakeLog.find("UGCDownloadToLocation 5 " + run.dataHome() + "/" + kGameName + "/dl.dat 0\n"),
            std::string::npos)
      << p.fakeLog;
  const auto downloads = p.Events("ugc_download");
  ASSERT_EQ(downloads.size(), 1u);
  // The number a request returns comes back as the id of its event, which is how a game with
  // several requests under way tells their answers apart.
  EXPECT_EQ(Field(downloads[0], "id"), c.at(1));
  EXPECT_EQ(Field(downloads[0], "dest_filename"), "dl.dat");
  EXPECT_EQ(Field(downloads[0], "original_filename"), "cloud_name.dat");
  EXPECT_EQ(c.at(2), "5");
  EXPECT_EQ(c.at(3), "0");
  EXPECT_EQ(c.at(4), "1");
  EXPECT_EQ(c.at(5), folder);
  EXPECT_EQ(c.at(8), "unknown");
  EXPECT_EQ(c.at(9), "5");
  // Only the absolute, normalised folder is let in, and only once.
  EXPECT_EQ(Count(p.debug, "Adding Workshop Item to whitelist: "), 1u) << p.debug;
  EXPECT_NE(p.debug.find("Adding Workshop Item to whitelist: " + folder + "\n"), std::string::npos);
  // The folder lies outside the game's own folders, so the text arriving there shows that the
  // game's file functions accept a full path inside a folder that was let in.
  EXPECT_EQ(ReadFileText(folder + "/note.txt"), "mine");
  const auto queries = p.Events("ugc_query");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(Field(queries[0], "id"), c.at(6));
  EXPECT_EQ(Field(queries[0], "result"), "1");
  EXPECT_EQ(Field(queries[0], "num_results"), "0");
  // A query without results has no list member at all rather than an empty list. Its handle is
  // released all the same, as the library's log shows.
  EXPECT_EQ(Field(queries[0], "results_list"), "<none>");
  EXPECT_NE(p.fakeLog.find("ReleaseQueryUGCRequest"), std::string::npos);
  // The subscription of another game raises nothing.
  const auto subscribed = p.Events("ugc_item_subscribed");
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_EQ(Field(subscribed[0], "published_file_id"), "12");
  EXPECT_EQ(p.Events("ugc_item_installed").size(), 1u);
}

TEST(SteamGame, WorkshopQueryResultsAndItemRequests) {
  RunFolder run;
  AudioGame game;
  game.header.steamAppId = 480;
  game.steps = 8;
  // The query is kept in a global because three of the cases work on the same one: two set its
  // search text and the third sends it.
  game.create = WriteGlobal("q", CallWith("steam_ugc_create_query_user",
                                          {Real("0"), Real("1"), Real("2"), Real("3")})) +
                PrintCases({
                    CallWith("steam_ugc_query_set_search_text", {ReadGlobal("q"), Text("")}),   // 0
                    CallWith("steam_ugc_query_set_search_text", {ReadGlobal("q"), Text("x")}),  // 1
                    CallWith("steam_ugc_send_query", {ReadGlobal("q")}),                        // 2
                    CallWith("steam_ugc_request_item_details", {Real("31"), Real("60")}),       // 3
                    CallWith("steam_ugc_create_item", {Real("480"), Real("0")}),                // 4
                    CallWith("steam_ugc_subscribe_item", {Real("8")}),                          // 5
                });
  SteamRun p;
  Play(p, run, game, Library::kFull, "query_results 2\n");
  const auto& c = p.cases;
  EXPECT_EQ(c.at(0), "0");
  EXPECT_EQ(c.at(1), "1");
  // The game gave 0, 1, 2 and 3. The wrapper puts the account id 42 in front of them and the
  // game's own app id 480 before the last, the page.
  EXPECT_NE(p.fakeLog.find("CreateQueryUserUGCRequest 42 0 1 2 0 480 3\n"), std::string::npos) << p.fakeLog;
  const auto queries = p.Events("ugc_query");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(Field(queries[0], "num_results"), "2");
  // The results come as a list of item maps.
  json_object* list = nullptr;
  // The list belongs to the event, so it is not released here. The second item is the one looked
  // at below: a list that repeated its first item would not pass.
  ASSERT_TRUE(json_object_object_get_ex(queries[0], "results_list", &list));
  ASSERT_TRUE(json_object_is_type(list, json_type_array)) << json_object_to_json_string(queries[0]);
  ASSERT_EQ(json_object_array_length(list), 2u);
  EXPECT_EQ(Field(json_object_array_get_idx(list, 1), "title"), "Item 701");
  EXPECT_EQ(Field(json_object_array_get_idx(list, 1), "published_file_id"), "701");
  const auto details = p.Events("ugc_item_details");
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(Field(details[0], "id"), c.at(3));
  EXPECT_EQ(Field(details[0], "title"), "Item 31");
  EXPECT_EQ(Field(details[0], "tags"), "maps,hard");
  EXPECT_EQ(Field(details[0], "score"), "0.5");
  EXPECT_EQ(Field(details[0], "account_id_owner"), "7");
  const auto created = p.Events("ugc_create_item");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(Field(created[0], "published_file_id"), "4242");
  EXPECT_EQ(Field(created[0], "legal_agreement_required"), "1");
  const auto subscribed = p.Events("ugc_subscribe_item");
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_EQ(Field(subscribed[0], "published_file_id"), "8");
  EXPECT_EQ(Field(subscribed[0], "id"), c.at(5));
}

// Texts that fill their blocks with no end and counts beyond them: the
// wrapper reads inside its blocks and cuts there (the sanitizer build shows
// any read past them).
TEST(SteamGame, OverLongTextsAndCountsStayInsideTheirBlocks) {
  RunFolder run;
  AudioGame game;
  game.header.steamAppId = 480;
  game.steps = 8;
  game.create = WriteGlobal("list", Call("ds_list_create", 0)) + WriteGlobal("info", Call("ds_map_create", 0)) +
                PrintCases({
                    Call("steam_get_persona_name", 0) + Call("string_length", 1),                     // 0
                    CallWith("steam_ugc_get_subscribed_items", {ReadGlobal("list")}),                  // 1
                    CallWith("steam_ugc_get_item_install_info", {Real("11"), ReadGlobal("info")}),     // 2
                    Text("folder") + ReadGlobal("info") + Call("ds_map_find_value", 2) +
                        Call("string_length", 1),                                                      // 3
                    CallWith("steam_download_scores", {Text("b"), Real("1"), Real("10")}),            // 4
                    CallWith("steam_get_user_persona_name", {Real("1")}),                              // 5
                    CallWith("steam_ugc_send_query",
                             {CallWith("steam_ugc_create_query_all", {Real("0"), Real("0"), Real("1")})}),  // 6
                    CallWith("steam_available_languages", {Real("0")}) + Call("string_length", 1),    // 7
                    CallWith("steam_ugc_download", {Real("5"), Text("x.dat")}),                        // 8
                });
  SteamRun p;
  Play(p, run, game, Library::kFull, "overlong\nboard b 1 0\nitem 11 0 /x\n");
  const auto& c = p.cases;
  // The lengths in this test are each one short of a block: 127 of 128, 511 of 512, 1023 of 1024
  // and 259 of 260, which leaves a byte for the closing zero.
  EXPECT_EQ(c.at(0), "127");
  EXPECT_EQ(c.at(1), "1");
  EXPECT_EQ(c.at(2), "1");
  EXPECT_EQ(c.at(3), "511");
  EXPECT_EQ(c.at(7), "1023");
  const auto downloads = p.Events("leaderboard_download");
  ASSERT_EQ(downloads.size(), 1u);
  // The board is set up with a single entry, yet the overlong answer claims more; the wrapper
  // stops at the 100 entries one download can hold.
  EXPECT_EQ(Field(downloads[0], "num_entries"), "100");
  EXPECT_EQ(Field(downloads[0], "lb_name").size(), 127u);
  const auto names = p.Events("user_persona_name");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(Field(names[0], "persona_name").size(), 127u);
  const auto queries = p.Events("ugc_query");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(Field(queries[0], "num_results"), "3");
  const auto ugc = p.Events("ugc_download");
  ASSERT_EQ(ugc.size(), 1u);
  EXPECT_EQ(Field(ugc[0], "original_filename").size(), 259u);
}

// The client gives no cloud interface, so neither that nor any interface
// asked for after it is there: their functions answer as without Steam, and
// the others work on.
TEST(SteamGame, MissingInterfacesAnswerAsWithoutSteam) {
  RunFolder run;
  AudioGame game;
  game.header.steamAppId = 480;
  game.steps = 4;
  game.timed = {{3, PrintCases({
                        Call("steam_initialised", 0),                                           // 0
                        Call("steam_get_quota_total", 0),                                       // 1
                        CallWith("steam_file_read", {Text("x")}) + Call("string_length", 1),    // 2
                        CallWith("steam_ugc_subscribe_item", {Real("3")}),                      // 3
                        CallWith("steam_send_screenshot", {Text("a.png"), Real("1"), Real("1")}),  // 4
                        CallWith("steam_ugc_create_query_all", {Real("0"), Real("0"), Real("1")}),  // 5
                        CallWith("steam_set_achievement", {Text("ACH")}),                        // 6
                        Call("steam_get_app_id", 0),                                            // 7
                        CallWith("steam_current_game_language", {Real("0")}),                   // 8
                    })}};
  SteamRun p;
  // The interface is named by its full version text, as the run-time asks for it. The achievement
  // is declared so that case 6 can succeed and show that statistics, which are set up earlier,
  // still work.
  Play(p, run, game, Library::kFull, "no_interface STEAMREMOTESTORAGE_INTERFACE_VERSION013\nachievement ACH\n");
  const auto& c = p.cases;
  EXPECT_EQ(c.at(0), "1");
  EXPECT_EQ(c.at(1), "-1");
  EXPECT_EQ(c.at(2), "0");
  EXPECT_EQ(c.at(3), "-1");
  EXPECT_EQ(c.at(4), "-1");
  EXPECT_EQ(c.at(5), "-1");
  EXPECT_EQ(c.at(6), "1");
  EXPECT_EQ(c.at(7), "480");
  EXPECT_EQ(c.at(8), "english");
  EXPECT_NE(p.debug.find("SteamUGC is NULL, stopping init\n"), std::string::npos) << p.debug;
  // A normal start hooks the screenshots, as the overlay test shows. Here that interface was never
  // obtained, so the call must not appear.
  EXPECT_EQ(p.fakeLog.find("HookScreenshots"), std::string::npos) << p.fakeLog;
}

// A lookup whose result is lost is asked again until it ends, and the upload
// that waited for it goes out then.
TEST(SteamGame, LeaderboardInputOutputFailures) {
  RunFolder run;
  AudioGame game;
  game.header.steamAppId = 480;
  game.steps = 10;
  game.create = PrintCases({CallWith("steam_upload_score", {Text("scores"), Real("9")})});
  // By this step the board has been found, so the second score needs no further search. The count
  // of searches below would show one if it did.
  game.timed = {{6, Discard(CallWith("steam_upload_score", {Text("scores"), Real("8")}))}};
  SteamRun p;
  Play(p, run, game, Library::kFull, "board scores 1 0\nio_fail 2\n");
  EXPECT_EQ(Count(p.debug, "IO Error finding leaderboard \"scores\" - retrying\n"), 2u) << p.debug;
  // Two answers are lost and the third arrives: 2 + 1 = 3 searches for one board, though the game
  // asked for its upload only once.
  EXPECT_EQ(Count(p.fakeLog, "FindLeaderboard scores\n"), 3u) << p.fakeLog;
  EXPECT_TRUE(InOrder(p.debug, {"found leaderboard: scores\n", "Sending queued LB post: scores, 9 \n",
                                "uploaded score 9 to lb scores - score was updated\n"}))
      << p.debug;
  const auto uploads = p.Events("leaderboard_upload");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(Field(uploads[0], "success"), "1");
  EXPECT_EQ(Field(uploads[1], "post_id"), "2");
}

}  // namespace

}  // namespace QZ_UNITY_ID
