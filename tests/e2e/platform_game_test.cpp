// The platform services as a bytecode game sees them on the real runner: the
// os_ answers, URLs through a fake opener, the fixed answers of other
// platforms, the store that answers "unavailable" and the achievement cache
// kept whole across a run.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "services/achievement_cache.h"
#include "support/audio_game.h"
#include "support/bytecode_text.h"
#include "support/fake_opener.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;

const std::string kRunner = QZ_RUNNER_PATH;
const std::string kGameName = "PlatformGame";

// The outcome of one run: the process result, the text of both output files joined, and the case
// values that PrintedCases picks out of that text, keyed by case number.
struct Played {
  RunResult run;
  std::string log;
  std::map<size_t, std::string> cases;
};

// Writes the game into the run folder, plays it and gathers its output. It sets the game's name
// itself, because SaveArea builds its path from the same constant. The checks in here are EXPECTs,
// since a function that returns a value cannot use ASSERT; a failed one is recorded and the caller
// still gets the result.
Played Play(const RunFolder& run, AudioGame& game, std::vector<std::string> env = {}) {
  Played p;
  game.header.gameName = kGameName;
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  // Both display variables are blanked, so the run does not depend on the desktop of the machine.
  // The caller's settings come after them.
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  options.env.insert(options.env.end(), env.begin(), env.end());
  p.run = run.Run(kRunner, options);
  EXPECT_FALSE(p.run.timedOut);
  // Everything in out.txt comes before everything in debug.txt here, so a position in the log
  // tells the order of two messages only if both went to the same file.
  p.log = ReadFileText(run / "out.txt") + ReadFileText(run / "debug.txt");
  p.cases = PrintedCases(p.log);
  return p;
}

// Depends only on the run folder and the game's name, so a test can put files there before Play
// starts the runner.
std::string SaveArea(const RunFolder& run) { return run.dataHome() + "/" + kGameName; }

// Packs the running kernel's version as major * 65536 + minor, so release "6.8.0" gives 6 * 65536
// + 8 = 393224. Gives -1 if uname fails or the release does not begin with two numbers joined by a
// dot.
double KernelVersion() {
  utsname name{};
  int major = 0, minor = 0;
  if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return -1;
  return major * 65536.0 + minor;
}

// Arguments are pushed last to first, so the key goes before the map to make the map the first
// argument.
std::string MapValue(const std::string& map, const std::string& key) {
  return Text(key) + map + Call("ds_map_find_value", 2);
}

TEST(PlatformGame, QueriesFixedAnswersAndTheUnavailableStore) {
  RunFolder run;
  FakeOpener opener;
  std::filesystem::create_directories(SaveArea(run));
  ASSERT_TRUE(WriteFileBytes(SaveArea(run) + "/page.txt", "saved"));

  AudioGame game;
  game.steps = 8;
  std::string create;
  create += WriteGlobal("info", Call("os_get_info", 0));
  // Kept until step 3, where it is subtracted from a later reading. Only the sign of the
  // difference is printed, so the check does not depend on the machine's speed.
  create += WriteGlobal("t0", Call("get_timer", 0));
  // Must be read before the next line changes the GUI size: case 8 compares this first width with
  // browser_width, and case 9 reads the width that was set, 123.
  create += WriteGlobal("gw", Call("display_get_gui_width", 0));
  create += Discard(CallWith("display_set_gui_size", {Real("123"), Real("45")}));
  // The place in this list is the key in Played::cases, so an entry put in the middle shifts the
  // expectations of all that follow it.
  create += PrintCases({
      Read("os_type"),                                                                        // 0
      Read("os_device"),                                                                      // 1
      Read("os_browser"),                                                                     // 2
      Read("os_version"),                                                                     // 3
      Call("os_get_language", 0),                                                             // 4
      Call("os_get_region", 0),                                                               // 5
      ReadGlobal("info") + Call("ds_map_size", 1),                                            // 6
      MapValue(ReadGlobal("info"), "video_adapter_0_device_identifier"),                      // 7
      ReadGlobal("gw") + Read("browser_width") + "sub.v.v\n",                                 // 8
      Call("display_get_gui_width", 0),                                                       // 9
      CallWith("virtual_key_add", {Real("0"), Real("0"), Real("8"), Real("8"), Real("65")}),  // 10
      CallWith("virtual_key_add", {Real("8"), Real("0"), Real("8"), Real("8"), Real("66")}),  // 11
      Call("achievement_available", 0),                                                       // 12
      Call("achievement_login_status", 0),                                                    // 13
      CallWith("achievement_post", {Text("a"), Real("50")}),                                  // 14
      CallWith("xboxone_fire_event", {Real("1"), Real("2"), Real("3")}),                      // 15
      Call("facebook_status", 0),                                                             // 16
      CallWith("win8_appbar_enable", {Real("1")}),                                            // 17
      CallWith("winphone_tile_title", {Real("5")}),                                           // 18
      CallWith("url_open", {Text("file:/x")}),                                                // 19
      CallWith("url_open", {Text("nofile")}),                                                 // 20
      CallWith("url_open", {Text("-x:y")}),                                                   // 21
      CallWith("url_open", {Text("http://x//y")}),                                            // 22
      CallWith("url_open", {Text("page.txt")}),                                               // 23
      Call("iap_status", 0),                                                                  // 24
  });
  create += Discard(CallWith("ads_disable", {Real("5")}));
  // The same call is made twice, with text then number before the marker and number then text
  // after it. The marker lets the test tell which of the two calls raised the complaint.
  create += Discard(CallWith("analytics_event_ext", {Text("e"), Text("k"), Real("3")}));
  create += Text("--- pairs") + Call("show_debug_message", 1) + "popz.v\n";
  create += Discard(CallWith("analytics_event_ext", {Text("e"), Real("3"), Text("k")}));
  // The store, activated with one product.
  create += WriteGlobal("products", Call("ds_list_create", 0));
  // The list holds one map whose "id" is "gold". That makes gold a known product and leaves silver
  // unknown for the two acquire calls in step 3.
  create += WriteGlobal("gold", Call("ds_map_create", 0));
  create += Discard(CallWith("ds_map_add", {ReadGlobal("gold"), Text("id"), Text("gold")}));
  create += Discard(CallWith("ds_list_add", {ReadGlobal("products"), ReadGlobal("gold")}));
  create += Discard(CallWith("iap_activate", {ReadGlobal("products")}));
  // The status goes from -2 before activation (case 24) to 0 here, and is -1 by the time the event
  // code runs.
  create += Show("after activate ", Call("iap_status", 0));
  game.create = create;
  game.other[66] = Show("iap type ", MapValue(Read("iap_data"), "type")) +
                   Show("iap status ", MapValue(Read("iap_data"), "status")) +
                   Show("iap_status in event ", Call("iap_status", 0));
  // Step 3 comes after the store's event, so these lines show that the status stays at -1 and how
  // acquiring answers from then on.
  game.timed = {{3, Show("iap_status later ", Call("iap_status", 0)) +
                        Show("acquire gold ", CallWith("iap_acquire", {Text("gold"), Text("")})) +
                        Show("acquire silver ", CallWith("iap_acquire", {Text("silver"), Text("")})) +
                        Show("timer grew ", Call("get_timer", 0) + ReadGlobal("t0") + "sub.v.v\n" + Call("sign", 1))}};

  // The locale supplies "da" and "DK" for cases 4 and 5. The search path comes from the fake
  // opener, so launched URLs end up in its records.
  const Played p = Play(run, game, {"LC_ALL=da_DK.UTF-8", "PATH=" + opener.PathValue()});
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  const auto& c = p.cases;
  // An ASSERT, because the lookups below throw for a missing key.
  ASSERT_EQ(c.size(), 25u) << p.log;
  EXPECT_EQ(c.at(0), "0");
  EXPECT_EQ(c.at(1), "-1");
  EXPECT_EQ(c.at(2), "-1");
  EXPECT_EQ(std::stod(c.at(3)), KernelVersion());
  EXPECT_EQ(c.at(4), "da");
  EXPECT_EQ(c.at(5), "DK");
  EXPECT_EQ(c.at(6), "5");
  EXPECT_EQ(c.at(7), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(c.at(8), "0") << "the GUI follows the back buffer";
  EXPECT_EQ(c.at(9), "123");
  EXPECT_EQ(c.at(10), "1");
  EXPECT_EQ(c.at(11), "2");
  EXPECT_EQ(c.at(12), "0");
  EXPECT_EQ(c.at(13), "0");
  EXPECT_EQ(c.at(14), "0");
  EXPECT_EQ(c.at(15), "-1");
  EXPECT_EQ(c.at(16), "IDLE");
  EXPECT_EQ(c.at(17), "0");
  EXPECT_EQ(c.at(18), "0");
  // The result does not tell a launch from a refusal: cases 19 and 20 are refused and 22 and 23
  // are launched, yet all four give 0. The messages and the opener's records below make the
  // difference.
  EXPECT_EQ(c.at(19), "0");
  EXPECT_EQ(c.at(20), "0");
  EXPECT_EQ(c.at(21), "1");
  EXPECT_EQ(c.at(22), "0");
  EXPECT_EQ(c.at(23), "0");
  EXPECT_EQ(c.at(24), "-2");

  // The messages of cases 19, 20 and 21, in the order of the calls.
  EXPECT_TRUE(InOrder(p.log, {"file URI protocol not support.",
                              "Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                              "saved or included file.",
                              "Could not launch openUrl"}))
      << p.log;
  EXPECT_NE(p.log.find("InitPushFunctions..."), std::string::npos);
  EXPECT_NE(p.log.find("Windows8 functionality not supported"), std::string::npos);
  EXPECT_NE(p.log.find("incorrect arguments to winphone_tile_title( title )"), std::string::npos);
  EXPECT_NE(p.log.find("Illegal advertising slot number"), std::string::npos);
  const std::string malformed = "malformed analytics parameter must be string, number pair";
  const size_t pairs = p.log.find("--- pairs");
  ASSERT_NE(pairs, std::string::npos);
  // rfind looks backwards from the marker and so covers the first call; the find after it looks
  // forwards and covers the second.
  EXPECT_EQ(p.log.rfind(malformed, pairs), std::string::npos) << "text then number is a pair";
  EXPECT_NE(p.log.find(malformed, pairs), std::string::npos);

  // Creation code first, then the store's event, then step 3. Gold is ignored with 0 because the
  // store is unavailable, while silver fails with -1 because it was never activated.
  EXPECT_TRUE(InOrder(p.log, {"after activate 0\n", "iap type 0\n", "iap status -1\n", "iap_status in event -1\n",
                              "iap_status later -1\n", "BILLING: Request ignored; Store is not available",
                              "acquire gold 0\n", "BILLING(R): Error, product silver does not exist",
                              "acquire silver -1\n", "timer grew 1\n"}))
      << p.log;

  // Two launches reached the opener: the web address and the saved file, each
  // as one argument.
  const std::vector<std::string> opened = opener.WaitForRecords(2);
  ASSERT_EQ(opened.size(), 2u);
  const std::string saved = std::filesystem::canonical(SaveArea(run) + "/page.txt").string();
  // The saved file is expected first although case 23 ran after case 22, so the index does not
  // follow the order of the calls. The relative name arrives as a full path behind "file:".
  EXPECT_EQ(opened[0], "1\nfile:" + saved + "\n");
  EXPECT_EQ(opened[1], "1\nhttp://x/y\n");

  // No cache file was there: none is written.
  EXPECT_FALSE(std::filesystem::exists(SaveArea(run) + "/playerachievementcache.dat"));
}

TEST(PlatformGame, APremadeAchievementCacheIsKeptByteForByte) {
  RunFolder run;
  std::filesystem::create_directories(SaveArea(run));
  // The project's own serialiser makes the bytes, so the test holds no copy of the layout. The
  // second record has an empty name and a value too large for 16 bits, so a dropped or narrowed
  // field would alter the file.
  const std::vector<uint8_t> records = AchievementCache_Serialise({{1, "first", 50}, {2, "", 0x42C80000}});
  const std::string bytes(records.begin(), records.end());
  const std::string cache = SaveArea(run) + "/playerachievementcache.dat";
  ASSERT_TRUE(WriteFileBytes(cache, bytes));
  AudioGame game;
  game.steps = 2;
  const Played p = Play(run, game);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  EXPECT_EQ(ReadFileText(cache), bytes);
  // Nor may a file with the ".new" suffix be left beside the cache.
  EXPECT_FALSE(std::filesystem::exists(cache + ".new"));
}

TEST(PlatformGame, TheDeprecatedStoreRoutinesEndTheGame) {
  RunFolder run;
  AudioGame game;
  game.create = Discard(Call("iap_event_queue", 0));
  // A witness for step 3: its text can be missing from the log only if the game ended before then.
  game.timed = {{3, Show("still running ", Real("1"))}};
  // The exit code is left unchecked here; the message and the silent witness decide the test.
  const Played p = Play(run, game);
  EXPECT_NE(p.log.find("IAP routine has been deprecated"), std::string::npos) << p.log;
  EXPECT_EQ(p.log.find("still running"), std::string::npos) << p.log;
}

}  // namespace

}  // namespace QZ_UNITY_ID
