// Live input from below the window layer: keyboard and mouse events pushed
// onto SDL's queue by a native test game under an X server, and SDL's
// virtual joysticks without a display.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/x_server.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kGames = QZ_NATIVE_GAMES_PATH;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(InputNative, LiveKeysButtonsAndTextReachTheStepTables) {
  XServer server;
  if (!server.running()) GTEST_SKIP() << "no X server";
  RunFolder run;
  RunOptions options;
  options.args = {"live_input", "-output", "out.txt"};
  options.env = {"DISPLAY=" + server.display(), "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1",
                 "LSAN_OPTIONS=detect_leaks=0"};
  const RunResult r = run.Run(kGames, options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(r.timedOut);
  const std::string none = "A=--- B=--- shift=---/---/--- left=---";
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{
                "1 " + none + " key=0 last=0 char=0 str=[] mouse=-",
                // A held: pressed in its first step only, released after it goes up.
                "2 A=dp- B=--- shift=---/---/--- left=--- key=65 last=65 char=0 str=[] mouse=-",
                "3 A=d-- B=--- shift=---/---/--- left=--- key=65 last=65 char=0 str=[] mouse=-",
                "4 A=--r B=--- shift=---/---/--- left=--- key=0 last=65 char=0 str=[] mouse=-",
                "5 " + none + " key=0 last=65 char=0 str=[] mouse=-",
                // B tapped between two steps: pressed and released, never down.
                "6 A=--- B=-pr shift=---/---/--- left=--- key=0 last=66 char=0 str=[] mouse=-",
                "7 " + none + " key=0 last=66 char=0 str=[] mouse=-",
                // A click between two steps: only released.
                "8 A=--- B=--- shift=---/---/--- left=--r key=0 last=66 char=0 str=[] mouse=30,20",
                "9 " + none + " key=0 last=66 char=0 str=[] mouse=30,20",
                // Backspace on the empty string is still the last character.
                "10 " + none + " key=8 last=8 char=8 str=[] mouse=30,20",
                "11 " + none + " key=8 last=8 char=8 str=[] mouse=30,20",
                "12 " + none + " key=0 last=8 char=105 str=[hi] mouse=30,20",
                "13 " + none + " key=0 last=8 char=105 str=[hi] mouse=30,20",
                // After keyboard_set_map(65, 66) the A key acts as B.
                "14 A=--- B=dp- shift=---/---/--- left=--- key=66 last=66 char=105 str=[hi] mouse=30,20",
                "15 A=--- B=d-- shift=---/---/--- left=--- key=66 last=66 char=105 str=[hi] mouse=30,20",
                // The left shift key is 16 and 160.
                "16 A=--- B=--r shift=dp-/dp-/--- left=--- key=160 last=160 char=105 str=[hi] mouse=30,20",
                "17 A=--- B=--- shift=d--/d--/--- left=--- key=160 last=160 char=105 str=[hi] mouse=30,20",
            }));
}

TEST(InputNative, AVirtualJoystickReadsAndRaisesItsEvents) {
  RunFolder run;
  RunOptions options;
  options.args = {"joystick_input", "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  const RunResult r = run.Run(kGames, options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")),
            (std::vector<std::string>{
                "attached 1",
                "1 joystick left",
                "1 joystick button 1",
                "1 exists=1/0 axes=4 buttons=8 pov=90 direction=100 x=-1 button1=1 button2=0",
                "2 joystick right",
                "2 joystick button 1",
                "2 exists=1/0 axes=4 buttons=8 pov=90 direction=102 x=1.00003 button1=1 button2=0",
            }));
}

TEST(InputNative, AVirtualGameControllerIsFoundReadAndLost) {
  RunFolder run;
  RunOptions options;
  options.args = {"gamepad_input", "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  const RunResult r = run.Run(kGames, options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(ReadFileText(run / "out.txt"));
  // Step 2's poll finds the pad: its event comes in the same step's
  // asynchronous phase, after the step event.
  const std::vector<std::string> expected = {
      "1 connected=0 buttons=0 face1=0/0 lh=0.000",
      "count=4",
      "2 connected=1 buttons=16 face1=0/0 lh=0.500",
      "2 event event_type=gamepad discovered pad_index=0",
      "3 connected=1 buttons=16 face1=0/0 lh=0.500",
      "4 connected=1 buttons=16 face1=1/1 lh=0.500",
      "5 connected=1 buttons=16 face1=1/0 lh=0.500",
      "6 connected=0 buttons=0 face1=0/0 lh=0.000",
      "6 event event_type=gamepad lost pad_index=0",
      "7 connected=0 buttons=0 face1=0/0 lh=0.000",
  };
  EXPECT_EQ(lines, expected) << ReadFileText(run / "out.txt");
}

// A game that reads the pad but does not handle the asynchronous system
// event starts the controller layer with its first gamepad function, and
// reads the pad as the game above does.
TEST(InputNative, AGameThatOnlyReadsPadsStartsTheLayerOnItsFirstRead) {
  RunFolder run;
  RunOptions options;
  options.args = {"gamepad_read_only", "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  const RunResult r = run.Run(kGames, options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> expected = {
      "1 layer=0",
      "1 connected=0 buttons=0 face1=0/0 lh=0.000",
      "count=4",
      "2 layer=1",
      "2 connected=1 buttons=16 face1=0/0 lh=0.500",
      "3 layer=1",
      "3 connected=1 buttons=16 face1=0/0 lh=0.500",
      "4 layer=1",
      "4 connected=1 buttons=16 face1=1/1 lh=0.500",
      "5 layer=1",
      "5 connected=1 buttons=16 face1=1/0 lh=0.500",
      "6 layer=1",
      "6 connected=0 buttons=0 face1=0/0 lh=0.000",
      "7 layer=1",
      "7 connected=0 buttons=0 face1=0/0 lh=0.000",
  };
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")), expected) << ReadFileText(run / "out.txt");
}

TEST(InputNative, TheLayerStartsAtOnceOnlyForAGameThatHearsOfPads) {
  const struct {
    const char* game;
    const char* layer;
  } cases[] = {{"gamepad_heard", "1"}, {"gamepad_unused", "0"}};
  for (const auto& c : cases) {
    RunFolder run;
    RunOptions options;
    options.args = {c.game, "-output", "out.txt"};
    options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
    const RunResult r = run.Run(kGames, options);
    EXPECT_EQ(r.exitCode, 0) << c.game << ": " << r.err;
    const std::vector<std::string> expected = {std::string("1 layer=") + c.layer, std::string("2 layer=") + c.layer};
    EXPECT_EQ(Lines(ReadFileText(run / "out.txt")), expected) << c.game;
  }
}

}  // namespace

}  // namespace QZ_UNITY_ID
