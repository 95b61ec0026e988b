// Calls, frames and returns; scripts and script_execute; the argument
// variables across calls; nested runs; deep recursion.
#include "core/stack_trace.h"
#include "vm/vm_exec.h"
#include "support/vm_fixture.h"
#include "vm/function_lookup.h"

namespace {

using mkgame::CodeEntry;
using mkgame::ScriptEntry;

// Assembles small programs, runs them on the VM and checks what calls leave behind: the result,
// the argument variables, the context and the error text. Most tests hand LoadGame a list of code
// entries and a list of scripts, where a script's last field is the index of its code entry;
// Run(0) then starts the first entry. Several programs add test_args, the current argument count,
// to their result, so one number checks both the value and the restored arguments. The last two
// tests call the C++ entry points directly.
class VMCallTest : public VMTest {};

TEST_F(VMCallTest, BuiltinCallTakesItsArgumentsAndLeavesOneResult) {
  // Arguments are pushed last first; the call leaves one slot in their place.
  const RValue v = RunAsm(
      "push.d 3\nconv.d.v\npush.d 2\nconv.d.v\npush.d 1\nconv.d.v\n"
      "call.i test_record argc=3\n"
      "call.i test_record argc=0\n"
      "add.v.v\nret.v\n");
  ExpectNoErrors();
  EXPECT_EQ(v.real, 3.0);  // 3 arguments, then 0
  // The second call passes nothing, so the three recorded arguments all come from the first.
  ASSERT_EQ(g_recorded.count, 2);
  ASSERT_EQ(g_recorded.args.size(), 3u);
  EXPECT_EQ(g_recorded.args[0].real, 1.0);
  EXPECT_EQ(g_recorded.args[2].real, 3.0);
}

TEST_F(VMCallTest, ScriptCallsReturnAndRestoreTheCallersArguments) {
  LoadGame({{"main", "push.d 20\nconv.d.v\npush.d 10\nconv.d.v\ncall.i scr_add argc=2\n"
                     "call.i test_args argc=0\nadd.v.v\nret.v\n"},
            {"gml_Script_scr_add", "push.v $argument0$\npush.v $argument1$\nadd.v.v\n"
                                   "call.i test_args argc=0\nadd.v.v\nret.v\n", 2}},
           {{true, "scr_add", 1}});
  const RValue v = Run(0);
  ExpectNoErrors();
  // 10 + 20 + 2 arguments inside, then 0 arguments back in the entry code.
  EXPECT_EQ(v.real, 32.0);
}

// scr_exit leaves its 5 on the stack when it exits, and scr_off ends without a ret. Both must
// still hand back 0, and the leftover 5 must not reach the caller's add.
TEST_F(VMCallTest, ExitGivesTheCallerRealZeroAndRunOffToo) {
  LoadGame({{"main", "call.i scr_exit argc=0\ncall.i scr_off argc=0\nadd.v.v\nret.v\n"},
            {"gml_Script_scr_exit", "push.d 5\nexit.i\n"},
            {"gml_Script_scr_off", "push.d 1\npopz.d\n"}},
           {{true, "scr_exit", 1}, {true, "scr_off", 2}});
  const RValue v = Run(0);
  EXPECT_EQ(v.Kind(), VALUE_REAL);
  EXPECT_EQ(v.real, 0.0);
}

TEST_F(VMCallTest, ScriptExecuteTakesTheIndexFromTheFirstArgument) {
  // The 1 is pushed last, so it is the first argument. It indexes the script list, not the code
  // list: script 1 is scr_one, whose code is entry 2. The 7 becomes its argument0.
  LoadGame({{"main", "push.d 7\nconv.d.v\npush.d 1\nconv.d.v\ncall.i script_execute argc=2\nret.v\n"},
            {"gml_Script_scr_zero", "push.d 100\nconv.d.v\nret.v\n"},
            {"gml_Script_scr_one", "push.v $argument0$\ncall.i test_args argc=0\nadd.v.v\nret.v\n"}},
           {{true, "scr_zero", 1}, {true, "scr_one", 2}});
  const RValue v = Run(0);
  ExpectNoErrors();
  EXPECT_EQ(v.real, 8.0);  // 7 + one argument: the index is not counted
}

TEST_F(VMCallTest, CallOfAMissingScript) {
  LoadGame({{"main", "push.d 9\nconv.d.v\ncall.i script_execute argc=1\nret.v\n"}});
  Run(0);
  EXPECT_NE(Errors().find("call to non-existent script"), std::string::npos);
}

TEST_F(VMCallTest, DeepRecursionGrowsTheStack) {
  // scr_down(n): n <= 0 ? argument... : scr_down(n - 1) + 1, 3000 deep.
  LoadGame({{"main", "push.d 3000\nconv.d.v\ncall.i scr_down argc=1\nret.v\n"},
            {"gml_Script_scr_down",
             "push.v $argument0$\npush.d 0\nset.d.v cmp=le\nbf deeper\npush.d 0\nconv.d.v\nret.v\n"
             "deeper:\npush.v $argument0$\npush.d 1\nsub.d.v\ncall.i scr_down argc=1\n"
             "push.v $argument0$\npop.v.v $kept$ scope=local\n"
             "push.d 1\nadd.d.v\nret.v\n"}},
           {{true, "scr_down", 1}});
  const RValue v = Run(0);
  ExpectNoErrors();
  EXPECT_EQ(v.real, 3000.0);
}

TEST_F(VMCallTest, RunawayScriptRecursionEndsWithAnError) {
  LoadGame({{"main", "call.i scr_forever argc=0\nret.v\n"},
            {"gml_Script_scr_forever", "push.d 1\nconv.d.v\ncall.i scr_forever argc=1\nret.v\n"}},
           {{true, "scr_forever", 1}});
  Run(0);
  const std::string text = Errors();
  EXPECT_NE(text.find("Stack overflow...\ngml_Script_scr_forever: the value stack passed"), std::string::npos)
      << text;
  // The error ends the run with many calls still open, each holding one argument, so the context
  // and the count must be unwound without any ret.
  EXPECT_EQ(VM_CurrentContext, nullptr);
  EXPECT_EQ(g_currentArgumentCount, 0);
}

TEST_F(VMCallTest, NestedRunsRestoreTheOuterContext) {
  // The 1 selects the entry "inner", which returns 41. test_args must then add 0, the count of
  // main, and not the 1 of the test_nested call.
  LoadGame({{"main", "push.d 1\nconv.d.v\ncall.i test_nested argc=1\ncall.i test_args argc=0\nadd.v.v\nret.v\n"},
            {"inner", "push.d 41\nconv.d.v\nret.v\n"}});
  const RValue v = Run(0);
  EXPECT_EQ(v.real, 41.0);
  EXPECT_EQ(VM_CurrentContext, nullptr);
  EXPECT_EQ(StackTraceFrame::top, nullptr);
}

TEST_F(VMCallTest, RunawayNestingEndsWithAnError) {
  // Entry 0 is main itself, so each nested run starts another.
  LoadGame({{"main", "push.d 0\nconv.d.v\ncall.i test_nested argc=1\nret.v\n"}});
  Run(0);
  EXPECT_NE(Errors().find("Stack overflow"), std::string::npos);
  EXPECT_EQ(VM_CurrentContext, nullptr);
}

TEST_F(VMCallTest, ScriptRunConsumesItsArguments) {
  LoadGame({{"gml_Script_scr", "push.v $argument1$\ncall.i test_args argc=0\nadd.v.v\nret.v\n"}},
           {{true, "scr", 0}, {false, "", 0}});
  RValue args[2] = {};
  RValue_MarkEmpty(&args[0]);
  RValue_SetReal(&args[0], 1.0);
  RValue_MarkEmpty(&args[1]);
  RValue_SetString(&args[1], "kept");
  RValue_Free(&args[1]);
  RValue_SetReal(&args[1], 5.0);
  ScriptArguments list{2, args};
  RValue result = {};
  RValue_MarkEmpty(&result);
  EXPECT_TRUE(Script_Run(0, nullptr, nullptr, 2, &result, &list));
  // argument1 is 5 and the count is 2, which makes 7.
  EXPECT_EQ(result.real, 7.0);
  EXPECT_EQ(args[0].Kind(), VALUE_UNDEFINED);
  // Script 1 names a valid code entry, 0, but its first field is false, so it counts as missing.
  EXPECT_FALSE(Script_Run(1, nullptr, nullptr, 0, &result, nullptr));
  EXPECT_FALSE(Script_Exists(1));
  EXPECT_STREQ(Script_GetName(1), "<undefined>");
  EXPECT_EQ(Script_Find("scr"), 0);
  EXPECT_EQ(Script_Find("nope"), -1);
}

TEST_F(VMCallTest, FunctionCallByIndexCopiesTheArguments) {
  LoadGame({{"main", "exit.i\n"}});
  int index = -1;
  ASSERT_TRUE(Function_Find("test_join", &index));
  RValue a, b, result;
  RValue_MarkEmpty(&a);
  RValue_MarkEmpty(&b);
  RValue_SetString(&a, "fo");
  RValue_SetString(&b, "od");
  RValue_MarkEmpty(&result);
  // The result already holds a string, so the call has to replace a live value.
  RValue_SetString(&result, "old");
  RValue* args[] = {&a, &b};
  Function_CallByIndex(nullptr, nullptr, &result, 2, index, args);
  EXPECT_EQ(TextOf(result), "food");
  // The arguments keep their values, unlike those given to Script_Run, and the caller still has to
  // free them.
  EXPECT_EQ(TextOf(a), "fo");
  RValue_Free(&a);
  RValue_Free(&b);
  RValue_Free(&result);
}

}  // namespace
