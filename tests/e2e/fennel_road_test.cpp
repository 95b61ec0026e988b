// Fennel Road played from outside: the shipped program and the tests' build
// of it (fixed seed, no frame pacing) run headless on input played back from
// a file the test writes, and the test reads the game's messages, the
// run-time's log and the sound it made. The game's scripts and events are
// also run one by one in small native test games, and its level is read from
// the container the build made.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/fennel.h"
#include "support/audio_files.h"
#include "support/golden_image.h"
#include "support/room_fixture.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kGame = QZ_FENNEL_ROAD_PATH;
const std::string kTestGame = QZ_FENNEL_ROAD_TEST_PATH;
const std::string kNativeGames = QZ_NATIVE_GAMES_PATH;
const std::string kGameData = QZ_FENNEL_ROAD_DATA;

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
// (the dog gains one unit of speed a step, up to 5), then every key is up
// until the dog stands again, so the route knows where the dog is as long as
// no wall stops it. A move that keeps going lets its key go only as the next
// move's key goes down: the dog turns the corner at speed.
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
  // Every key up; the dog slows down a unit a step.
  void Idle(int steps) {
    for (int i = 0; i < steps; ++i) {
      if (held_) {
        Frame({}, {}, {held_});
      } else {
        Frame();
      }
      held_ = 0;
      speed_ = std::max(speed_ - 1, 0);
    }
  }
  // Down (and pressed) in the first step, held for the rest, then up.
  void Press(int key, int steps = 1) {
    Frame({key}, {key});
    for (int i = 1; i < steps; ++i) Frame({key});
    Frame({}, {}, {key});
  }
  void ToX(int x, bool keepGoing = false) { Move(x - x_, kD, kA, &x_, keepGoing); }
  void ToY(int y, bool keepGoing = false) { Move(y - y_, kS, kW, &y_, keepGoing); }
  const std::string& bytes() const { return bytes_; }

 private:
  // How far the dog runs in that many steps from that speed.
  static int Distance(int speed, int steps) {
    int d = 0;
    for (int i = 1; i <= steps; ++i) d += std::min(speed + i, 5);
    return d;
  }
  void Move(int delta, int plus, int minus, int* at, bool keepGoing) {
    const int want = delta < 0 ? -delta : delta;
    int best = 0;
    for (int n = 1; n < 1000; ++n) {
      if (std::abs(Distance(speed_, n) - want) < std::abs(Distance(speed_, best) - want)) best = n;
    }
    if (best == 0) return;
    const int key = delta > 0 ? plus : minus;
    if (held_ == key) {
      Frame({key});
    } else if (held_) {
      Frame({key}, {key}, {held_});
    } else {
      Frame({key}, {key});
    }
    for (int i = 1; i < best; ++i) Frame({key});
    *at += delta > 0 ? Distance(speed_, best) : -Distance(speed_, best);
    speed_ = std::min(speed_ + best, 5);
    held_ = key;
    if (!keepGoing) Idle(6);  // the key up, then until the dog stands
  }
  std::string bytes_;
  int x_ = 1024;  // where the level puts the dog
  int y_ = 768;
  int speed_ = 0;
  int held_ = 0;  // the key a move that kept going still holds down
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
  // Every house's person comes out after the dog and throws at it: from the
  // first bone to the last the dog runs without stopping, so that each
  // snareball lands where it has been, never where it is.
  constexpr bool kRun = true;
  Route r;
  PassTheTitle(r);
  r.ToX(1136);  // the first bone, beside the start
  // Five times round the five delivery places in one order: each round
  // delivers at least the next one in turn, whatever numbers were dealt.
  for (int loop = 0; loop < 5; ++loop) {
    r.ToY(893, kRun);
    r.ToX(1650, kRun);  // past the house at the right
    r.ToY(265, kRun);
    r.ToX(330, kRun);  // along the fronts of the three houses at the top
    r.ToY(340, kRun);
    r.ToX(752, kRun);
    r.ToY(1200, kRun);  // bottom middle
  }
  // Once round the bone places: the one lit white is picked up.
  r.ToY(1330, kRun);
  r.ToX(400, kRun);  // bottom left
  r.ToX(1247, kRun);
  r.ToY(1135, kRun);  // by the house at the right
  r.ToY(340, kRun);
  r.ToX(1457, kRun);
  r.ToY(310, kRun);  // top right
  r.ToY(340, kRun);
  r.ToX(1072, kRun);
  r.ToY(50, kRun);  // top middle
  r.ToY(340, kRun);
  r.ToX(272, kRun);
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


// --- the level's walls, from the container the build made ---

struct Point {
  int x;
  int y;
};

// A collision box around an instance's position, edges included.
struct Box {
  int left;
  int top;
  int right;
  int bottom;
};

constexpr int kRoomWidth = 2048;
constexpr int kRoomHeight = 1536;
constexpr int kBlock = 32;
// The houses, where their people start (up to 16 pixels off either way),
// and the dog's start.
constexpr Point kHouses[] = {{416, 160}, {928, 192}, {1568, 160}, {320, 1184}, {1344, 1056}};
constexpr int kStartSpread = 16;
constexpr Point kDogStart = {1024, 768};
// A person's box is the head's sprite (56 x 45 around 28, 22); the dog's is
// the box stored with its sprite (4-54 x 2-32 around 29, 18).
constexpr Box kPersonBox = {28, 22, 27, 22};
constexpr Box kDogBox = {25, 16, 25, 14};
// The bone places: the five drops, then the six spawns.
constexpr Point kBonePlaces[] = {{416, 256},  {928, 256}, {1568, 224}, {1344, 896}, {736, 1184}, {384, 1312},
                                 {1248, 1120}, {1440, 288}, {1056, 32}, {256, 256},  {1120, 736}};

// Where a box can get to in the room from a start, sliding a pixel at a time
// without ever overlapping a wall block.
class Reach {
 public:
  Reach(const std::vector<Point>& walls, Box box, Point start) : box_(box) {
    // Wall pixels, summed over the room for a look at any box at once.
    std::vector<int> cover(static_cast<size_t>(kRoomWidth) * kRoomHeight, 0);
    for (const Point& w : walls) {
      for (int y = std::max(w.y, 0); y < std::min(w.y + kBlock, kRoomHeight); ++y) {
        for (int x = std::max(w.x, 0); x < std::min(w.x + kBlock, kRoomWidth); ++x) cover[Index(x, y)] = 1;
      }
    }
    sums_.assign(static_cast<size_t>(kRoomWidth + 1) * (kRoomHeight + 1), 0);
    for (int y = 0; y < kRoomHeight; ++y) {
      for (int x = 0; x < kRoomWidth; ++x) {
        Sum(x + 1, y + 1) = cover[Index(x, y)] + Sum(x, y + 1) + Sum(x + 1, y) - Sum(x, y);
      }
    }
    reached_.assign(cover.size(), false);
    if (!Free(start.x, start.y)) return;
    std::deque<Point> next{start};
    reached_[Index(start.x, start.y)] = true;
    while (!next.empty()) {
      const Point p = next.front();
      next.pop_front();
      for (const Point step : {Point{1, 0}, Point{-1, 0}, Point{0, 1}, Point{0, -1}}) {
        const Point q{p.x + step.x, p.y + step.y};
        if (!Inside(q.x, q.y) || reached_[Index(q.x, q.y)] || !Free(q.x, q.y)) continue;
        reached_[Index(q.x, q.y)] = true;
        next.push_back(q);
      }
    }
  }

  bool Reaches(int x, int y) const { return Inside(x, y) && reached_[Index(x, y)]; }

  // Whether the box, somewhere it can get to, overlaps the block at p.
  bool Touches(Point p) const {
    for (int y = p.y - box_.bottom; y <= p.y + kBlock - 1 + box_.top; ++y) {
      for (int x = p.x - box_.right; x <= p.x + kBlock - 1 + box_.left; ++x) {
        if (Reaches(x, y)) return true;
      }
    }
    return false;
  }

 private:
  static bool Inside(int x, int y) { return x >= 0 && y >= 0 && x < kRoomWidth && y < kRoomHeight; }
  static size_t Index(int x, int y) { return static_cast<size_t>(y) * kRoomWidth + x; }
  int& Sum(int x, int y) { return sums_[static_cast<size_t>(y) * (kRoomWidth + 1) + x]; }
  int SumAt(int x, int y) const { return sums_[static_cast<size_t>(y) * (kRoomWidth + 1) + x]; }

  // No wall pixel under the box at (x, y); the room's edge is no wall.
  bool Free(int x, int y) const {
    const int x0 = std::max(x - box_.left, 0);
    const int y0 = std::max(y - box_.top, 0);
    const int x1 = std::min(x + box_.right, kRoomWidth - 1);
    const int y1 = std::min(y + box_.bottom, kRoomHeight - 1);
    if (x0 > x1 || y0 > y1) return true;
    return SumAt(x1 + 1, y1 + 1) - SumAt(x0, y1 + 1) - SumAt(x1 + 1, y0) + SumAt(x0, y0) == 0;
  }

  Box box_;
  std::vector<int> sums_;
  std::vector<bool> reached_;
};

class FennelRoadLevel : public RoomFixture {
 protected:
  // The wall blocks placed in the level, as the run-time reads the room.
  std::vector<Point> Walls() {
    std::ifstream file(kGameData, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(bytes.empty()) << kGameData;
    Load(bytes);
    EXPECT_TRUE(LoadRooms());
    std::vector<Point> walls;
    const CRoom* level = Room_Get(Room_Find("Level"));
    EXPECT_NE(level, nullptr);
    if (!level) return walls;
    for (int i = 0; i < level->instanceEntryCount; ++i) {
      const RoomInstanceEntry& e = level->instanceEntries[i];
      if (e.objectIndex == fennel::obj_wall) walls.push_back({e.x, e.y});
    }
    return walls;
  }
};

// Every house's person can get out to the dog, from wherever by the house
// they start, and the dog can get to every bone place; the level keeps its
// 151 blocks between x 160 and 1728, y 0 and 1280.
TEST_F(FennelRoadLevel, EveryHousesPersonCanReachTheDogAndTheDogEveryBonePlace) {
  const std::vector<Point> walls = Walls();
  EXPECT_EQ(walls.size(), 151u);
  for (const Point& w : walls) {
    EXPECT_TRUE(w.x >= 160 && w.x + kBlock <= 1728 && w.y >= 0 && w.y + kBlock <= 1280) << w.x << "," << w.y;
  }
  const Reach person(walls, kPersonBox, kDogStart);
  for (const Point& house : kHouses) {
    int shut = 0;
    for (int dy = -kStartSpread; dy <= kStartSpread; ++dy) {
      for (int dx = -kStartSpread; dx <= kStartSpread; ++dx) shut += !person.Reaches(house.x + dx, house.y + dy);
    }
    EXPECT_EQ(shut, 0) << "starts by the house at " << house.x << "," << house.y << " that cannot reach the dog";
  }
  const Reach dog(walls, kDogBox, kDogStart);
  for (const Point& place : kBonePlaces) {
    EXPECT_TRUE(dog.Touches(place)) << "the dog cannot get to the bone place at " << place.x << "," << place.y;
  }
}

}  // namespace

}  // namespace QZ_UNITY_ID
