// Fennel Road played from outside: the shipped program and the tests' build
// of it (fixed seed, no frame pacing) run headless on input played back from
// a file the test writes, and the test reads the game's messages, the
// run-time's log and the sound it made. The game's scripts and events are
// also run one by one in small native test games.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/audio_files.h"
#include "support/golden_image.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kGame = QZ_FENNEL_ROAD_PATH;
const std::string kTestGame = QZ_FENNEL_ROAD_TEST_PATH;
const std::string kNativeGames = QZ_NATIVE_GAMES_PATH;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// --- input played back: one frame of the step tables per step ---

constexpr size_t kFrame = 3034;
constexpr size_t kDown = 2060;
constexpr size_t kReleased = 2316;
constexpr size_t kPressed = 2572;
constexpr int kA = 65, kD = 68, kR = 82, kS = 83, kW = 87;

// A route through the game written as played-back frames. Moves are along one
// axis at a time: the key is held for as many steps as the distance needs
// (speed 1, 2, 3, 4, then 5 a step), then every key is up until the dog
// stands again, so the route knows where the dog is as long as no wall stops
// it.
class Route {
 public:
  void Frame(std::initializer_list<int> down = {}, std::initializer_list<int> pressed = {},
             std::initializer_list<int> released = {}) {
    std::string f(kFrame, '\0');
    for (int k : down) f[kDown + k] = 1;
    for (int k : pressed) f[kPressed + k] = 1;
    for (int k : released) f[kReleased + k] = 1;
    bytes_ += f;
  }
  void Idle(int steps) {
    for (int i = 0; i < steps; ++i) Frame();
  }
  // Down (and pressed) in the first step, held for the rest, then up.
  void Press(int key, int steps = 1) {
    Frame({key}, {key});
    for (int i = 1; i < steps; ++i) Frame({key});
    Frame({}, {}, {key});
  }
  void ToX(int x) { Move(x - x_, kD, kA, &x_); }
  void ToY(int y) { Move(y - y_, kS, kW, &y_); }
  const std::string& bytes() const { return bytes_; }

 private:
  static int Distance(int steps) {
    int d = 0;
    for (int i = 1; i <= steps; ++i) d += i < 5 ? i : 5;
    return d;
  }
  void Move(int delta, int plus, int minus, int* at) {
    const int want = delta < 0 ? -delta : delta;
    int best = 0;
    for (int n = 1; n < 1000; ++n) {
      if (std::abs(Distance(n) - want) < std::abs(Distance(best) - want)) best = n;
    }
    if (best == 0) return;
    Press(delta > 0 ? plus : minus, best);
    Idle(5);
    *at += delta > 0 ? Distance(best) : -Distance(best);
  }
  std::string bytes_;
  int x_ = 1024;  // where the level puts the dog
  int y_ = 768;
};

// The title's two pages: a key held down for a while, then another press.
void PassTheTitle(Route& r) {
  r.Idle(5);
  r.Press(kA, 8);
  r.Idle(5);
  r.Press(kA);
  r.Idle(10);
}

struct Played {
  RunResult run;
  std::string out;    // the game's messages (-output)
  std::string debug;  // the run-time's log (-debugoutput)
  HeardSound heard;
};

// Plays the route headless; the run is ended once out.log holds `until` the
// given number of times (or, with no text, once the playback has ended).
Played Play(const std::string& program, const Route& route, const std::string& until, int times,
            bool listen = false, std::chrono::milliseconds timeout = std::chrono::minutes(15)) {
  RunFolder run;
  EXPECT_TRUE(WriteFileBytes(run / "route.rec", route.bytes()));
  RunOptions options;
  options.args = {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-playback", "route.rec"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  if (listen) {
    for (const std::string& e : Audio_WaveOutputEnv(run.work(), run / "out.wav")) options.env.push_back(e);
  } else {
    options.env.push_back("ALSOFT_DRIVERS=null");
  }
  if (until.empty()) {
    options.terminateWhenFile = "debug.log";
    options.terminateText = "Playback ended";
  } else {
    options.terminateWhenFile = "out.log";
    options.terminateText = until;
    options.terminateCount = times;
  }
  options.timeout = timeout;
  Played p;
  p.run = run.Run(program, options);
  EXPECT_FALSE(p.run.timedOut) << "the run did not get there in time";
  p.out = ReadFileText(run / "out.log");
  p.debug = ReadFileText(run / "debug.log");
  if (listen) p.heard = Audio_ReadWav(run / "out.wav");
  return p;
}

// The lines of one start of the level: five houses numbered at random, then
// the first bone place activated.
::testing::AssertionResult IsDealing(const std::vector<std::string>& lines, size_t from) {
  if (lines.size() < from + 6) return ::testing::AssertionFailure() << "fewer than six lines from " << from;
  const std::regex deal(R"(dest\[([0-4])\] assigned choice ([0-9]+))");
  std::set<int> numbers;
  for (int i = 0; i < 5; ++i) {
    std::smatch m;
    const std::string& line = lines[from + i];
    if (!std::regex_match(line, m, deal)) return ::testing::AssertionFailure() << "not a dealing line: " << line;
    if (std::stoi(m[2]) != i) return ::testing::AssertionFailure() << "choice out of order: " << line;
    numbers.insert(std::stoi(m[1]));
  }
  if (numbers.size() != 5) return ::testing::AssertionFailure() << "a house number dealt twice";
  std::smatch m;
  const std::regex activated(R"(([0-9]+) was activated )");
  if (!std::regex_match(lines[from + 5], m, activated) || std::stol(m[1]) < 100000) {
    return ::testing::AssertionFailure() << "not an activation line: [" << lines[from + 5] << "]";
  }
  return ::testing::AssertionSuccess();
}

const char* const kMissingStream = "COggAudio::PlaySound- could not find audio file";

// Started in a folder of the player's, the game leaves their files alone,
// '@' in the name or not.
TEST(FennelRoad, FilesWithAtInTheFolderItStartsFromAreLeftAsTheyAre) {
  RunFolder run;
  for (const char* name : {"mail@example.com.txt", "gfx@ui@icon.png"}) WriteFileBytes(run / name, name);
  RunOptions options;
  options.args = {"-headless", "-debugoutput", "debug.log"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "ALSOFT_DRIVERS=null"};
  options.terminateWhenFile = "debug.log";
  const RunResult r = run.Run(kGame, options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_NE(ReadFileText(run / "debug.log").find("Run_Start\n"), std::string::npos);
  for (const char* name : {"mail@example.com.txt", "gfx@ui@icon.png"}) EXPECT_EQ(ReadFileText(run / name), name);
  EXPECT_FALSE(PathExists(run / "mail"));
  EXPECT_FALSE(PathExists(run / "gfx"));
}

TEST(FennelRoad, AKeyHeldOnTheTitleTurnsOnePage) {
  Route r;
  r.Idle(5);
  r.Press(kA, 40);
  r.Idle(20);
  const Played p = Play(kGame, r, "", 1);
  EXPECT_NE(p.debug.find("Playback ended after 66 frames"), std::string::npos) << p.debug;
  EXPECT_EQ(p.out.find("Going to main level."), std::string::npos) << p.out;
}

TEST(FennelRoad, TwoPressesLeadToTheLevelWithItsHousesDealt) {
  Route r;
  PassTheTitle(r);
  r.Idle(30);
  const Played p = Play(kGame, r, " was activated ", 1, /*listen=*/true, std::chrono::minutes(5));
  const std::vector<std::string> lines = Lines(p.out);
  ASSERT_EQ(lines.size(), 7u) << p.out;
  EXPECT_EQ(lines[0], "Going to main level.");
  EXPECT_TRUE(IsDealing(lines, 1));
  // The title's key sound (streamed from beside the program) and the music
  // were heard.
  ASSERT_TRUE(p.heard.ok);
  EXPECT_GT(Audio_Rms(p.heard, 0, p.heard.samples.size()), 0.01);
  EXPECT_EQ(p.debug.find(kMissingStream), std::string::npos);
}

TEST(FennelRoad, StandingBesideAnEnemyIsCaughtAndRRestarts) {
  Route r;
  PassTheTitle(r);
  r.ToX(600);
  // R while playing restarts nothing.
  r.Press(kR);
  r.Idle(5);
  // To the left of the house at the bottom left, whose enemy sees that side.
  r.ToX(200);
  r.ToY(1184);
  r.Idle(900);
  r.Press(kR);
  r.Idle(30);
  const Played p = Play(kTestGame, r, " was activated ", 2);
  const std::vector<std::string> lines = Lines(p.out);
  ASSERT_EQ(lines.size(), 14u) << p.out;
  EXPECT_EQ(lines[0], "Going to main level.");
  EXPECT_TRUE(IsDealing(lines, 1));
  EXPECT_EQ(lines[7], "Vimmel caught!");
  EXPECT_TRUE(IsDealing(lines, 8));
}

TEST(FennelRoad, TheFiveDeliveriesAndTheLastBoneWinAndRStartsAgain) {
  Route r;
  PassTheTitle(r);
  r.ToX(1136);  // the first bone, beside the start
  // Five times round the five delivery places in one order: each round
  // delivers at least the next one in turn, whatever numbers were dealt.
  for (int loop = 0; loop < 5; ++loop) {
    r.ToY(893);
    r.ToX(1360);  // by the house at the right
    r.ToY(340);
    r.ToX(1584);
    r.ToY(260);  // top right
    r.ToY(340);
    r.ToX(944);
    r.ToY(285);  // top middle
    r.ToY(340);
    r.ToX(434);
    r.ToY(285);  // top left
    r.ToY(340);
    r.ToX(752);
    r.ToY(1200);  // bottom middle
  }
  // Once round the bone places: the one lit white is picked up.
  r.ToY(1330);
  r.ToX(400);  // bottom left
  r.ToX(1247);
  r.ToY(1135);  // by the house at the right
  r.ToY(340);
  r.ToX(1457);
  r.ToY(310);  // top right
  r.ToY(340);
  r.ToX(1072);
  r.ToY(50);  // top middle
  r.ToY(340);
  r.ToX(272);
  r.ToY(285);  // top left
  r.Idle(30);
  r.Press(kR);
  r.Idle(30);
  const Played p = Play(kTestGame, r, " was activated ", 2);
  const std::vector<std::string> lines = Lines(p.out);
  EXPECT_EQ(Count(p.out, "Vimmel caught!"), 0) << p.out;
  ASSERT_EQ(lines.size(), 13u) << p.out;
  EXPECT_EQ(lines[0], "Going to main level.");
  EXPECT_TRUE(IsDealing(lines, 1));
  EXPECT_TRUE(IsDealing(lines, 7));
  EXPECT_EQ(p.debug.find(kMissingStream), std::string::npos);
}

// The title page and the story page, saved by the test build after the
// steps FENNEL_SCREENS names.
struct Pages {
  Image title;
  Image story;
};

Pages ShowTheTitlePages() {
  Route r;
  r.Idle(15);
  r.Press(kA);
  r.Idle(15);
  RunFolder run;
  EXPECT_TRUE(WriteFileBytes(run / "route.rec", r.bytes()));
  RunOptions options;
  options.args = {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-playback", "route.rec"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "ALSOFT_DRIVERS=null", "FENNEL_SCREENS=10:title.png,25:story.png"};
  options.terminateWhenFile = "debug.log";
  options.terminateText = "Playback ended";
  const RunResult result = run.Run(kTestGame, options);
  EXPECT_FALSE(result.timedOut);
  Pages pages;
  EXPECT_TRUE(ReadPng(run.dataHome() + "/Fennel_Road/title.png", &pages.title));
  EXPECT_TRUE(ReadPng(run.dataHome() + "/Fennel_Road/story.png", &pages.story));
  return pages;
}

TEST(FennelRoad, TheStoryPageStretchesItsBoxAlongTheBottom) {
  const Pages pages = ShowTheTitlePages();
  ASSERT_EQ(pages.story.width, 1024);
  ASSERT_EQ(pages.story.height, 768);
  // The box, one and a half times its height, from y 640 to the bottom; the
  // dog's portrait stands on the bottom edge at the left.
  EXPECT_EQ(pages.story.Rgb(400, 639), 0x000000u);
  EXPECT_EQ(pages.story.Rgb(400, 641), 0x6A4A2Au);
  EXPECT_EQ(pages.story.Rgb(600, 745), 0xF8F0D8u);
  EXPECT_EQ(pages.story.Rgb(128, 700), 0x6A4A2Au);
  EXPECT_EQ(pages.story.Rgb(64, 740), 0xFFF0D8u);
  EXPECT_EQ(pages.title.Rgb(64, 740), 0x000000u);
}

// The pages whole, their text in the game's two fonts included: the title in
// the large font, the story's lines in the small one from y 648 in the box.
TEST(FennelRoad, TheTitleAndStoryPagesMatchTheirGoldenImages) {
  const Pages pages = ShowTheTitlePages();
  EXPECT_TRUE(MatchesGolden(pages.title, "fennel_title", 2));
  EXPECT_TRUE(MatchesGolden(pages.story, "fennel_story", 2));
}

// --- the scripts and events in small native games ---

std::string RunNative(const std::string& game) {
  RunFolder run;
  RunOptions options;
  options.args = {game, "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "ALSOFT_DRIVERS=null"};
  const RunResult r = run.Run(kNativeGames, options);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(r.timedOut);
  return ReadFileText(run / "out.txt");
}

TEST(FennelRoadNative, TheScriptsAnswer) {
  EXPECT_EQ(Lines(RunNative("fennel_scripts")),
            (std::vector<std::string>{
                "names: 11 built-in, 61 own of which 61 at 100000 + slot, 22 of 22 functions found",
                // Up to 32 at mid-flight, back to 0 at both ends; the rise is fast.
                "arc t=0.5: 32",
                "arc t=0: 0",
                "arc t=1: 0",
                "arc t=0.25: 25.6",
                "bias 0.5 t=0: 0",
                "bias 0.5 t=0.3: 0.3",
                "bias 0.5 t=1: 1",
                // Red, green, blue text becomes blue in the high byte; a digit
                // that is none sets every bit.
                "hexcol f3d6a9: 11130611",
                "hexcol F3D6A9: 11130611",
                "hexcol 000001: 65536",
                "hexcol f3d6aG: 16777215",
                "wall_escape free: 1 at 100.4,50.6",
                "wall_escape on a wall: ring 13, free 1",
                "quin_ease_out: 10 c=20",
                "cubic_ease_in: 1 cubic_ease_out: 7 linear_fade: 0 linear_scale: -5",
                "path step: vector 5,0 free 1",
            }));
}

TEST(FennelRoadNative, ThePlayerFacesItsWayAndKeepsItStanding) {
  EXPECT_EQ(Lines(RunNative("fennel_facings")),
            (std::vector<std::string>{
                "right: angle 0 xscale 1 spd 2",
                "  standing: angle 0 xscale 1 spd 0",
                "left: angle 0 xscale -1 spd 2",
                "  standing: angle 0 xscale -1 spd 0",
                "up: angle -90 xscale -1 spd 2",
                "  standing: angle -90 xscale -1 spd 0",
                "down: angle 90 xscale -1 spd 2",
                "  standing: angle 90 xscale -1 spd 0",
                "up-right: angle 45 xscale 1 spd 2",
                "  standing: angle 45 xscale 1 spd 0",
                "up-left: angle -45 xscale -1 spd 2",
                "  standing: angle -45 xscale -1 spd 0",
                "down-left: angle 45 xscale -1 spd 2",
                "  standing: angle 45 xscale -1 spd 0",
                "down-right: angle 315 xscale 1 spd 2",
                "  standing: angle 315 xscale 1 spd 0",
                // A wins over D, W over S.
                "left then D too: angle 0 xscale -1 spd 2",
                "  standing: angle 0 xscale -1 spd 0",
                "up then S too: angle -90 xscale -1 spd 2",
                "  standing: angle -90 xscale -1 spd 0",
            }));
}

TEST(FennelRoadNative, AnEnemyWindsUpThirtyOneStepsAndItsSnareballLastsFortyFive) {
  const std::string out = RunNative("fennel_windup");
  const std::vector<std::string> lines = Lines(out);
  // In sight at once, in throwing range the next step, then the wind-up.
  ASSERT_GE(lines.size(), 34u) << out;
  EXPECT_EQ(lines[0], "1 behavior 1 throw -1");
  EXPECT_EQ(lines[1], "2 behavior 2 throw 30");
  EXPECT_EQ(lines[31], "32 behavior 2 throw 0");
  EXPECT_EQ(lines[32], "33 behavior 0 throw -1");
  EXPECT_EQ(lines[33], "33 snareball thrown");
  EXPECT_EQ(Count(out, "behavior 2"), 31);
  EXPECT_TRUE(InOrder(out, {"33 snareball thrown", "snareball landed: z 0",
                            "snareball explodes in its step 30 (timer 15, z 0)", "snareball gone after its step 45"}));
  // The player stepped aside before the ball landed.
  EXPECT_EQ(Count(out, "Vimmel caught!"), 0);
}

}  // namespace

}  // namespace QZ_UNITY_ID
