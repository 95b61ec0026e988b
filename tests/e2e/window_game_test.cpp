// Bytecode games on the runner that ask about and change the window and the
// display (headless, and on an X server for the clipboard), and a native game
// that sets the program's priority and reads back its scheduling class.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"
#include "support/x_server.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;  // NOLINT: the snippets read as a little language

const std::string kRunner = QZ_RUNNER_PATH;
const std::string kGames = QZ_NATIVE_GAMES_PATH;

struct Played {
  RunResult run;
  std::string output;
  std::map<size_t, std::string> values;
};

// Plays a one-room game whose creation code is the program, headless or on
// the display.
Played Play(const std::string& code, const std::string& display = "") {
  OneRoomGame game;
  game.header.displayName = "Window Game";
  game.code = {{"gml_RoomCC_rm_main_0", code + "exit.i\n"}};
  RunFolder folder;
  EXPECT_TRUE(mkgame::WriteFile(folder / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "o.txt"};
  if (display.empty()) options.args.push_back("-headless");
  options.env = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
  if (!display.empty()) options.env.push_back("LSAN_OPTIONS=detect_leaks=0");
  Played p;
  p.run = folder.Run(kRunner, options);
  p.output = ReadFileText(folder / "o.txt");
  p.values = PrintedCases(p.output);
  return p;
}

std::string Do(const std::string& name, const std::vector<std::string>& args = {}) {
  return Discard(CallWith(name, args));
}

TEST(WindowGame, FlagsTheWindowSystemKeepsAndTheBatchMethod) {
  const Played p = Play(
      Do("window_set_visible", {Number(0)}) + Do("window_set_sizeable", {Number(1)}) +
      Do("window_set_stayontop", {Number(1)}) + Do("window_set_caption", {Text("Tide")}) +
      Do("set_application_title", {Text("Shown only")}) + Do("window_set_colour", {Number(0x123456)}) +
      Do("window_set_cursor", {Number(-20)}) +
      PrintCases({CallWith("window_get_visible", {}), CallWith("window_get_sizeable", {}),
                  CallWith("window_get_stayontop", {}), CallWith("window_get_caption", {}),
                  CallWith("window_get_colour", {}), CallWith("window_get_cursor", {}),
                  CallWith("display_set_windows_vertex_buffer_method", {Number(3)}),
                  CallWith("display_get_windows_vertex_buffer_method", {}),
                  CallWith("display_set_windows_vertex_buffer_method", {Number(2)}),
                  CallWith("display_get_windows_vertex_buffer_method", {}),
                  CallWith("display_set_windows_alternate_sync", {Number(1)}),
                  CallWith("display_get_windows_alternate_sync", {}),
                  CallWith("display_get_orientation", {})}));
  EXPECT_EQ(p.run.exitCode, 0) << p.output;
  EXPECT_EQ(p.values, (std::map<size_t, std::string>{{0, "1"},
                                                     {1, "0"},
                                                     {2, "0"},
                                                     {3, "Tide"},
                                                     {4, "1193046"},
                                                     {5, "-20"},
                                                     {6, "0"},
                                                     {7, "0"},
                                                     {8, "0"},
                                                     {9, "2"},
                                                     {10, "0"},
                                                     {11, "1"},
                                                     {12, "0"}}))
      << p.output;
}

// The display keeps its mode: a request for another one is refused (0) and
// the device still resets; the mode it has is accepted.
TEST(WindowGame, DisplayModesOtherThanTheCurrentOneAreRefused) {
  const Played p = Play(WriteGlobal("w", CallWith("display_get_width", {})) +
                        WriteGlobal("h", CallWith("display_get_height", {})) +
                        PrintCases({CallWith("display_set_size", {Number(123), Number(45)}),
                                    CallWith("display_test_all", {Number(123), Number(45), Number(-1), Number(-1)}),
                                    CallWith("display_set_size", {ReadGlobal("w"), ReadGlobal("h")}),
                                    CallWith("display_test_all", {ReadGlobal("w"), ReadGlobal("h"), Number(-1),
                                                                  Number(-1)}),
                                    CallWith("display_set_colordepth", {Number(8)}),
                                    CallWith("display_get_width", {}),
                                    CallWith("array_length_1d", {CallWith("window_get_visible_rects",
                                                                          {Number(0), Number(0), Number(10),
                                                                           Number(10)})})}));
  EXPECT_EQ(p.run.exitCode, 0) << p.output;
  ASSERT_EQ(p.values.size(), 7u) << p.output;
  EXPECT_EQ(p.values.at(0), "0");
  EXPECT_EQ(p.values.at(1), "0");
  EXPECT_EQ(p.values.at(2), "1");
  EXPECT_EQ(p.values.at(3), "1");
  EXPECT_EQ(p.values.at(4), "0");
  EXPECT_GT(std::stoi(p.values.at(5)), 0);
  EXPECT_EQ(std::stoi(p.values.at(6)) % 8, 0);
  EXPECT_GT(std::stoi(p.values.at(6)), 0);
}

// Each monitor gives the part of the rectangle on its work area, then the
// work area; a rectangle off every monitor gives zeros first.
TEST(WindowGame, VisibleRectanglesAreCutToTheWorkArea) {
  std::vector<std::string> inside, outside;
  for (int i = 0; i < 8; ++i) inside.push_back(ReadGlobalElement("in", i));
  for (int i = 0; i < 4; ++i) outside.push_back(ReadGlobalElement("out", i));
  std::vector<std::string> cases = inside;
  cases.insert(cases.end(), outside.begin(), outside.end());
  const Played p = Play(
      WriteGlobal("in", CallWith("window_get_visible_rects", {Number(-10), Number(5), Number(30.5), Number(40)})) +
      WriteGlobal("out", CallWith("window_get_visible_rects", {Number(-100), Number(-100), Number(-50), Number(-50)})) +
      PrintCases(cases));
  EXPECT_EQ(p.run.exitCode, 0) << p.output;
  ASSERT_EQ(p.values.size(), 12u) << p.output;
  // The first monitor's work area starts at the origin of the desktop.
  const double left = std::stod(p.values.at(4)), top = std::stod(p.values.at(5));
  const double right = std::stod(p.values.at(6)), bottom = std::stod(p.values.at(7));
  ASSERT_LE(left, 0.0) << p.output;
  ASSERT_LE(top, 5.0) << p.output;
  ASSERT_GT(right, 30.5) << p.output;
  ASSERT_GT(bottom, 40.0) << p.output;
  EXPECT_EQ(std::stod(p.values.at(0)), std::max(-10.0, left));
  EXPECT_EQ(std::stod(p.values.at(1)), std::max(5.0, top));
  EXPECT_EQ(p.values.at(2), "30.50");
  EXPECT_EQ(p.values.at(3), "40");
  if (left > -50 && top > -50) {
    for (size_t i = 8; i < 12; ++i) EXPECT_EQ(p.values.at(i), "0") << i;
  }
}

TEST(WindowGame, TheClipboardHoldsTextOnAnXServer) {
  XServer server;
  if (!server.running()) GTEST_SKIP() << "no X server";
  const Played p = Play(Do("clipboard_set_text", {Text("\xC3\xA9")}) +
                            PrintCases({CallWith("clipboard_has_text", {}), CallWith("clipboard_get_text", {})}) +
                            Do("clipboard_set_text", {Text("")}) +
                            WriteGlobal("after", CallWith("clipboard_get_text", {})) +
                            WriteGlobal("wrong", CallWith("clipboard_set_text", {Number(5)})) +
                            PrintCases({CallWith("clipboard_has_text", {}), ReadGlobal("after"), ReadGlobal("wrong")}) +
                            Do("game_end"),
                        server.display());
  EXPECT_EQ(p.run.exitCode, 0) << p.run.err << p.output;
  // The second group prints as #0.. again: the lines come in order.
  EXPECT_TRUE(InOrder(p.output, {"#0 [1]\n", "#1 [\xC3\xA9]\n", "#0 [0]\n", "#1 []\n", "#2 [0]\n"})) << p.output;
}

// window_set_size is a request: the window takes the size within ten frames,
// with the device reset that removes the surfaces made before it.
void ExpectResizedWithinTenFrames(const std::string& display) {
  RunFolder run;
  RunOptions options;
  options.args = {"window_resize", "-output", "out.txt"};
  options.env = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1"};
  // The X libraries keep allocations for the process's life.
  if (!display.empty()) options.env.push_back("LSAN_OPTIONS=detect_leaks=0");
  const RunResult r = run.Run(kGames, options);
  const std::string out = ReadFileText(run / "out.txt");
  ASSERT_EQ(r.exitCode, 0) << r.err << out;
  EXPECT_NE(out.find("before 160 x 120, surface 1\n"), std::string::npos) << out;
  // The surfaces last until the reset on the tenth frame.
  EXPECT_NE(out.find(", surface 1\nframe 10: 400 x 300, surface 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("frame 12: 400 x 300, surface 0\n"), std::string::npos) << out;
}

TEST(WindowResize, OffScreen) { ExpectResizedWithinTenFrames(""); }

TEST(WindowResize, OnAnXServer) {
  XServer server;
  if (!server.running()) GTEST_SKIP() << "no X server";
  ExpectResizedWithinTenFrames(server.display());
}

TEST(ProgramPriority, StaysInTheOrdinarySchedulingClass) {
  RunFolder run;
  const RunResult r = run.Run(kGames, {.args = {"program_priority", "-headless", "-output", "out.txt"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string out = ReadFileText(run / "out.txt");
  for (const char* line : {"2.6: ordinary\n", "3: ordinary\n", "-3: ordinary\n", "7: ordinary\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  }
}

}  // namespace

}  // namespace QZ_UNITY_ID
