/*
 * Checks where console text goes: each console's own log file, a mirror held in memory, and
 * standard output unless headless. The destinations come from the global startup settings, which
 * the fixture points into a temporary folder before each test and resets afterwards. The mirror is
 * global too, and taking its text empties it.
 */
#include "core/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "support/run_process.h"
#include "core/startup_settings.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_startupSettings = StartupSettings{};
    // This stops only standard output; the logs and the mirror are still written.
    g_startupSettings.headless = true;  // keep the test's own output clean
    g_startupSettings.outputFileSet = true;
    g_startupSettings.outputFile = folder_ / "out.txt";
    g_startupSettings.debugOutputFileSet = true;
    g_startupSettings.debugOutputFile = folder_ / "debug.txt";
  }
  void TearDown() override {
    // Settings and mirror outlive the fixture, so leaving them set would send later tests' output
    // to this folder.
    g_startupSettings = StartupSettings{};
    Debug_SetConsoleMirror(false);
  }
  TempFolder folder_;
};

TEST_F(ConsoleTest, EachConsoleAppendsToItsOwnLog) {
  DebugConsole->Output("run-time %d\n", 1);
  OutputConsole->Output("game %s\n", "two");
  DebugConsole->Output("run-time %d\n", 3);
  EXPECT_EQ(ReadFileText(folder_ / "debug.txt"), "run-time 1\nrun-time 3\n");
  EXPECT_EQ(ReadFileText(folder_ / "out.txt"), "game two\n");
}

TEST_F(ConsoleTest, PercentSignsInGameTextReachTheLogUnchanged) {
  // The text is passed as an argument, and its percent signs must not be formatted a second time
  // on the way to the log.
  OutputConsole->Output("%s\n", "100% done %d %s");
  EXPECT_EQ(ReadFileText(folder_ / "out.txt"), "100% done %d %s\n");
}

TEST_F(ConsoleTest, LongLinesAreCutInTheLogAndTheMirror) {
  Debug_SetConsoleMirror(true);
  // The text must be longer than kConsoleLineMax; one character of that limit goes to the
  // terminator, leaving kConsoleLineMax - 1.
  const std::string text(5000, 'x');
  DebugConsole->Output("%s", text.c_str());
  EXPECT_EQ(ReadFileText(folder_ / "debug.txt"), std::string(kConsoleLineMax - 1, 'x'));
  EXPECT_EQ(Debug_TakeConsoleText(), std::string(kConsoleLineMax - 1, 'x'));
  EXPECT_EQ(Debug_TakeConsoleText(), "");
}

// A line written as it stands is what formatting it with "%s\n" gives, in the
// log, the mirror and the standard output, at the lengths where the cut falls.
TEST_F(ConsoleTest, LineAsItStandsIsTheFormattedLine) {
  Debug_SetConsoleMirror(true);
  // The newline counts toward the limit: a text of kConsoleLineMax - 2 is the longest that keeps
  // it, and one character more loses it.
  for (const size_t length : {size_t{0}, size_t{7}, kConsoleLineMax - 3, kConsoleLineMax - 2, kConsoleLineMax - 1,
                              kConsoleLineMax, kConsoleLineMax + 900}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'y');
    for (const bool headless : {true, false}) {
      g_startupSettings.headless = headless;
      // Logs are appended to, so the file is removed before each write to leave just this line for
      // the comparison.
      std::remove((folder_ / "out.txt").c_str());
      testing::internal::CaptureStdout();
      OutputConsole->Output("%s\n", text.c_str());
      const std::string formattedOut = testing::internal::GetCapturedStdout();
      const std::string formatted = ReadFileText(folder_ / "out.txt");
      EXPECT_EQ(Debug_TakeConsoleText(), formatted);
      std::remove((folder_ / "out.txt").c_str());
      testing::internal::CaptureStdout();
      OutputConsole->OutputLine(text.c_str());
      EXPECT_EQ(testing::internal::GetCapturedStdout(), formattedOut);
      EXPECT_EQ(ReadFileText(folder_ / "out.txt"), formatted);
      EXPECT_EQ(Debug_TakeConsoleText(), formatted);
    }
  }
  // The last pass used the longest text, so the log is filled with text and has no newline.
  EXPECT_EQ(ReadFileText(folder_ / "out.txt"), std::string(kConsoleLineMax - 1, 'y'));
}

TEST_F(ConsoleTest, DeletedLogComesBack) {
  DebugConsole->Output("a\n");
  std::remove((folder_ / "debug.txt").c_str());
  // The write must open the file by name again; a handle kept from the first write would leave no
  // new file at this path.
  DebugConsole->Output("b\n");
  EXPECT_EQ(ReadFileText(folder_ / "debug.txt"), "b\n");
}

TEST_F(ConsoleTest, NullFormatDoesNothing) {
  DebugConsole->Output(nullptr);
  // The log is not even created, so the null test has to come before the file is opened.
  EXPECT_FALSE(PathExists(folder_ / "debug.txt"));
}

TEST_F(ConsoleTest, StandardOutputUnlessHeadless) {
  g_startupSettings.headless = false;
  testing::internal::CaptureStdout();
  DebugConsole->Output("shown %d\n", 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown 5\n");
  g_startupSettings.headless = true;
  testing::internal::CaptureStdout();
  DebugConsole->Output("hidden\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
