// Dialogs from outside: a bytecode game on the runner without a display (no
// dialog blocks; the asynchronous ones answer at the next walk, in order),
// test games answered by a scripted provider, and the dialog windows of a
// display answered with keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/audio_game.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"
#include "support/x_keys.h"
#include "support/x_server.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;

const std::string kRunner = QZ_RUNNER_PATH;
const std::string kGames = QZ_NATIVE_GAMES_PATH;

std::string Field(const std::string& key) { return Text(key) + Read("async_load") + Call("ds_map_find_value", 2); }

std::vector<std::string> Lines(const std::string& text, const std::string& prefix = "") {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST(DialogGame, WithoutADisplayAsynchronousDialogsAnswerInTurnAndNothingBlocks) {
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  game.create = Show("ext ", Text("d") + Text("c") + Text("b") + Text("a") + Call("show_message_ext", 4)) +
                Show("get ", Text("") + Text("first") + Call("get_string_async", 2)) +
                Show("get ", Text("") + Text("second") + Call("get_string_async", 2)) +
                Show("get ", Text("") + Text("third") + Call("get_string_async", 2)) +
                Show("question ", Text("sure?") + Call("show_question", 1)) + WriteGlobal("n", Real("0"));
  game.other[63] = Show("event ", Field("id")) + Show("status ", Field("status")) +
                   WriteGlobal("n", ReadGlobal("n") + Real("1") + "add.v.v\n") + ReadGlobal("n") + Real("3") +
                   "set.v.v cmp=eq\nbf more\ncall.i game_end argc=0\npopz.v\nmore:\n";
  game.steps = 300;
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"},
                                        .env = {"DISPLAY=", "WAYLAND_DISPLAY="}});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string log = ReadFileText(run / "out.txt") + ReadFileText(run / "debug.txt");
  EXPECT_NE(log.find("show_message_ext(str,but1,but2,but3) not impleneted\n"), std::string::npos) << log;
  EXPECT_EQ(Lines(log, "ext "), std::vector<std::string>{"ext 1"});
  EXPECT_EQ(Lines(log, "get "), (std::vector<std::string>{"get 0", "get 1", "get 2"}));
  EXPECT_EQ(Lines(log, "question "), std::vector<std::string>{"question 0"});
  EXPECT_EQ(Lines(log, "event "), (std::vector<std::string>{"event 0", "event 1", "event 2"}));
  EXPECT_EQ(Lines(log, "status "), (std::vector<std::string>{"status 0", "status 0", "status 0"}));
  EXPECT_NE(log.find("Dialog \"first\" shown without a display: answered Cancel"), std::string::npos) << log;
}

TEST(DialogGame, HeadlessShowMessageExtPrintsItsNoticeAndAnswersOne) {
  RunFolder run;
  OneRoomGame game;
  game.code = {{"gml_RoomCC_rm_main_Create",
                Show("= ", Text("d") + Text("c") + Text("b") + Text("a") + Call("show_message_ext", 4))}};
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "out.txt",
                                                 "-debugoutput", "debug.txt"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The notice goes to the debug output, the game's own line to the output.
  const std::string debug = ReadFileText(run / "debug.txt");
  EXPECT_NE(debug.find("show_message_ext(str,but1,but2,but3) not impleneted\n"), std::string::npos) << debug;
  EXPECT_NE(ReadFileText(run / "out.txt").find("= 1\n"), std::string::npos);
}

TEST(DialogGame, ScriptedAnswersReachTheGameAsDialogEvents) {
  RunFolder run;
  RunOptions options;
  options.args = {"scripted_dialogs", "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  const RunResult r = run.Run(kGames, options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(ReadFileText(run / "out.txt"));
  ASSERT_EQ(lines.size(), 4u) << ReadFileText(run / "out.txt");
  EXPECT_EQ(lines[0], "login 0");
  EXPECT_EQ(lines[1], "integer 1");
  // Keys in the map's own order: compare them as sets of entries.
  auto entries = [](const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    std::sort(words.begin(), words.end());
    return words;
  };
  EXPECT_EQ(entries(lines[2]), entries("event id=0 username=abc password=pw status=4"));
  EXPECT_EQ(entries(lines[3]), entries("event id=1 result=12.5 value=12.5 status=1"));
}

// The grant of a save dialog is the name picked: the same name in other
// letter cases is another file here, and stays the game's to leave alone.
TEST(DialogGame, ASaveDialogGrantsTheNamePickedExactly) {
  RunFolder run;
  TempFolder elsewhere;
  std::filesystem::create_directories(elsewhere / "docs");
  RunOptions options;
  options.args = {"save_grant", "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "GRANT_FOLDER=" + elsewhere.path()};
  const RunResult r = run.Run(kGames, options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string out = ReadFileText(run / "out.txt");
  EXPECT_NE(out.find("picked " + (elsewhere / "docs/Report.txt") + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Report.txt opened\n"), std::string::npos) << out;
  EXPECT_NE(out.find("report.txt refused\n"), std::string::npos) << out;
  EXPECT_NE(out.find("REPORT.TXT refused\n"), std::string::npos) << out;
  EXPECT_EQ(ReadFileText(elsewhere / "docs/Report.txt"), "written");
  EXPECT_FALSE(PathExists(elsewhere / "docs/report.txt"));
  EXPECT_FALSE(PathExists(elsewhere / "docs/REPORT.TXT"));
}

// A modal dialog on a display leaves the game's device as it found it: a
// surface made and drawn after it holds what was drawn.
TEST(DialogGame, AfterAModalDialogTheGameStillDraws) {
  XServer server;
  if (!server.running()) GTEST_SKIP() << "no X server";
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  game.header.gameName = game.header.displayName = "Drawn";
  game.create = Discard(CallWith("show_message", {Text("first a dialog")})) +
                WriteGlobal("s", CallWith("surface_create", {Real("4"), Real("4")})) +
                Discard(CallWith("surface_set_target", {ReadGlobal("s")})) +
                Discard(CallWith("draw_clear", {Real("255")})) + Discard(Call("surface_reset_target", 0)) +
                Show("pixel ", CallWith("surface_getpixel", {ReadGlobal("s"), Real("1"), Real("1")})) +
                Discard(Call("game_end", 0));
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  bool answered = false;
  std::thread player([&] {
    answered = X11_AnswerDialog(server.display(), "Drawn", 1, {"Return"}, std::chrono::seconds(60));
  });
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-output", "out.txt"},
                                        .env = {"DISPLAY=" + server.display(), "WAYLAND_DISPLAY=",
                                                "LIBGL_ALWAYS_SOFTWARE=1", "LSAN_OPTIONS=detect_leaks=0"},
                                        .timeout = std::chrono::seconds(120)});
  player.join();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt"), "pixel "), std::vector<std::string>{"pixel 255"});
}

TEST(DialogGame, TheDialogWindowsOfADisplayTakeTypedTextAndKeys) {
  XServer server;
  if (!server.running()) GTEST_SKIP() << "no X server";
  RunFolder run;
  RunOptions options;
  options.args = {"display_dialogs", "-output", "out.txt"};
  options.env = {"DISPLAY=" + server.display(), "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1",
                 "LSAN_OPTIONS=detect_leaks=0"};
  options.timeout = std::chrono::seconds(150);
  // The player: each modal dialog opens over the main window of the same
  // name; the login has a window of its own name.
  std::vector<bool> answered;
  std::thread player([&] {
    const auto wait = std::chrono::seconds(30);
    const std::string d = server.display();
    std::vector<std::string> hello = X11_KeysOf("hello");
    hello.push_back("Return");
    std::vector<std::string> number = X11_KeysOf("42");
    number.push_back("Return");
    std::vector<std::string> login = X11_KeysOf("abc");
    login.push_back("Tab");
    for (const std::string& k : X11_KeysOf("pw")) login.push_back(k);
    login.push_back("Return");
    answered.push_back(X11_AnswerDialog(d, "Dialogs", 1, hello, wait));
    answered.push_back(X11_AnswerDialog(d, "Dialogs", 1, number, wait));
    answered.push_back(X11_AnswerDialog(d, "Dialogs", 1, {"Escape"}, wait));
    answered.push_back(X11_AnswerDialog(d, "Login", 0, login, wait));
  });
  const RunResult r = run.Run(kGames, options);
  player.join();
  EXPECT_EQ(answered, std::vector<bool>(4, true));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string out = ReadFileText(run / "out.txt");
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 5u) << out;
  EXPECT_EQ(lines[0], "string xhello");
  EXPECT_EQ(lines[1], "integer 42");
  EXPECT_EQ(lines[2], "cancelled ");
  EXPECT_EQ(lines[3], "login 0");
  EXPECT_NE(lines[4].find("username=meabc"), std::string::npos) << lines[4];
  EXPECT_NE(lines[4].find("password=pw"), std::string::npos) << lines[4];
  EXPECT_NE(lines[4].find("status=6"), std::string::npos) << lines[4];
}

}  // namespace

}  // namespace QZ_UNITY_ID
