#include "core/function_table.h"
#include "vm/function_lookup.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "vm/code.h"

namespace {

void HandlerA(RValue*, CInstance*, CInstance*, int, RValue*) {}
void HandlerB(RValue*, CInstance*, CInstance*, int, RValue*) {}
void HandlerC(RValue*, CInstance*, CInstance*, int, RValue*) {}

constexpr FunctionRegistration kGroup[] = {
    {"group_first", HandlerA, 1}, {"group_second", HandlerB, -1}, {"abs", HandlerC, 2}, {"group_last", HandlerA, 0}};

class FunctionTable : public ::testing::Test {
 protected:
  // A made-up name that lives as long as the test (the table holds names,
  // not copies of them).
  const char* Name(const char* prefix, int i) {
    names_.push_back(prefix + std::to_string(i));
    return names_.back().c_str();
  }
  std::deque<std::string> names_;
  void SetUp() override { Function_FreeTable(); }
  void TearDown() override {
    Function_FreeTable();
    g_nativeCodeMode = false;
  }
};

TEST_F(FunctionTable, EmptyOrNullNamesAreNotFound) {
  Function_Add("abs", HandlerA, 1);
  int id = 123;
  EXPECT_FALSE(Function_Find(nullptr, &id));
  EXPECT_EQ(id, -1);
  id = 123;
  EXPECT_FALSE(Function_Find("", &id));
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(Function_Find("ABS", &id));  // names compare case-sensitively
}

TEST_F(FunctionTable, NameRegisteredTwiceResolvesToItsFirstEntry) {
  Function_Add("sprite_add", HandlerA, 2);
  Function_Add("sprite_add", HandlerB, 3);
  EXPECT_EQ(Function_Count(), 2);
  int id = -1;
  ASSERT_TRUE(Function_Find("sprite_add", &id));
  EXPECT_EQ(id, 0);
  int argc = 0;
  TRoutine handler = nullptr;
  Function_GetEntry(id, nullptr, &handler, &argc);
  EXPECT_EQ(argc, 2);
  EXPECT_EQ(handler, &HandlerA);
}

TEST_F(FunctionTable, ReplaceChangesTheFirstMatchOnly) {
  Function_Add("ds_grid_get", HandlerA, 3);
  Function_Add("ds_grid_get", HandlerA, 3);
  Function_Replace("ds_grid_get", HandlerB);
  Function_Replace("missing", HandlerB);
  EXPECT_EQ(Function_Table()[0].handler, &HandlerB);
  EXPECT_EQ(Function_Table()[1].handler, &HandlerA);
}

TEST_F(FunctionTable, GetEntryOutsideTheTableLeavesOutputs) {
  Function_Add("abs", HandlerA, 1);
  int argc = 99;
  TRoutine handler = &HandlerB;
  FunctionEntry* entry = nullptr;
  Function_GetEntry(Function_Count(), &entry, &handler, &argc);
  Function_GetEntry(-1, &entry, &handler, &argc);
  EXPECT_EQ(argc, 99);
  EXPECT_EQ(handler, &HandlerB);
  EXPECT_EQ(entry, nullptr);
}

TEST_F(FunctionTable, ScriptExecuteIsSpecialOnlyForBytecode) {
  Function_Add("script_execute", HandlerA, -1);
  int id = -1;
  g_nativeCodeMode = false;
  ASSERT_TRUE(Function_Find("script_execute", &id));
  EXPECT_EQ(id, kScriptExecuteFunctionId);
  g_nativeCodeMode = true;
  ASSERT_TRUE(Function_Find("script_execute", &id));
  EXPECT_EQ(id, 0);
}

TEST_F(FunctionTable, GrowsBy500KeepingEntries) {
  for (int i = 0; i < 501; ++i) Function_Add(Name("f", i), HandlerA, i);
  EXPECT_EQ(Function_Capacity(), 1000);
  int id = -1;
  ASSERT_TRUE(Function_Find("f0", &id));
  EXPECT_EQ(id, 0);
  ASSERT_TRUE(Function_Find("f500", &id));
  EXPECT_EQ(id, 500);
  EXPECT_EQ(Function_Table()[500].argumentCount, 500);
  EXPECT_EQ(Function_Table()[500].id, -1);
}

// Past the first block (room for thousands of entries at once) the table
// keeps growing by steps of 500 with every entry in place.
TEST_F(FunctionTable, GrowsPastItsFirstBlockKeepingEntries) {
  char name[32];
  const struct {
    int added;
    int capacity;
  } steps[] = {{1, 500},       {4096, 4500},   {4501, 5000},   {9000, 9000},
               {9001, 9500},   {16384, 16500}, {16385, 16500}, {40001, 40500}};
  int added = 0;
  for (const auto& step : steps) {
    for (; added < step.added; ++added) {
      Function_Add(Name("g", added), added % 2 ? HandlerA : HandlerB, added);
    }
    EXPECT_EQ(Function_Count(), step.added);
    EXPECT_EQ(Function_Capacity(), step.capacity) << step.added;
    for (int i : {0, step.added / 2, step.added - 1}) {
      std::snprintf(name, sizeof name, "g%d", i);
      int index = -1;
      ASSERT_TRUE(Function_FindBuiltin(name, &index)) << name;
      EXPECT_EQ(index, i);
      EXPECT_STREQ(Function_Table()[i].name, name);
      EXPECT_EQ(Function_Table()[i].argumentCount, i);
      EXPECT_EQ(Function_Table()[i].handler, i % 2 ? &HandlerA : &HandlerB);
      EXPECT_EQ(Function_Table()[i].id, -1);
    }
  }
  // A group added to the moved table reads as unwritten until it is found.
  Function_AddAll<kGroup>();
  EXPECT_EQ(g_functions[added + 3].name, nullptr);
  int found = -1;
  ASSERT_TRUE(Function_FindBuiltin("group_last", &found));
  EXPECT_EQ(found, added + 3);
  EXPECT_EQ(g_functions[added + 3].handler, &HandlerA);
  Function_FreeTable();
  EXPECT_EQ(Function_Count(), 0);
  EXPECT_EQ(Function_Capacity(), 0);
  Function_Add("abs", HandlerA, 1);
  EXPECT_EQ(Function_Capacity(), 500);
  int index = -1;
  EXPECT_FALSE(Function_FindBuiltin("g0", &index));
}

// Once a game looks up more than a few names, lookups go through an index of
// the names: every look must find what a walk of the table finds (the first
// entry of a name, nothing for a name no entry has), also for entries added
// after the index was made, past the size it was made for, and after the
// table was emptied and filled again.
TEST_F(FunctionTable, EveryLookFindsWhatAWalkOfTheTableFinds) {
  const auto walk = [](const std::string& name) {
    for (int i = 0; i < Function_Count(); ++i) {
      if (name == Function_Table()[i].name) return i;
    }
    return -1;
  };
  const auto check = [&](const std::string& name) {
    int index = -2;
    EXPECT_EQ(Function_FindBuiltin(name.c_str(), &index), walk(name) >= 0) << name;
    EXPECT_EQ(index, walk(name)) << name;
  };
  const auto looks = [&] {
    for (int i = 0; i < 40; ++i) {
      check("f" + std::to_string(i * 97));
      check("dup" + std::to_string(i % 7));
    }
    for (const char* name : {"f", "f1x", "F1", "dup", "nope", "f99999"}) check(name);
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 2500; ++i) {
      Function_Add(Name("f", i), HandlerA, 0);
      if (i % 100 == 0) Function_Add(Name("dup", i / 100 % 7), HandlerB, 1);
    }
    looks();
    // Added after the index was made, and on past twice its size.
    for (int i = 2500; i < 7000; ++i) {
      Function_Add(Name("f", i), HandlerA, 0);
      if (i % 1000 == 0) check("f" + std::to_string(i));
    }
    Function_Add(Name("dup", 3), HandlerB, 2);
    looks();
    check("f6999");
    Function_FreeTable();
    check("f1");
    Function_Add(Name("g", 1), HandlerA, 0);
  }
}

// A group added whole takes its ids at once and writes each entry when it is
// first needed; every way in sees the same table as entries added one by one
// would make, in the same order.
TEST_F(FunctionTable, GroupEntriesAreWrittenWhenFirstNeeded) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Function_Add("abs", HandlerA, 1);
    Function_AddAll<kGroup>();
    Function_Add("after", HandlerB, 3);
    ASSERT_EQ(Function_Count(), 6);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(g_functions[i].name, nullptr) << i;

    int index = -1;
    ASSERT_TRUE(Function_FindBuiltin("group_second", &index));
    EXPECT_EQ(index, 2);
    EXPECT_STREQ(g_functions[2].name, "group_second");
    EXPECT_EQ(g_functions[2].handler, &HandlerB);
    EXPECT_EQ(g_functions[2].argumentCount, -1);
    EXPECT_EQ(g_functions[3].name, nullptr);
    // A name entered before the group is found first; names after it too.
    ASSERT_TRUE(Function_FindBuiltin("abs", &index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(Function_FindBuiltin("after", &index));
    EXPECT_EQ(index, 5);
    EXPECT_FALSE(Function_FindBuiltin("group", &index));

    FunctionEntry* entry = nullptr;
    TRoutine handler = nullptr;
    int argc = 0;
    Function_GetEntry(4, &entry, &handler, &argc);
    EXPECT_STREQ(entry->name, "group_last");
    EXPECT_EQ(handler, &HandlerA);
    EXPECT_EQ(argc, 0);
    EXPECT_STREQ(Function_Entry(1)->name, "group_first");

    // A handler replaced before its entry was written stays when the whole
    // table is written.
    Function_Add("abs", HandlerB, 5);
    Function_Replace("group_last", HandlerC);
    const FunctionEntry* table = Function_Table();
    const struct {
      const char* name;
      TRoutine handler;
      int argc;
    } expected[] = {{"abs", HandlerA, 1},   {"group_first", HandlerA, 1}, {"group_second", HandlerB, -1},
                    {"abs", HandlerC, 2},   {"group_last", HandlerC, 0},  {"after", HandlerB, 3},
                    {"abs", HandlerB, 5}};
    ASSERT_EQ(Function_Count(), 7);
    for (int i = 0; i < 7; ++i) {
      EXPECT_STREQ(table[i].name, expected[i].name) << i;
      EXPECT_EQ(table[i].handler, expected[i].handler) << i;
      EXPECT_EQ(table[i].argumentCount, expected[i].argc) << i;
      EXPECT_EQ(table[i].id, -1) << i;
    }
    // Emptied and filled again, the group's entries read as unwritten.
    Function_FreeTable();
  }
}

// Once looks go through the index, it holds the names of entries not yet
// written as well.
TEST_F(FunctionTable, TheIndexHoldsGroupNames) {
  for (int i = 0; i < 300; ++i) Function_Add(Name("f", i), HandlerA, 0);
  Function_AddAll<kGroup>();
  Function_AddAll<kGroup>();
  int index = -1;
  for (int look = 0; look < 20; ++look) {
    ASSERT_TRUE(Function_FindBuiltin("group_last", &index));
    EXPECT_EQ(index, 303);
    ASSERT_TRUE(Function_FindBuiltin(("f" + std::to_string(look * 7)).c_str(), &index));
    EXPECT_EQ(index, look * 7);
  }
  ASSERT_TRUE(Function_FindBuiltin("abs", &index));
  EXPECT_EQ(index, 302);
  EXPECT_EQ(g_functions[306].name, nullptr);
  EXPECT_FALSE(Function_FindBuiltin("group_lasts", &index));
}

// Names are held as given, whatever their length; a null name is the empty
// one, which no lookup finds.
TEST_F(FunctionTable, NamesAreHeldWhole) {
  const std::string longName(80, 'x');
  Function_Add(longName.c_str(), HandlerA, 0);
  Function_Add(nullptr, HandlerB, 0);
  EXPECT_EQ(Function_Table()[0].name, longName.c_str());
  EXPECT_STREQ(Function_Table()[1].name, "");
  int index = -1;
  ASSERT_TRUE(Function_FindBuiltin(longName.c_str(), &index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(Function_FindBuiltin(std::string(79, 'x').c_str(), &index));
  EXPECT_FALSE(Function_FindBuiltin("", &index));
}

}  // namespace
