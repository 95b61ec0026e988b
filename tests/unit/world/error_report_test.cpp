/*
 * Checks how an error message becomes a framed report and where that report goes. The base fixture
 * fakes a running event in g_heldVariables, because the headline of the report is built from it,
 * and captures the log; the tests then look at the log, the last recorded error and the abort
 * state. The derived fixture sets a display so that the dialog can open, and its tests read the
 * dialog's text from g_errorForm. A fatal error silences later reports, so a test that expects
 * several raises the fatal one last.
 */
#include "world/error_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vm/builtin_variables.h"
#include "vm/code_record.h"
#include "world/game_options.h"
#include "core/stack_trace.h"
#include "core/value.h"
#include "vm/vm_errors.h"
#include "vm/vm_exec.h"
#include "io/io_startup.h"
#include "support/error_capture.h"
#include "core/startup_settings.h"
#include "world/run_state.h"
#include "world/object.h"
#include "world/world_startup.h"

namespace {

// The action counts from zero here but from one in a report: eventAction 1 is printed as action
// number 2.
void SetEvent(int32_t type, int32_t number, int32_t object, int32_t action) {
  g_heldVariables.eventType = type;
  g_heldVariables.eventNumber = number;
  g_heldVariables.eventObject = object;
  g_heldVariables.eventAction = action;
}

const std::string kHashes(92, '#');
const std::string kDashes(92, '-');

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override { SetEvent(3, 0, 5, 0); }
  void TearDown() override {
    SetEvent(0, 0, 0, 0);
    // A test may have pointed this at a context on its own stack, which is gone once the test body
    // returns.
    VM_CurrentContext = nullptr;
    g_vmCollectingErrors = false;
  }
  std::string LastError() {
    RefString* last = Error_GetLast();
    return last && last->text ? last->text : "";
  }
  // The fixed 3, 0 and 5 must match the event faked in SetUp; action is already the printed
  // number, one more than eventAction.
  std::string StepHeadline(const char* prefix, int action, const char* message) {
    const std::string event = Event_GetName(3, 0);
    return std::string(prefix) + "ERROR in\naction number " + std::to_string(action) + "\nof " + event +
           "\nfor object " + Object_GetName(5) + ":\n\n\n" + message;
  }
  ErrorCapture capture_;
};

TEST_F(ErrorReportTest, FatalErrorInAnEventWithTwoFramesIsFramedByRules) {
  {
    // The frames last as long as this block, so they are on the stack while the error is raised.
    // The report lists the innermost first, and the frame with line -1 is shown without a line.
    StackTraceFrame event("twl_Object_obj_player_Step_0", -1);
    StackTraceFrame script("twl_Script_shoot", 14);
    Error_ShowAction("Unexisting room number: 99", true);
  }
  const std::string report = kHashes + "\n" + StepHeadline("FATAL ", 1, "Unexisting room number: 99") + "\n" +
                             kHashes + "\n" + kDashes + "\n" +
                             "called from - twl_Script_shoot (line 14)\n"
                             "called from - twl_Object_obj_player_Step_0\n";
  // The log adds its prefix and one more newline; the recorded error holds the report alone.
  EXPECT_EQ(capture_.Take(), "ERROR!!! :: " + report + "\n");
  EXPECT_EQ(LastError(), report);
  EXPECT_TRUE(Error_Occurred());
}

TEST_F(ErrorReportTest, FatalErrorStopsTheGameAndDropsLaterReports) {
  g_runState.pendingRoomCode = kRoomCodeNone;
  Error_ShowAction("first", true);
  EXPECT_TRUE(Error_AbortRequested());
  EXPECT_EQ(g_runState.pendingRoomCode, kRoomCodeStop);
  const std::string first = LastError();
  // Empties the console of the first report, so that text found below could come only from the
  // later calls.
  Debug_TakeConsoleText();
  Error_ShowAction("second", true);
  Error_Show("third", false);
  EXPECT_EQ(Debug_TakeConsoleText(), "");
  EXPECT_EQ(LastError(), first);
}

TEST_F(ErrorReportTest, NonFatalErrorGoesOn) {
  g_runState.pendingRoomCode = kRoomCodeNone;
  g_heldVariables.eventAction = 1;
  Error_ShowAction("wrong argument", false);
  const std::string text = capture_.Take();
  EXPECT_NE(text.find("\n" + StepHeadline("", 2, "wrong argument") + "\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("FATAL"), std::string::npos);
  EXPECT_FALSE(Error_AbortRequested());
  EXPECT_EQ(g_runState.pendingRoomCode, kRoomCodeNone);
  EXPECT_TRUE(Error_Occurred());
  // A second one is reported too.
  Error_ShowAction("again", false);
  EXPECT_NE(capture_.Take().find("again"), std::string::npos);
}

TEST_F(ErrorReportTest, EveryErrorFatalMakesANonFatalErrorFatal) {
  g_gameOptions.everyErrorFatal = true;
  Error_Show("text", false);
  EXPECT_TRUE(Error_AbortRequested());
  EXPECT_EQ(g_runState.pendingRoomCode, kRoomCodeStop);
}

TEST_F(ErrorReportTest, TimeLineAndShaderHeadlines) {
  // Time lines get their own headline: number 5 is the time step, eventAction 1 prints as 2, and
  // index 2 names no time line here.
  SetEvent(kEventTypeTimeLine, 5, 2, 1);
  Error_ShowAction("late", false);
  EXPECT_NE(capture_.Take().find("\nERROR in\naction number 2\nat time step5\nof time line <undefined>:\n\n\nlate\n"),
            std::string::npos);

  SetEvent(-1, 0, 0, 0);
  Error_ShowAction("bad shader", false);
  // No prefix: a shader failure always reads as fatal.
  EXPECT_NE(capture_.Take().find(kHashes + "\nFATAL ERROR in Vertex Shader compilation\n\nShaderName: \n\n\nbad shader\n\n" +
                                 kHashes + "\n"),
            std::string::npos);
}

TEST_F(ErrorReportTest, RunningBytecodeWithoutALineTableNamesItsCode) {
  VMExec context;
  CCode code(-1, 0);
  code.name = "gml_Script_move";
  context.code = &code;
  VM_CurrentContext = &context;
  Error_ShowAction("oops", true);
  EXPECT_NE(capture_.Take().find("\n\n\noops\nat gml_Script_move\n" + kHashes + "\n" + kDashes + "\n"),
            std::string::npos);
}

TEST_F(ErrorReportTest, WhileErrorsAreCollectedNothingIsLoggedButTheErrorIsRecorded) {
  g_vmCollectingErrors = true;
  Error_Show("quiet", false);
  EXPECT_EQ(capture_.Take(), "");
  EXPECT_EQ(LastError(), "quiet");
  EXPECT_TRUE(Error_Occurred());
}

TEST_F(ErrorReportTest, LastErrorHoldsOneReferenceAndReleasesThePrevious) {
  Error_Show("one", false);
  RefString* first = Error_GetLast();
  // The error record itself holds one reference, so this makes two; the next error gives one up
  // and leaves 1, which the release below drops.
  first->refCount++;  // keep it alive to look at it
  Error_Show("two", false);
  EXPECT_EQ(first->refCount, 1);
  RefString_Release(first);
  EXPECT_EQ(Error_GetLast()->refCount, 1);
  EXPECT_EQ(LastError(), "two");
}

TEST_F(ErrorReportTest, LongReportsReachTheLogWhole) {
  const std::string message(20000, 'm');
  Error_ShowAction(message.c_str(), false);
  const std::string text = capture_.Take();
  EXPECT_NE(text.find("\n\n\n" + message + "\n" + kHashes), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

TEST(ErrorDialogLayout, LinesTabsAndLineEnds) {
  const std::string head = "\r\n" + std::string(43, '_') + "\r\n";
  struct Case {
    const char* text;
    const char* laidOut;
  };
  // A tab after one character becomes seven spaces, so b lands in column 8. Two line-end
  // characters in a row fold into one line end whatever their mix, so two line feeds lose their
  // blank line, while a doubled CR LF is two pairs and gives two.
  const Case cases[] = {
      {"a\tb", "a       b"},
      {"a\r\nb", "a\r\nb"},
      {"a\n\nb", "a\r\nb"},
      {"a\n\rb", "a\r\nb"},
      {"a\r\rb", "a\r\nb"},
      {"a\r\n\r\nb", "a\r\n\r\nb"},
      {"end\n", "end\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Error_LayoutDialogText(c.text), head + c.laidOut) << c.text;
  // Cut at twice the text's length plus 256, terminator included.
  const std::string tabs(100, '\t');
  // The limit is 2 x 100 + 256 = 456 with the terminator, so 455 characters remain, 47 of them the
  // heading.
  EXPECT_EQ(Error_LayoutDialogText(tabs.c_str()).size(), 2u * 100 + 255);
}

class ErrorDialogTest : public ErrorReportTest {
 protected:
  void SetUp() override {
    ErrorReportTest::SetUp();
    const char* display = std::getenv("DISPLAY");
    saved_ = display ? display : "";
    // Told apart from an empty value, so that TearDown can unset a variable that was not there
    // before.
    hadDisplay_ = display != nullptr;
    setenv("DISPLAY", ":99", 1);
    g_startupSettings.headless = true;  // keep standard output quiet
    g_startupSettings.headlessNoDialogs = false;
    g_errorForm = ErrorFormRecord{};
  }
  void TearDown() override {
    if (hadDisplay_) setenv("DISPLAY", saved_.c_str(), 1);
    else unsetenv("DISPLAY");
    g_errorForm = ErrorFormRecord{};
    ErrorReportTest::TearDown();
  }
  std::string saved_;
  bool hadDisplay_ = false;
};

TEST_F(ErrorDialogTest, TheDialogOffersIgnoreOnlyForNonFatalErrors) {
  testing::internal::CaptureStderr();
  Error_Show("a\tb", false);
  EXPECT_TRUE(g_errorForm.mayIgnore);
  EXPECT_EQ(g_errorForm.text, "\r\n" + std::string(43, '_') + "\r\na       b");
  EXPECT_FALSE(Error_AbortRequested());
  Error_Show("fatal", true);
  EXPECT_FALSE(g_errorForm.mayIgnore);
  EXPECT_TRUE(Error_AbortRequested());
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("Code Error"), std::string::npos);
}

TEST_F(ErrorDialogTest, WithShowErrorsOffNoDialogOpens) {
  g_gameOptions.showErrors = false;
  Error_Show("hidden", false);
  // SetUp cleared the form, so an empty text shows that no dialog was filled in; the error is
  // still recorded.
  EXPECT_EQ(g_errorForm.text, "");
  EXPECT_EQ(LastError(), "hidden");
}

TEST_F(ErrorDialogTest, HeadlessOpensNoDialog) {
  g_startupSettings.headlessNoDialogs = true;
  Error_Show("headless", false);
  EXPECT_EQ(g_errorForm.text, "");
  EXPECT_TRUE(Error_Occurred());
  EXPECT_EQ(capture_.Take(), "ERROR!!! :: headless\n");
}

}  // namespace
