/*
 * Checks what an error leaves behind: the collected text, the state of the running code, and how
 * the game or process ends. Tests that stay in the process read the report through ErrorCapture.
 * Those that end it run FailHeadless in a death test's child process, and the parent then reads
 * the log the child left.
 */
#include "vm/vm_errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "vm/vm_exec.h"
#include "support/error_capture.h"
#include "support/run_process.h"
#include "core/startup_settings.h"
#include "world/error_report.h"
#include "world/run_state.h"

namespace {

TEST(ErrStreamConsole, CollectsPiecesAndGrowsByTheMissingPiecePlus1024) {
  TErrStreamConsole console;
  EXPECT_EQ(console.capacity, 102400u);
  EXPECT_STREQ(console.text, "");
  const std::string piece(1000, 'p');
  // 102 pieces make 102000 characters, which with a terminator still fit in 102400, so the
  // capacity must not move yet.
  for (int i = 0; i < 102; ++i) console.Output("%s", piece.c_str());
  EXPECT_EQ(console.capacity, 102400u);
  console.Output("%s%d", piece.c_str(), 7);  // 102000 + 1001 + 2 passes the capacity
  // Growth adds the whole piece plus 1024, not just the shortfall: 102400 + 1001 + 1024 = 104425.
  EXPECT_EQ(console.capacity, 102400u + 1001 + 1024);
  const std::string text = console.text;
  ASSERT_EQ(text.size(), 103001u);
  EXPECT_EQ(text.substr(0, 1000), piece);
  EXPECT_EQ(text.substr(102000), piece + "7");
}

TEST(ErrStreamConsole, FormattedPiecesAreCutAtTheScratchBufferButAppendedTextIsNot) {
  TErrStreamConsole console;
  const std::string longPiece(20000, 'x');
  console.Output("%s", longPiece.c_str());
  EXPECT_EQ(std::string(console.text).size(), 16383u);
  console.Append(longPiece.c_str());
  EXPECT_EQ(std::string(console.text).size(), 16383u + 20000u);
}

TEST(VMErrors, CollectedErrorsStopTheCodeWithoutAReport) {
  ErrorCapture capture;
  g_vmCollectingErrors = true;
  g_vmErrorCollected = false;
  VMExec context;
  context.pc = 12;
  context.codeEnd = 80;
  context.callDepth = 3;
  VM_Error(&context, "Variable %s not set", "x");
  EXPECT_TRUE(g_vmErrorCollected);
  // With pc at codeEnd and no calls left to return to, the loop has nothing more to run.
  EXPECT_EQ(context.pc, 80);
  EXPECT_EQ(context.callDepth, 0);
  // Cleared so that the next check proves Runtime_Error sets the flag by itself.
  g_vmErrorCollected = false;
  Runtime_Error("bad %d", 1);
  EXPECT_TRUE(g_vmErrorCollected);
  EXPECT_EQ(capture.Take(), "");
  EXPECT_FALSE(Error_Occurred());
  // These globals outlive the test; left true, collecting would swallow the reports later tests
  // expect.
  g_vmCollectingErrors = false;
  g_vmErrorCollected = false;
}

TEST(VMErrors, AGameLaunchedByAnotherEndsAndHandsBack) {
  ErrorCapture capture;
  VM_Error(nullptr, "Stack overflow %d", 7);
  // Game_End after the report's stop code: the game ends at the end of the frame.
  EXPECT_EQ(g_runState.pendingRoomCode, -100);
  const std::string text = capture.Take();
  // A backward search from position 0 can match only there, so this tests the prefix.
  EXPECT_EQ(text.rfind("ERROR!!! :: ", 0), 0u);
  EXPECT_NE(text.find("FATAL ERROR in\n"), std::string::npos);
  EXPECT_NE(text.find("\n\n\nStack overflow 7\n"), std::string::npos);
}

TEST(VMErrors, LongMessagesAreCutTo1023Bytes) {
  ErrorCapture capture;
  const std::string message(3000, 'z');
  Runtime_Error("%s", message.c_str());
  const std::string text = capture.Take();
  // The line breaks on both sides pin the length: 1024 letters would not match.
  EXPECT_NE(text.find("\n\n\n" + std::string(1023, 'z') + "\n#"), std::string::npos);
}

// A file that cannot be opened gives an empty string, so a missing log fails the text checks.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Headless, in a game of its own: the report goes to the -output log and the
// process ends through exit, so the exit steps still run.
void FailHeadless(const std::string& log, bool vm) {
  g_startupSettings = StartupSettings{};
  g_startupSettings.headless = g_startupSettings.headlessNoDialogs = true;
  g_startupSettings.outputFileSet = true;
  g_startupSettings.outputFile = log;
  // atexit takes a plain function pointer, so the lambda cannot capture log and reads this static
  // instead. It is constructed before the handler is registered, and so destroyed after the
  // handler runs.
  static std::string marker;
  marker = log;
  std::atexit([] {
    // Appending keeps the report already in the log.
    if (FILE* f = std::fopen(marker.c_str(), "a")) {
      std::fputs("exit steps ran\n", f);
      std::fclose(f);
    }
  });
  if (vm) VM_Error(nullptr, "Division by zero");
  else Runtime_Error("draw_sprite argument 1 incorrect type (1) expecting a Number (QZGR)");
  // Reached only if the error call returns, which fails the death test.
  std::fputs("went on\n", stderr);
}

TEST(VMErrorsDeathTest, HeadlessRuntimeErrorExitsWith1AfterLoggingTheReport) {
  TempFolder folder;
  const std::string log = folder.path() + "/out.log";
  EXPECT_EXIT(FailHeadless(log, false), testing::ExitedWithCode(1), "");
  const std::string text = ReadFile(log);
  EXPECT_EQ(text.rfind("ERROR!!! :: " + std::string(92, '#') + "\nFATAL ERROR in\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n\n\ndraw_sprite argument 1 incorrect type (1) expecting a Number (QZGR)\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nexit steps ran\n"), std::string::npos);
}

TEST(VMErrorsDeathTest, HeadlessMachineErrorExitsWithMinusOne) {
  TempFolder folder;
  const std::string log = folder.path() + "/out.log";
  // The exit status keeps only the low eight bits, so -1 arrives as 255.
  EXPECT_EXIT(FailHeadless(log, true), testing::ExitedWithCode(255), "");
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find("\n\n\nDivision by zero\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nexit steps ran\n"), std::string::npos);
}

}  // namespace
