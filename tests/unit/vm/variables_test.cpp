/*
 * Tests how a variable is reached from its id and its target. Low ids are built-in variables; from
 * kVariableIdBase on, an id is a slot number plus that base, and one past an object's slots is
 * kept among its properties. A target is an instance id, an object index or a scope such as all,
 * and a target without a usable instance is reported through InstanceNotFound. Further tests cover
 * globals, the scope chain, the tables of names and the built-in registry. Most of this state is
 * global, so tests save and restore what they change.
 */
#include "vm/variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vm/builtin_variables.h"
#include "core/function_table.h"
#include "vm/variable_list.h"
#include "vm/vm_startup.h"
#include "support/error_capture.h"
#include "support/world_fixture.h"
#include "io/game_data.h"

namespace {

// Adds the built-in registry to the world fixture, starting it after the world and freeing it
// before. InstanceNotFound is a global that tests compare with exact values, so each one starts
// from 0.
class VariablesTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    BuiltinVariable_Init();
    InstanceNotFound = 0;
  }
  void TearDown() override {
    BuiltinVariable_FreeAll();
    WorldFixture::TearDown();
  }

  // Suits numbers only: the payload is taken as a real before the value is cleared. A failed read
  // fails the test but still returns, so the caller's own check runs too.
  static double Read(CInstance* inst, int32_t id) {
    RValue out = TestEmpty();
    EXPECT_TRUE(Variable_GetValue(inst, id, kArrayNoIndex, &out));
    const double v = out.real;
    RValue_Clear(&out);
    return v;
  }
  // Drops the result of the write, so a caller that cares about refusal has to call
  // Variable_SetValue itself.
  static void Write(CInstance* inst, int32_t id, double v) {
    RValue value = TestReal(v);
    Variable_SetValue(inst, id, kArrayNoIndex, &value);
  }
};

// Slot n has the id kVariableIdBase + n, so these two reach slots[0] and slots[2].
constexpr int32_t kSlot0 = kVariableIdBase;
constexpr int32_t kSlot2 = kVariableIdBase + 2;

TEST_F(VariablesTest, OneInstanceReadsSlotsAndBuiltins) {
  AddObject(0, "obj");
  CInstance* inst = AddInstance(100001, 0, 10.0f, 20.0f);
  Write(inst, kSlot0, 4.5);
  EXPECT_EQ(inst->slots[0].Kind(), VALUE_REAL);
  EXPECT_EQ(inst->slots[0].real, 4.5);
  EXPECT_EQ(Read(inst, kSlot0), 4.5);
  EXPECT_EQ(Read(inst, BuiltinVariable_Find("x")), 10.0);

  // An indexed write makes the slot an array.
  RValue v = TestReal(9.0);
  // The slot was unset, and writing index 3 is enough to create the array; no plain write has to
  // come first.
  EXPECT_TRUE(Variable_SetValue(inst, kSlot2, 3, &v));
  RValue out = TestEmpty();
  EXPECT_TRUE(Variable_GetValue(inst, kSlot2, 3, &out));
  EXPECT_EQ(out.real, 9.0);
  RValue_Clear(&out);
}

TEST_F(VariablesTest, IdsBeyondTheSlotsLiveAmongNamedProperties) {
  AddObject(0, "obj");
  CInstance* inst = AddInstance(100001, 0);
  // Far past the slots an instance has, so the value cannot be stored in the slot array.
  const int32_t far = kVariableIdBase + 1000;
  Write(inst, far, 3.0);
  EXPECT_EQ(Read(inst, far), 3.0);
  EXPECT_TRUE(inst->properties->HasId(far));
}

TEST_F(VariablesTest, ReadOnlyBuiltinRefusesWrites) {
  AddObject(0, "obj");
  CInstance* inst = AddInstance(100001, 0);
  RValue v = TestReal(5.0);
  EXPECT_FALSE(Variable_SetValue(inst, BuiltinVariable_Find("id"), kArrayNoIndex, &v));
  // The refused write must leave the instance's id untouched, since lookups by id depend on it.
  EXPECT_EQ(inst->id, 100001);
  // The registry holds at most 500 variables, so 9999 names none, and both directions refuse it.
  EXPECT_FALSE(Variable_SetValue(inst, 9999, kArrayNoIndex, &v));
  EXPECT_FALSE(Variable_GetValue(inst, 9999, kArrayNoIndex, &v));
}

TEST_F(VariablesTest, AllInstancesReadsTheFirstLiveOneAndWritesEvery) {
  AddObject(0, "obj");
  CInstance* a = AddInstance(100001, 0);
  CInstance* b = AddInstance(100002, 0);
  CInstance* c = AddInstance(100003, 0);
  // b stays in the world but is marked, so the write to all has to pass over it and still reach c
  // behind it.
  b->markedForDestruction = 1;
  Write(a, kSlot0, 1.0);

  RValue out = TestEmpty();
  EXPECT_TRUE(Variable_GetOnTarget(kScopeAll, kSlot0, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 1.0);

  RValue v = TestReal(7.0);
  EXPECT_TRUE(Variable_SetOnTarget(kScopeAll, kSlot0, kArrayNoIndex, &v));
  EXPECT_EQ(a->slots[0].real, 7.0);
  EXPECT_EQ(b->slots[0].Kind(), VALUE_UNSET);
  EXPECT_EQ(c->slots[0].real, 7.0);

  // With b marked and the other two deactivated, the target all has nobody left: the read fails
  // and raises InstanceNotFound.
  a->deactivated = 1;
  c->deactivated = 1;
  EXPECT_FALSE(Variable_GetOnTarget(kScopeAll, kSlot0, kArrayNoIndex, &out));
  EXPECT_EQ(InstanceNotFound, 1);
  // A deactivated instance is still reached by its id.
  EXPECT_TRUE(Variable_GetOnTarget(100001, kSlot0, kArrayNoIndex, &out));
  // A read that succeeds sets the flag back to 0, so it tells about the latest access only.
  EXPECT_EQ(InstanceNotFound, 0);
  EXPECT_EQ(out.real, 7.0);
  // One marked for destruction is not.
  EXPECT_FALSE(Variable_GetOnInstanceId(100002, kSlot0, kArrayNoIndex, &out));
  EXPECT_EQ(InstanceNotFound, 1);
}

TEST_F(VariablesTest, ObjectTargetsUseTheObjectListThenThePendingLists) {
  AddObject(1, "one");
  AddObject(7, "seven");
  CInstance* changed = AddInstance(100001, 1);
  Write(changed, kSlot0, 5.0);
  // The instance has to answer to its new object 7 at once, with the value it was given as object
  // 1.
  changed->ChangeObject(7);
  RValue out = TestEmpty();
  EXPECT_TRUE(Variable_GetOnObject(7, kSlot0, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 5.0);

  RValue v = TestReal(6.0);
  EXPECT_TRUE(Variable_SetOnTarget(7, kSlot0, kArrayNoIndex, &v));
  EXPECT_EQ(changed->slots[0].real, 6.0);

  // Instances whose activation changed this stage are found by reads.
  AddObject(9, "nine");
  // Made directly and put on the pending list by hand, so the read of object 9 has to look there.
  auto* activated = new CInstance(0, 0, 100050, 9, false);
  Write(activated, kSlot0, 8.0);
  PointerList_AddUnique(g_pendingActivations, activated);
  EXPECT_TRUE(Variable_GetOnTarget(9, kSlot0, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 8.0);
  delete activated;

  EXPECT_FALSE(Variable_GetOnObject(12, kSlot0, kArrayNoIndex, &out));
  EXPECT_EQ(InstanceNotFound, 1);
}

TEST_F(VariablesTest, WritesThatFindNoInstanceReportTheTarget) {
  AddObject(4, "four");
  CInstance* inst = AddInstance(100001, 4);
  // The object exists but its only instance is marked, which counts the same as having none.
  inst->markedForDestruction = 1;
  RValue v = TestReal(1.0);
  ErrorCapture capture;
  EXPECT_FALSE(Variable_SetOnTarget(4, kSlot0, kArrayNoIndex, &v));
  // Take also empties the capture; otherwise the last check, which expects no text, would see the
  // earlier messages.
  EXPECT_NE(capture.Take().find("Unable to find any instance for object index '4'"), std::string::npos);
  EXPECT_FALSE(Variable_SetOnTarget(100099, kSlot0, kArrayNoIndex, &v));
  // The message speaks of an object index even when the target was an instance id.
  EXPECT_NE(capture.Take().find("Unable to find any instance for object index '100099'"), std::string::npos);

  // Writing to noone fails as well, but without a message.
  EXPECT_FALSE(Variable_SetOnTarget(kScopeNoone, kSlot0, kArrayNoIndex, &v));
  EXPECT_TRUE(capture.Take().empty());
}

TEST_F(VariablesTest, SlotAccessOnTargets) {
  AddObject(2, "two");
  CInstance* inst = AddInstance(100001, 2);
  RValue v = TestReal(3.0);
  // These calls take the bare slot number, here 1, and not an id counted from kVariableIdBase.
  EXPECT_TRUE(Variable_SetSlotOnTarget(100001, 1, kArrayNoIndex, &v));
  EXPECT_EQ(inst->slots[1].real, 3.0);
  RValue out = TestEmpty();
  EXPECT_TRUE(Variable_GetSlotOnTarget(2, 1, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 3.0);
  EXPECT_TRUE(Variable_GetSlotOnTarget(kScopeAll, 1, kArrayNoIndex, &out));

  // A missing instance: the write succeeds and changes nothing.
  EXPECT_TRUE(Variable_SetSlotOnTarget(100077, 1, kArrayNoIndex, &v));
  EXPECT_FALSE(Variable_GetSlotOnTarget(100077, 1, kArrayNoIndex, &out));
  EXPECT_FALSE(Variable_SetSlotOnTarget(kScopeNoone, 1, kArrayNoIndex, &v));
  // Slots outside the instance's array are refused.
  EXPECT_FALSE(Variable_GetSlotOnTarget(100001, 400, kArrayNoIndex, &out));
  // For a write by instance id the result does not tell whether anything was stored: it is true
  // for slot -1 as it was for the missing instance.
  EXPECT_TRUE(Variable_SetSlotOnTarget(100001, -1, kArrayNoIndex, &v));
}

TEST_F(VariablesTest, ObjectNamesOfTargets) {
  AddObject(3, "obj_named");
  AddInstance(100001, 3);
  EXPECT_STREQ(Variable_GetObjectName(kScopeAll), "obj_named");
  EXPECT_STREQ(Variable_GetObjectName(100001), "obj_named");
  EXPECT_STREQ(Variable_GetObjectName(3), "obj_named");
  EXPECT_STREQ(Variable_GetObjectName(100002), "<unknown_object>");
  EXPECT_STREQ(Variable_GetObjectName(kScopeNoone), "<unknown_object>");
  Instance_DeleteAll();
  // The lookups above may have set the flag, so it is cleared to make sure that the 1 comes from
  // the next call.
  InstanceNotFound = 0;
  EXPECT_STREQ(Variable_GetObjectName(kScopeAll), "<unknown_object>");
  EXPECT_EQ(InstanceNotFound, 1);
}

TEST_F(VariablesTest, GlobalsKeepSlotFlags) {
  Variable_SetSlotCounts(3, 0);
  RValue v = TestReal(2.0);
  EXPECT_TRUE(Variable_SetGlobal(kSlot0, kArrayNoIndex, &v));
  // The first write to an unset slot gives it the flags 7.
  EXPECT_EQ(g_globalObject->slots[0].flags, 7u);
  // A value other than 7 shows whether the second write keeps the flags it finds or sets them
  // afresh.
  g_globalObject->slots[0].flags = 3;
  EXPECT_TRUE(Variable_SetGlobal(kSlot0, kArrayNoIndex, &v));
  EXPECT_EQ(g_globalObject->slots[0].flags, 3u);
  RValue out = TestEmpty();
  EXPECT_TRUE(Variable_GetGlobal(kSlot0, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 2.0);
  Variable_FreeGlobalObject();
}

TEST_F(VariablesTest, UnsetGlobalNamedLikeABuiltinFunctionGivesAFunctionObject) {
  auto handler = [](RValue*, CInstance*, CInstance*, int, RValue*) {};
  Function_Add("vars_test_function", handler, 0);
  // Makes room for two global names, which have to be set before the global object is read through
  // them.
  CodeVariable_Init(2, 0);
  CodeVariable_SetName("vars_test_function", kScopeGlobal, 1);
  CodeVariable_SetName("vars_test_named", kScopeGlobal, 0);
  const int saved = g_gameData.bytecodeVersion;
  g_gameData.bytecodeVersion = 16;
  Variable_SetSlotCounts(2, 0);

  RValue out = TestEmpty();
  // Slot 1 was never written, so the read goes by its name, finds the function and answers with an
  // object that wraps the routine.
  EXPECT_TRUE(Variable_GetGlobal(kVariableIdBase + 1, kArrayNoIndex, &out));
  ASSERT_EQ(out.Kind(), VALUE_OBJECT);
  VariableNode* call = out.obj->properties->FindByName("[[Call_Cpp]]");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->value.Kind(), VALUE_PTR);
  // The lambda captures nothing and so converts to a plain function pointer, the same one that
  // Function_Add was given.
  EXPECT_EQ(call->value.ptr, reinterpret_cast<void*>(static_cast<TRoutine>(handler)));
  // The object was created by the read, and the test releases it.
  QZObjectBase::Free(out.obj);

  // An unset slot whose name is a named property of the global object reads it.
  g_globalObject->AddReal("vars_test_named", 4.0, 0);
  RValue named = TestEmpty();
  EXPECT_TRUE(Variable_GetGlobal(kVariableIdBase, kArrayNoIndex, &named));
  EXPECT_EQ(named.real, 4.0);

  Variable_FreeGlobalObject();
  // The version and the name tables are global, so both are put back for the tests that follow.
  g_gameData.bytecodeVersion = saved;
  CodeVariable_Init(0, 0);
}

TEST_F(VariablesTest, ScopeChainReadsWritesAndDeletes) {
  const int saved = g_gameData.bytecodeVersion;
  g_gameData.bytecodeVersion = 16;
  CodeVariable_Init(0, 2);
  CodeVariable_SetName("outer_only", kScopeSelf, 1);
  QZObjectBase* outer = QZObjectBase::Alloc(2, VALUE_UNSET);
  // The inner scope has no slots at all, so whatever it receives must go to its properties.
  QZObjectBase* inner = QZObjectBase::Alloc(0, VALUE_UNSET);
  inner->scopeLink = outer;
  // Lookups start at g_scopeHead and follow scopeLink outwards, here from inner to outer.
  g_scopeHead = inner;

  RValue v = TestReal(3.0);
  outer->slots[1] = v;
  RValue out = TestEmpty();
  EXPECT_TRUE(Variable_GetInScope(kVariableIdBase + 1, kArrayNoIndex, &out));
  EXPECT_EQ(out.real, 3.0);

  RValue w = TestReal(4.0);
  // The outer scope already holds this variable, so the write changes it there and makes no new
  // one in the inner scope.
  Variable_SetInScope(kVariableIdBase + 1, kArrayNoIndex, &w);
  EXPECT_EQ(outer->slots[1].real, 4.0);

  // Nowhere set: the innermost scope receives it.
  Variable_SetInScope(kVariableIdBase, kArrayNoIndex, &w);
  EXPECT_TRUE(inner->properties->HasId(kVariableIdBase));

  // Flag 2 is what permits deletion: with flags 0 the slot keeps its value, and with 2 it goes
  // back to unset.
  outer->slots[1].flags = 0;
  EXPECT_FALSE(Variable_DeleteInScope(kVariableIdBase + 1, kArrayNoIndex));
  outer->slots[1].flags = 2;
  EXPECT_TRUE(Variable_DeleteInScope(kVariableIdBase + 1, kArrayNoIndex));
  EXPECT_EQ(outer->slots[1].Kind(), VALUE_UNSET);

  // The head is cleared before the scopes are freed, so that it never points at a freed object.
  g_scopeHead = nullptr;
  QZObjectBase::Free(inner);
  QZObjectBase::Free(outer);
  CodeVariable_Init(0, 0);
  g_gameData.bytecodeVersion = saved;
}

TEST_F(VariablesTest, NamesAndIds) {
  // Names left by other tests would shift the ids and the count expected below.
  CodeVariable_Shutdown();
  // x is a built-in variable, so its index is returned and no game name is added.
  EXPECT_EQ(CodeVariable_GetId("x"), 0);
  EXPECT_EQ(CodeVariable_GameNameCount(), 0);
  EXPECT_EQ(CodeVariable_GetId("vector_x"), kVariableIdBase);
  EXPECT_EQ(CodeVariable_GetId("vector_y"), kVariableIdBase + 1);
  // Asking again gives the id handed out before, while CodeVariable_Find below only looks and
  // never adds.
  EXPECT_EQ(CodeVariable_GetId("vector_x"), kVariableIdBase);
  EXPECT_EQ(CodeVariable_Find("vector_y"), kVariableIdBase + 1);
  EXPECT_EQ(CodeVariable_Find("missing"), -1);

  const int saved = g_gameData.bytecodeVersion;
  g_gameData.bytecodeVersion = 14;
  EXPECT_STREQ(Variable_GetNameById(nullptr, kScopeSelf, kVariableIdBase + 1), "vector_y");
  EXPECT_STREQ(Variable_GetNameById(nullptr, kScopeSelf, 1), "y");
  EXPECT_STREQ(Variable_GetNameById(nullptr, kScopeSelf, 9000), "<unknown built-in variable>");
  EXPECT_STREQ(Variable_GetNameById(nullptr, kScopeSelf, kVariableIdBase + 50), "<unknown variable>");

  g_gameData.bytecodeVersion = 15;
  // From here there are separate tables, two names for globals and three for instances, so a name
  // found in one is missing from the other.
  CodeVariable_Init(2, 3);
  EXPECT_EQ(CodeVariable_SetName("g_name", kScopeGlobal, 1), kVariableIdBase + 1);
  EXPECT_EQ(CodeVariable_SetName("i_name", kScopeSelf, 2), kVariableIdBase + 2);
  EXPECT_EQ(CodeVariable_SetName("local", kScopeLocal, 0), kVariableIdBase);
  // For a built-in the index passed in is ignored: the answer is the variable's own place in the
  // registry, 9.
  EXPECT_EQ(CodeVariable_SetName("speed", kScopeBuiltin, 0), 9);
  // Slot 9 lies past the two global names, yet the id is still worked out from it.
  EXPECT_EQ(CodeVariable_SetName("beyond", kScopeGlobal, 9), kVariableIdBase + 9);
  // The Find calls for one table give the bare slot number, 1, and not the id.
  EXPECT_EQ(CodeVariable_FindGlobal("g_name"), 1);
  EXPECT_EQ(CodeVariable_FindInstance("i_name"), 2);
  EXPECT_EQ(CodeVariable_FindInstance("g_name"), -1);
  EXPECT_STREQ(CodeVariable_GetName(nullptr, kScopeGlobal, kVariableIdBase + 1), "g_name");
  EXPECT_STREQ(CodeVariable_GetName(nullptr, kScopeSelf, kVariableIdBase + 2), "i_name");
  EXPECT_STREQ(CodeVariable_GetName(nullptr, kScopeSelf, kVariableIdBase), "<unknown variable>");
  // SetName gave the local an id but stored no name for it; the names of locals come from the
  // table that CodeVariable_LoadLocals reads.
  EXPECT_STREQ(CodeVariable_GetName(nullptr, kScopeLocal, kVariableIdBase), "<unknown variable>");
  g_gameData.bytecodeVersion = saved;
  CodeVariable_Shutdown();
}

TEST_F(VariablesTest, LocalsTableIsReadWithinTheContainer) {
  // Container: names at offsets 40 ("scr_a"), 46 ("i"), 48 ("j").
  uint8_t base[64] = {};
  std::memcpy(base + 40, "scr_a", 6);
  std::memcpy(base + 46, "i", 2);
  std::memcpy(base + 48, "j", 2);
  // One code entry with two locals, its name at offset 40, then an index and a name offset for
  // each local: 0 at 46 and 1 at 48.
  const uint32_t words[] = {1, 2, 40, 0, 46, 1, 48};
  uint8_t chunk[sizeof words];
  std::memcpy(chunk, words, sizeof words);
  ASSERT_TRUE(CodeVariable_LoadLocals(chunk, sizeof chunk, base, sizeof base));
  const int saved = g_gameData.bytecodeVersion;
  g_gameData.bytecodeVersion = 16;
  EXPECT_STREQ(CodeVariable_GetName("scr_a", kScopeLocal, kVariableIdBase + 1), "j");
  EXPECT_STREQ(CodeVariable_GetName("scr_a", kScopeLocalChain, kVariableIdBase), "i");
  EXPECT_STREQ(CodeVariable_GetName("scr_b", kScopeLocal, kVariableIdBase), "<unknown variable>");

  // A local count past the chunk, or a name outside the container, is refused
  // and the table already read stays.
  const uint32_t tooMany[] = {1, 1000, 40};
  std::memcpy(chunk, tooMany, sizeof tooMany);
  // The length given is that of the new words, because the chunk still holds the tail of the first
  // table behind them.
  EXPECT_FALSE(CodeVariable_LoadLocals(chunk, sizeof tooMany, base, sizeof base));
  // The offset 4000 lies outside the 64 bytes of the container.
  const uint32_t badName[] = {1, 1, 40, 0, 4000};
  std::memcpy(chunk, badName, sizeof badName);
  EXPECT_FALSE(CodeVariable_LoadLocals(chunk, sizeof badName, base, sizeof base));
  EXPECT_STREQ(CodeVariable_GetName("scr_a", kScopeLocal, kVariableIdBase + 1), "j");
  g_gameData.bytecodeVersion = saved;
  CodeVariable_Shutdown();
}

TEST_F(VariablesTest, GlobalFlags) {
  Variable_InitFlags();
  EXPECT_EQ(g_globalVariableFlagsCount, 10000);
  // All clear, with no block for them until a saved game sets some.
  EXPECT_EQ(g_globalVariableFlags, nullptr);
  // The count is 10000 while the block is null, so reading a flag has to check the block and not
  // only the range.
  EXPECT_EQ(Variable_GetFlag(kVariableIdBase + 5), 0);
  g_globalVariableFlags = static_cast<uint8_t*>(QZ_ALLOC_ZERO(g_globalVariableFlagsCount));
  // Flags are indexed by the id less kVariableIdBase, so index 5 belongs to the id read next.
  g_globalVariableFlags[5] = 1;
  EXPECT_EQ(Variable_GetFlag(kVariableIdBase + 5), 1);
  // The first id past the end and an id below the base both read as clear instead of reaching
  // outside the block.
  EXPECT_EQ(Variable_GetFlag(kVariableIdBase + 10000), 0);
  EXPECT_EQ(Variable_GetFlag(5), 0);
  // Starting again drops the block made above, so the flag set in it is gone.
  Variable_InitFlags();
  EXPECT_EQ(Variable_GetFlag(kVariableIdBase + 5), 0);
  // Freeing the registry also drops the flags: their count falls to 0 and every read gives 0.
  BuiltinVariable_FreeAll();
  EXPECT_EQ(g_globalVariableFlagsCount, 0);
  EXPECT_EQ(Variable_GetFlag(kVariableIdBase + 5), 0);
}

// The catalogue's names are kept, not copied: starting the registry again and
// freeing it leave them whole, while a name added from a passing text is the
// registry's own copy.
TEST(BuiltinRegistry, CatalogueNamesOutliveRestartsAndAddedNamesAreCopied) {
  auto getter = [](CInstance*, int32_t, RValue*) { return true; };
  // The second round starts the registry again without freeing it, the third after FreeAll, so
  // both ways into Init are covered.
  for (int round = 0; round < 3; ++round) {
    BuiltinVariable_Init();
    const int catalogue = g_builtinVariableCount;
    ASSERT_GT(catalogue, 0);
    const int x = BuiltinVariable_Find("x");
    ASSERT_GE(x, 0) << round;
    EXPECT_STREQ(BuiltinVariable_GetName(x), "x");
    std::string passing = "added_variable";
    BuiltinVariable_Add(passing.c_str(), getter, nullptr);
    // Overwrites the text at the same length, so a registry that had kept the pointer would now
    // hold a name made of z's.
    passing.assign(passing.size(), 'z');
    // The index equals the catalogue's size, so the added variable comes last and the one from the
    // round before is gone.
    EXPECT_EQ(BuiltinVariable_Find("added_variable"), catalogue) << round;
    EXPECT_EQ(BuiltinVariable_Find(passing.c_str()), -1) << round;
    if (round == 1) BuiltinVariable_FreeAll();
  }
  BuiltinVariable_FreeAll();
  EXPECT_EQ(g_builtinVariableCount, 0);
  EXPECT_EQ(BuiltinVariable_Find("x"), -1);
}

TEST(BuiltinRegistry, The501stVariableIsRefused) {
  BuiltinVariable_FreeAll();
  auto getter = [](CInstance*, int32_t, RValue*) { return true; };
  for (int i = 0; i < kBuiltinVariableMax; ++i) {
    // The text is a temporary that ends with this statement, so finding "v499" later relies on the
    // registry's own copy.
    BuiltinVariable_Add(("v" + std::to_string(i)).c_str(), getter, nullptr);
  }
  EXPECT_EQ(g_builtinVariableCount, 500);
  testing::internal::CaptureStderr();
  BuiltinVariable_Add("one_too_many", getter, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("INTERNAL ERROR: Adding too many variables"), std::string::npos);
  EXPECT_EQ(g_builtinVariableCount, 500);
  EXPECT_EQ(BuiltinVariable_Find("one_too_many"), -1);
  EXPECT_EQ(BuiltinVariable_Find("v499"), 499);
  // A variable added without a setter is marked as not writable.
  EXPECT_EQ(g_builtinVariables[3].writable, 0);
  BuiltinVariable_FreeAll();
  EXPECT_EQ(g_builtinVariableCount, 0);
  // FreeAll clears the entries themselves and not just the count, so no pointer to a freed name
  // remains.
  EXPECT_EQ(g_builtinVariables[3].name, nullptr);
}

}  // namespace
