// show_debug_message: the text of any value and a newline on the output console.
#include <gtest/gtest.h>

#include "gameplay/gameplay_startup.h"
#include "support/function_call.h"
#include "support/run_process.h"
#include "core/startup_settings.h"

namespace {

// Both log files are set, to different names, so the test can tell which one a message reaches.
// The table is filled with the settings already in place.
class DebugFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_startupSettings = StartupSettings{};
    g_startupSettings.headless = true;
    g_startupSettings.outputFileSet = true;
    g_startupSettings.outputFile = folder_ / "out.txt";
    g_startupSettings.debugOutputFileSet = true;
    g_startupSettings.debugOutputFile = folder_ / "debug.txt";
    Function_FreeTable();
    InitMiscFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    g_startupSettings = StartupSettings{};
  }
  TempFolder folder_;
};

TEST_F(DebugFunctionsTest, EveryValueGoesToTheOutputLogAsText) {
  TestValue array;
  RValue element;
  RValue_MarkEmpty(&element);
  RValue_SetReal(&element, 7);
  // Writing element 1 of an empty value makes an array whose element 0 is filled with 0, hence
  // "0,7" in the log.
  Array_SetElement(&array.v, &element, 1);
  // 2.5 is written with two decimals and 3 with none. The text with percent signs must come out
  // unchanged, so it cannot be used as a format.
  const std::vector<TestValue> values = {2.5, 3, -0.25, "100% %s text", "", TestValue(), array};
  for (const TestValue& v : values) {
    const TestValue result = CallFunction("show_debug_message", {v});
    EXPECT_EQ(result.Kind(), VALUE_REAL);  // no result of its own
  }
  EXPECT_EQ(ReadFileText(folder_ / "out.txt"),
            "2.50\n3\n-0.25\n100% %s text\n\nundefined\n{ { 0,7 },  }\n");
  EXPECT_FALSE(PathExists(folder_ / "debug.txt"));
}

}  // namespace
