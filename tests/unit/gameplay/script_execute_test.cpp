// script_execute as the game's native code calls it (through the function
// table): the script named by the first argument runs for the caller with at
// most 15 of the further arguments, each a copy; a missing script is
// reported; the script names and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/gameplay_startup.h"
#include "gameplay/resource_functions.h"
#include "script/js_runtime.h"
#include "script/script_startup.h"
#include "vm/code.h"
#include "support/function_call.h"
#include "support/vm_fixture.h"

namespace {

using mkgame::CodeEntry;
using mkgame::ScriptEntry;

// The built-in handler itself: in a bytecode game the name resolves to the
// machine's own script call instead. The caller's arguments must still be
// whole after the call.
TestValue Execute(const std::vector<TestValue>& arguments, double marker = -123.0) {
  int index = -1;
  EXPECT_TRUE(Function_FindBuiltin("script_execute", &index));
  FunctionEntry* entry = nullptr;
  TRoutine handler = nullptr;
  int count = 0;
  Function_GetEntry(index, &entry, &handler, &count);
  TestValue result(marker);
  if (!handler) return result;
  std::vector<RValue> args(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    RValue_MarkEmpty(&args[i]);
    RValue_Copy(&args[i], &arguments[i].v);
  }
  g_currentFunction = entry;
  handler(&result.v, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  g_currentFunction = nullptr;
  for (size_t i = 0; i < args.size(); ++i) {
    EXPECT_EQ(args[i].Kind(), arguments[i].Kind()) << i;
    if (args[i].Kind() == VALUE_STRING) {
      EXPECT_EQ(TestValue(args[i]).Text(), arguments[i].Text());
    }
    RValue_Clear(&args[i]);
  }
  return result;
}

class ScriptExecuteTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    InitResourceFunctions();
  }
};

TEST_F(ScriptExecuteTest, RunsTheScriptWithAtMostFifteenArguments) {
  // scr_count: argument_count × 1000 + argument14.
  LoadGame({{"gml_Script_scr_count",
             "call.i test_args argc=0\npush.d 1000\nmul.d.v\npush.v $argument14$\nadd.v.v\nret.v\n"},
            {"gml_Script_scr_first", "push.v $argument0$\nret.v\n"}},
           {{true, "scr_count", 0}, {true, "scr_first", 1}});
  std::vector<TestValue> arguments = {0};
  for (int i = 1; i <= 19; ++i) arguments.emplace_back(i);
  EXPECT_EQ(Execute(arguments).Real(), 15 * 1000 + 15);
  EXPECT_EQ(Execute({1, "shared text"}).Text(), "shared text");
  ExpectNoErrors();
}

TEST_F(ScriptExecuteTest, MissingScriptIsReportedAndLeavesTheResult) {
  LoadGame({{"gml_Script_scr", "push.d 1\nconv.d.v\nret.v\n"}}, {{true, "scr", 0}, {false, "", 0}});
  for (double index : {1.0, 2.0, -1.0}) {
    EXPECT_EQ(Execute({index, 5}, -7.0).Real(), -7.0) << index;
    EXPECT_NE(Errors().find("Trying to execute non-existing script."), std::string::npos) << index;
  }
  EXPECT_EQ(Execute({0}).Real(), 1.0);
}

TEST_F(ScriptExecuteTest, ScriptNamesAndExistence) {
  LoadGame({{"gml_Script_scr_a", "exit.i\n"}}, {{true, "scr_a", 0}, {false, "", 0}});
  EXPECT_EQ(CallReal("script_exists", {0}), 1);
  EXPECT_EQ(CallReal("script_exists", {1}), 0);
  EXPECT_EQ(CallReal("script_exists", {9}), 0);
  EXPECT_EQ(CallText("script_get_name", {0}), "scr_a");
  EXPECT_EQ(CallText("script_name", {1}), "<undefined>");
  EXPECT_EQ(CallText("script_get_text", {9}), "");
  EXPECT_EQ(CallReal("asset_get_type", {"scr_a"}), kAssetScript);
  EXPECT_EQ(CallReal("asset_get_index", {"scr_a"}), 0);
}

}  // namespace

namespace {

// test_sum(...): the sum of the arguments and their count × 100.
void TestSum(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
  double sum = argc * 100.0;
  for (int i = 0; i < argc; ++i) sum += args[i].real;
  RValue_SetReal(result, sum);
}

class ScriptExecuteObjectModeTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    savedMode_ = g_javaScriptMode;
    g_javaScriptMode = true;
    Variable_SetSlotCounts(0, 0);
    JS_InitRuntime();
    Function_FreeTable();
    InitResourceFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    JS_ShutdownRuntime();
    g_javaScriptMode = savedMode_;
    WorldFixture::TearDown();
  }
  bool savedMode_ = false;
};

// A function object in the first place is called with the other arguments.
TEST_F(ScriptExecuteObjectModeTest, FunctionObjectIsCalledWithTheOtherArguments) {
  RValue function;
  JS_SetObject(&function, JS_CreateNativeFunction(TestSum, 0, false));
  const TestValue f(function);
  EXPECT_EQ(Execute({f, 2, 3}).Real(), 205.0);
  EXPECT_EQ(Execute({f}).Real(), 0.0);
}

}  // namespace
