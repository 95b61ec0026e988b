// The variable functions: variables found by their name at run time, whole or
// one element, on the global object or on the calling instance, in both
// numberings of the game's variables.
#include "gameplay/variable_functions.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "vm/builtin_variables.h"
#include "vm/variable_list.h"
#include "core/function_table.h"
#include "gameplay/gameplay_startup.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/world_fixture.h"
#include "io/game_data.h"
#include "world/run_state.h"

namespace {

constexpr double kVariableFunctionsMarker = -123.0;

class VariableFunctionsTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    BuiltinVariable_Init();
    Function_FreeTable();
    InitMiscFunctions();
    savedVersion_ = g_gameData.bytecodeVersion;
    AddObject(0, "obj");
  }
  void TearDown() override {
    Variable_FreeGlobalObject();
    CodeVariable_Shutdown();
    g_gameData.bytecodeVersion = savedVersion_;
    Function_FreeTable();
    BuiltinVariable_FreeAll();
    WorldFixture::TearDown();
  }
  // The game's variables numbered as bytecode of the newer layout numbers
  // them: globals and instance variables apart.
  void NewLayout(int globals, int instanceSlots) {
    g_gameData.bytecodeVersion = 15;
    CodeVariable_Shutdown();
    g_instanceVariableCount = instanceSlots;
    Variable_FreeGlobalObject();
    Variable_SetSlotCounts(globals, instanceSlots);
    CodeVariable_Init(globals, instanceSlots);
  }
  void OneNumbering(int slots) {
    g_gameData.bytecodeVersion = 14;
    CodeVariable_Shutdown();
    g_instanceVariableCount = slots;
    Variable_FreeGlobalObject();
    Variable_SetSlotCounts(slots, slots);
  }
  TestValue Call(const char* name, const std::vector<TestValue>& args) {
    return CallFunction(name, args, self, nullptr, kVariableFunctionsMarker);
  }
  // What the game's code reads from the global object.
  static double GlobalSlot(int32_t id, int32_t index = kArrayNoIndex) {
    RValue out = TestEmpty();
    Variable_GetGlobal(id, index, &out);
    const double v = out.real;
    RValue_Clear(&out);
    return v;
  }

  CInstance* self = nullptr;
  int savedVersion_ = 0;
};

TEST_F(VariableFunctionsTest, AGlobalSetByNameIsTheOneTheCodeReads) {
  OneNumbering(4);
  const int32_t points = CodeVariable_GetId("points");
  self = AddInstance(100001, 0);
  EXPECT_EQ(Call("variable_global_exists", {"points"}).Real(), 0.0);
  Call("variable_global_set", {"points", 10});
  EXPECT_EQ(Call("variable_global_get", {"points"}).Real(), 10.0);
  EXPECT_EQ(GlobalSlot(points), 10.0);
  EXPECT_EQ(g_globalObject->slots[points - kVariableIdBase].real, 10.0);
  EXPECT_EQ(Call("variable_global_exists", {"points"}).Real(), 1.0);
  // A built-in global by name is the built-in itself: the score the game
  // keeps, which the code reads as score and as global.score alike.
  g_runState.score = 0;
  EXPECT_EQ(Call("variable_global_exists", {"score"}).Real(), 1.0);
  Call("variable_global_set", {"score", 10});
  EXPECT_EQ(g_runState.score, 10);
  EXPECT_EQ(Call("variable_global_get", {"score"}).Real(), 10.0);
  EXPECT_EQ(GlobalSlot(BuiltinVariable_Find("score")), 10.0);
  g_runState.score = 12;
  EXPECT_EQ(Call("variable_global_get", {"score"}).Real(), 12.0);
  EXPECT_FALSE(g_globalObject->properties->HasId(BuiltinVariable_Find("score")));  // no copy kept aside
  // grid[2, 5] as the code writes it.
  Call("variable_global_array2_set", {"grid", 2, 5, 7});
  EXPECT_EQ(GlobalSlot(CodeVariable_GetId("grid"), 2 * 32000 + 5), 7.0);
  EXPECT_EQ(Call("variable_global_array2_get", {"grid", 2, 5}).Real(), 7.0);
  Call("variable_global_array_set", {"list", 3, "three"});
  EXPECT_EQ(Call("variable_global_array_get", {"list", 3}).Text(), "three");
}

TEST_F(VariableFunctionsTest, NewLayoutNamesFindTheirOwnScope) {
  NewLayout(3, 4);
  const int32_t globalPoints = CodeVariable_SetName("points", kScopeGlobal, 2);
  const int32_t localPoints = CodeVariable_SetName("points", kScopeSelf, 1);
  self = AddInstance(100001, 0);
  Call("variable_global_set", {"points", 10});
  Call("variable_local_set", {"points", 5});
  EXPECT_EQ(GlobalSlot(globalPoints), 10.0);
  EXPECT_EQ(self->slots[localPoints - kVariableIdBase].real, 5.0);
  EXPECT_EQ(Call("variable_global_get", {"points"}).Real(), 10.0);
  EXPECT_EQ(Call("variable_local_get", {"points"}).Real(), 5.0);
  EXPECT_EQ(g_globalObject->slots[1].Kind(), VALUE_UNSET);  // no other slot written
}

TEST_F(VariableFunctionsTest, ANameTheCodeNeverUsedGetsAVariableOfItsOwn) {
  NewLayout(2, 2);
  CodeVariable_SetName("a", kScopeGlobal, 0);
  CodeVariable_SetName("b", kScopeSelf, 1);
  self = AddInstance(100001, 0);
  EXPECT_EQ(Call("variable_local_exists", {"fresh"}).Real(), 0.0);
  // Read before it has a value: what the code reads of an unset variable.
  const TestValue unset = Call("variable_local_get", {"fresh"});
  EXPECT_EQ(unset.Kind(), VALUE_REAL);
  EXPECT_EQ(unset.Real(), 0.0);
  Call("variable_local_set", {"fresh", 3});
  Call("variable_global_set", {"fresh", 4});
  EXPECT_EQ(Call("variable_local_exists", {"fresh"}).Real(), 1.0);
  EXPECT_EQ(Call("variable_local_get", {"fresh"}).Real(), 3.0);
  EXPECT_EQ(Call("variable_global_get", {"fresh"}).Real(), 4.0);
  // The code's own variables are untouched.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(self->slots[i].Kind(), VALUE_UNSET) << i;
    EXPECT_EQ(g_globalObject->slots[i].Kind(), VALUE_UNSET) << i;
  }
  const int32_t id = CodeVariable_GetIdInScope("fresh", false);
  EXPECT_GE(id, kVariableIdBase + 2);
  EXPECT_EQ(CodeVariable_GetIdInScope("fresh", true), id);
  EXPECT_STREQ(Variable_GetNameById(nullptr, kScopeSelf, id), "fresh");
}

TEST_F(VariableFunctionsTest, IndicesOf32000AndMoreAreRefused) {
  OneNumbering(4);
  self = AddInstance(100001, 0);
  ErrorCapture errors;
  const struct {
    const char* name;
    std::vector<TestValue> args;
  } refused[] = {
      {"variable_local_array_get", {"a", 32000}},
      {"variable_global_array2_get", {"a", 1, 32000}},
      {"variable_global_array2_get", {"a", 32000, 0}},
      {"variable_local_array_set", {"a", 40000, 1}},
      {"variable_global_array2_set", {"a", 0, 32001, 1}},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(Call(r.name, r.args).Real(), kVariableFunctionsMarker) << r.name;
    EXPECT_NE(errors.Take().find("Array index >= 32000"), std::string::npos) << r.name;
  }
  EXPECT_EQ(Call("variable_local_exists", {"a"}).Real(), 0.0);  // nothing was written
  Call("variable_local_array_set", {"a", 31999, 8});
  EXPECT_EQ(Call("variable_local_array_get", {"a", 31999}).Real(), 8.0);
  EXPECT_EQ(errors.Take().find("Array index"), std::string::npos);
  // The lowest index is an element, never the whole variable.
  Call("variable_global_set", {"n", 1});
  Call("variable_global_array_get", {"n", INT_MIN});
  EXPECT_NE(errors.Take().find("trying to index a variable which is not an array"), std::string::npos);
}

TEST_F(VariableFunctionsTest, BuiltInVariablesByName) {
  OneNumbering(4);
  self = AddInstance(100001, 0, 10.0f, 20.0f);
  EXPECT_EQ(Call("variable_local_get", {"x"}).Real(), 10.0);
  EXPECT_EQ(Call("variable_local_exists", {"y"}).Real(), 1.0);
  Call("variable_local_set", {"x", 33});
  EXPECT_EQ(self->x, 33.0f);
  Call("variable_local_set", {"id", 5});  // read-only: nothing changes
  EXPECT_EQ(self->id, 100001);
  // An instance's own built-in named as a global is a plain global variable,
  // apart from every instance's.
  EXPECT_EQ(Call("variable_global_exists", {"x"}).Real(), 0.0);
  Call("variable_global_set", {"x", 44});
  EXPECT_EQ(self->x, 33.0f);
  EXPECT_EQ(Call("variable_global_get", {"x"}).Real(), 44.0);
  EXPECT_EQ(Call("variable_global_exists", {"x"}).Real(), 1.0);
  // Without a calling instance the local forms do nothing.
  EXPECT_EQ(CallFunction("variable_local_get", {"x"}, nullptr, nullptr, kVariableFunctionsMarker).Real(), kVariableFunctionsMarker);
  EXPECT_EQ(CallFunction("variable_local_exists", {"x"}, nullptr, nullptr, kVariableFunctionsMarker).Real(), 0.0);
}

}  // namespace
