// The runner's command line as a player meets it: the options it prints when
// asked (the rows of README.md's table), a debugger port it cannot listen on,
// and logs it cannot write.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mkgame/game_writer.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

// Starts the runner with different arguments and checks its exit code, its console text and its
// error text. The help test parses the README's table and the printed help into the same kind of
// rows, so the two can be compared directly, order included. The port and log tests play a tiny
// game that prints a few lines and ends itself, and count the complaints to see that a bad option
// is reported once while the game still plays.
const std::string kRunner = QZ_RUNNER_PATH;

using Row = std::pair<std::string, std::string>;  // option, effect

// Cuts blanks only, not tabs. A text of nothing but blanks returns early, because substr would
// throw on a start of npos.
std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string WithoutBackticks(std::string s) {
  std::erase(s, '`');
  return s;
}

// The rows of the README's table of command-line options, as plain text.
std::vector<Row> ReadmeOptions() {
  std::ifstream in(QZ_README_PATH);
  std::vector<Row> rows;
  std::string line;
  bool inSection = false, inTable = false;
  while (std::getline(in, line)) {
    // The next second-level heading switches the section off again, so a table under another
    // heading is not taken.
    if (line.rfind("## ", 0) == 0) inSection = line == "## Command-line options";
    if (!inSection) continue;
    if (line.rfind("|---", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.rfind("| ", 0) != 0) break;
    const size_t bar = line.find(" | ", 2);
    if (bar == std::string::npos || line.back() != '|') break;
    // For "| `-h` | help |" bar is 6: the option is the 4 characters from 2, the effect the 5 from
    // 9, and trimming drops the effect's last blank.
    rows.emplace_back(WithoutBackticks(Trimmed(line.substr(2, bar - 2))),
                      WithoutBackticks(Trimmed(line.substr(bar + 3, line.size() - bar - 4))));
  }
  return rows;
}

// The option lines of the help text: two blanks, the option, two blanks or
// more, its effect.
std::vector<Row> HelpOptions(const std::string& text) {
  std::vector<Row> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("  ", 0) != 0) continue;
    // Searching from 2 skips the indent. A single blank stays inside the option, so "  -a b  c"
    // gives "-a b" and "c".
    const size_t gap = line.find("  ", 2);
    if (gap == std::string::npos) {
      rows.emplace_back(line.substr(2), "");
      continue;
    }
    rows.emplace_back(line.substr(2, gap - 2), Trimmed(line.substr(gap)));
  }
  return rows;
}

TEST(CommandLine, AskedForHelpTheRunnerPrintsTheReadmesOptionsAndEnds) {
  const std::vector<Row> readme = ReadmeOptions();
  // Stops here if the table was moved or its heading renamed; otherwise the help text would be
  // blamed for rows that were never read.
  ASSERT_GT(readme.size(), 20u) << "the README's table of options was not found";
  // No missing.win is created, so the help has to be answered even when the game named beside it
  // does not exist.
  const std::vector<std::vector<std::string>> argumentLists = {
      {"-help"}, {"--help"}, {"-h"}, {"-game", "missing.win", "-h"}, {"-headless", "-help"}};
  for (const std::vector<std::string>& args : argumentLists) {
    SCOPED_TRACE(args.back());
    RunFolder run;
    // Without a display nobody could answer an "Open:" prompt: the run
    // would end with its message instead of hanging.
    const RunResult r = run.Run(kRunner, {.args = args, .env = {"DISPLAY=", "WAYLAND_DISPLAY="}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Usage: runner [options]\n", 0), 0u) << r.out;
    EXPECT_EQ(HelpOptions(r.out), readme) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

// Calls game_end after the last line, so a run finishes without being stopped from outside.
std::vector<uint8_t> GameThatSays(const std::vector<std::string>& lines) {
  using namespace asmtext;
  std::string code;
  for (const std::string& line : lines) code += Show(line, Text(""));
  OneRoomGame game;
  game.code = {{"gml_RoomCC_rm_main_Create", code + Discard(Call("game_end", 0))}};
  return game.Build();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(CommandLine, ADebuggerPortOutsideTheRangeIsRefusedAndTheLinkStaysOff) {
  // Port 0 leaves the choice to the system and must listen. 65536 is the first number past the
  // range, and 12x must not pass as 12.
  const struct {
    const char* port;
    bool listens;
  } cases[] = {
      {"0", true}, {"70000", false}, {"65536", false}, {"-1", false}, {"12x", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    RunFolder run;
    ASSERT_TRUE(mkgame::WriteFile(run / "game.win", GameThatSays({"played"})));
    const RunResult r = run.Run(
        kRunner, {.args = {"-game", "game.win", "-headless", "-debugoutput", "d.txt", "-debugport", c.port},
                  .env = {"DISPLAY=", "WAYLAND_DISPLAY="}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = ReadFileText(run / "d.txt");
    EXPECT_EQ(log.find("Debugger listening on 127.0.0.1:") != std::string::npos, c.listens) << log;
    const std::string refused = "-debugport " + std::string(c.port) +
                                ": not a port (1 to 65535, or 0 for one the system picks); the debugger stays off\n";
    EXPECT_EQ(Count(r.err, refused), c.listens ? 0u : 1u) << r.err;
    // Together with the count above: the full message once, and the option named nowhere else in
    // the error text.
    EXPECT_EQ(Count(r.err, "-debugport"), c.listens ? 0u : 1u) << r.err;
  }
}

TEST(CommandLine, ALogThatCannotBeOpenedIsNamedOnceWithTheReasonAndTheGamePlaysOn) {
  RunFolder run;
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", GameThatSays({"one", "two", "three"})));
  // The folder is not created, so opening either file fails with the reason expected below.
  const std::string output = run / "no folder/o.txt", debugOutput = run / "no folder/d.txt";
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-output", output, "-debugoutput", debugOutput},
                                        .env = {"DISPLAY=", "WAYLAND_DISPLAY="}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(InOrder(r.out, {"one\n", "two\n", "three\n"})) << r.out;
  for (const auto& [option, path] : {Row{"-output", output}, Row{"-debugoutput", debugOutput}}) {
    const std::string said =
        option + " " + path + ": cannot open the file (No such file or directory); its lines are not kept\n";
    EXPECT_EQ(Count(r.err, said), 1u) << r.err;
  }
  // One for each option although the game prints three lines, so the failure is not repeated line
  // by line.
  EXPECT_EQ(Count(r.err, "cannot open"), 2u) << r.err;
}

}  // namespace

}  // namespace QZ_UNITY_ID
