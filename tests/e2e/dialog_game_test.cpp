// Dialogs from outside: a bytecode game on the runner without a display (no
// dialog blocks; the asynchronous ones answer at the next walk, in order),
// test games answered by a scripted provider, and the dialog windows of a
// display answered with keys.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// --- quitting while a modal dialog is up ---

// A process as /proc shows it; its start time tells a reused id apart.
struct ProcessEntry {
  int pid = 0;
  int parent = 0;
  char state = '?';
  unsigned long long start = 0;
};

bool ReadProcess(int pid, ProcessEntry* p) {
  const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
  // The name, in brackets, may hold blanks: the fields after it are counted.
  const size_t name = stat.rfind(')');
  if (name == std::string::npos) return false;
  std::istringstream in(stat.substr(name + 1));
  std::string skip;
  p->pid = pid;
  in >> p->state >> p->parent;
  for (int field = 5; field < 22; ++field) in >> skip;  // up to the start time, the 22nd
  in >> p->start;
  return static_cast<bool>(in);
}

// The processes below pid: its children, theirs, and so on.
std::vector<ProcessEntry> Descendants(int pid) {
  std::vector<ProcessEntry> all;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* e = readdir(proc)) {
      char* end = nullptr;
      const long id = std::strtol(e->d_name, &end, 10);
      ProcessEntry p;
      if (end && *end == '\0' && id > 0 && ReadProcess(static_cast<int>(id), &p)) all.push_back(p);
    }
    closedir(proc);
  }
  std::vector<ProcessEntry> below;
  std::vector<int> parents{pid};
  while (!parents.empty()) {
    const int parent = parents.back();
    parents.pop_back();
    for (const ProcessEntry& p : all) {
      if (p.parent != parent) continue;
      below.push_back(p);
      parents.push_back(p.pid);
    }
  }
  return below;
}

// Still running: there, the same process, and not a zombie waiting for a
// parent to reap it.
bool Running(const ProcessEntry& p) {
  ProcessEntry now;
  return ReadProcess(p.pid, &now) && now.start == p.start && now.state != 'Z';
}

// Asks until the condition holds; false when it still does not after a
// minute (a wait for something that must come, not a measure of speed).
template <typename Condition>
bool Eventually(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

enum class Dialog { kMissingGame, kNotAGame, kCodeError };

struct QuitCase {
  const char* name;
  Dialog dialog;
  // A stand-in for zenity on the PATH that never answers: SDL shows a
  // message box through zenity when it cannot draw one itself, so the box is
  // then a helper process that SDL waits for.
  bool standIn;
  int signal;
  int exitCode;  // -1: ended by the signal itself
};

class DialogQuit : public ::testing::TestWithParam<QuitCase> {};

// A quit signal while a modal dialog is up closes it, and the program ends as
// it would once the dialog is answered (the missing game's status 1, a fatal
// error's 0); the dialog's helper, when there is one, goes with it, also when
// the program is killed outright, and no window stays on the display.
TEST_P(DialogQuit, ASignalClosesTheDialogAndItsHelperGoesWithTheProgram) {
  const QuitCase& c = GetParam();
  XServer server;
  if (!server.running()) GTEST_SKIP() << "no X server";
  RunFolder run;
  TempFolder standIn;
  const std::string helperFile = standIn / "helper.pid";
  RunOptions options;
  options.env = {"DISPLAY=" + server.display(), "WAYLAND_DISPLAY=", "LIBGL_ALWAYS_SOFTWARE=1",
                 "LSAN_OPTIONS=detect_leaks=0"};
  if (c.standIn) {
    ASSERT_TRUE(WriteFileBytes(standIn / "zenity", "#!/bin/sh\necho $$ > '" + helperFile + "'\nexec sleep 600\n"));
    chmod((standIn / "zenity").c_str(), 0755);
    const char* path = std::getenv("PATH");
    options.env.push_back("PATH=" + standIn.path() + ":" + (path ? path : "/usr/bin:/bin"));
  }
  std::string program = kRunner;
  std::string title;  // the dialog's window: any window, while the game has none of its own
  switch (c.dialog) {
    case Dialog::kMissingGame: options.args = {"-game", run / "nowhere/game.win"}; break;
    case Dialog::kNotAGame:
      ASSERT_TRUE(WriteFileBytes(run / "notes.win", "not a game at all"));
      options.args = {"-game", "notes.win"};
      break;
    case Dialog::kCodeError:
      program = kGames;
      options.args = {"room_goto_missing"};
      title = "Code Error";
      break;
  }
  options.timeout = std::chrono::seconds(60);
  options.terminateSignal = c.signal;
  X11Watch watch(server.display());
  ASSERT_TRUE(watch.connected());
  auto dialogUp = [&] { return title.empty() ? watch.ViewableWindows() > 0 : watch.ViewableWindows(title) > 0; };
  std::vector<ProcessEntry> helpers;
  options.terminateWhen = [&](int pid) {
    const bool up = (c.standIn && PathExists(helperFile)) || dialogUp();
    if (up) helpers = Descendants(pid);
    return up;
  };
  const RunResult r = run.Run(program, options);
  EXPECT_FALSE(r.timedOut) << "the program did not end on the signal";
  if (c.exitCode >= 0) {
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  } else {
    EXPECT_EQ(r.signal, c.signal);
  }
  if (c.standIn) {
    EXPECT_FALSE(helpers.empty()) << "the message box had no helper process";
  }
  EXPECT_TRUE(Eventually([&] {
    return std::none_of(helpers.begin(), helpers.end(), [](const ProcessEntry& p) { return Running(p); });
  })) << "the dialog's helper outlived the program";
  EXPECT_TRUE(Eventually([&] { return watch.ViewableWindows() == 0; })) << "a window stayed on the display";
  for (const ProcessEntry& p : helpers) {
    if (Running(p)) kill(p.pid, SIGKILL);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, DialogQuit,
                         ::testing::Values(QuitCase{"MissingGameTerm", Dialog::kMissingGame, false, SIGTERM, 1},
                                           QuitCase{"NotAGameInterrupt", Dialog::kNotAGame, false, SIGINT, 1},
                                           QuitCase{"CodeErrorTerm", Dialog::kCodeError, false, SIGTERM, 0},
                                           QuitCase{"HelperTerm", Dialog::kMissingGame, true, SIGTERM, 1},
                                           QuitCase{"HelperInterrupt", Dialog::kMissingGame, true, SIGINT, 1},
                                           QuitCase{"HelperKill", Dialog::kMissingGame, true, SIGKILL, -1}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace QZ_UNITY_ID
