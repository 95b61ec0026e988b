// The ds_* script functions called from bytecode through the function table:
// arguments as the virtual machine lays them out, results as it takes them.
#include <gmock/gmock.h>

#include "ds/ds_startup.h"
#include "ds/ds_tables.h"
#include "ds/ds_value.h"
#include "support/vm_fixture.h"

namespace {

using ::testing::HasSubstr;

#define NUM(x) "push.d " #x "\nconv.d.v\n"
#define STR(x) "push.s \"" x "\"\nconv.s.v\n"
#define GET(name) "push.v $" name "$ scope=global\n"
#define SET(name) "pop.v.v $" name "$ scope=global\n"
#define CALL(name, argc) "call.i " name " argc=" #argc "\n"
// Hands the value on top of the stack to test_record and drops the result.
#define RECORD "call.i test_record argc=1\npopz.v\n"
#define DROP "popz.v\n"

class DsBytecodeTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    DsTables_FreeAll();
    DsPrecision_Set(1e-08);
    InitDSFunctions();
  }
  void TearDown() override {
    DsTables_FreeAll();
    DsPrecision_Set(1e-08);
    VMTest::TearDown();
  }
  std::string Recorded(size_t i) const { return TextOf(g_recorded.args.at(i)); }
  double RecordedReal(size_t i) const { return RealOf(g_recorded.args.at(i)); }
};

TEST_F(DsBytecodeTest, TextFormsOfListsStacksAndMaps) {
  RunAsm(CALL("ds_list_create", 0) SET("l")
         GET("l") CALL("ds_list_write", 1) RECORD
         NUM(1) GET("l") CALL("ds_list_add", 2) DROP
         GET("l") CALL("ds_list_write", 1) RECORD
         CALL("ds_stack_create", 0) SET("s")
         STR("hi") GET("s") CALL("ds_stack_push", 2) DROP
         GET("s") CALL("ds_stack_write", 1) SET("text")
         GET("text") RECORD
         // A stack's text read into a list leaves the list as it was.
         GET("text") GET("l") CALL("ds_list_read", 2) DROP
         GET("l") CALL("ds_list_write", 1) RECORD
         CALL("ds_map_create", 0) SET("m")
         NUM(1) STR("a") GET("m") CALL("ds_map_add", 3) DROP
         GET("m") CALL("ds_map_write", 1) RECORD
         STR("1:61:3FF0,1:61:40") GET("m") CALL("ds_map_read", 2) DROP
         GET("m") CALL("ds_map_size", 1) RECORD
         STR("a") GET("m") CALL("ds_map_find_value", 2) RECORD);
  ExpectNoErrors();
  ASSERT_EQ(g_recorded.args.size(), 7u);
  EXPECT_EQ(Recorded(0), "2D01000000000000");
  EXPECT_EQ(Recorded(1), "2D0100000100000000000000000000000000F03F");
  EXPECT_EQ(Recorded(2), "650000000100000001000000020000006869");
  EXPECT_EQ(Recorded(3), "2D0100000100000000000000000000000000F03F");
  EXPECT_EQ(Recorded(4), "1:61:3FF0");
  EXPECT_EQ(RecordedReal(5), 2);
  EXPECT_EQ(RecordedReal(6), 1);
}

TEST_F(DsBytecodeTest, MissingStructuresBoundsAndResize) {
  RunAsm(NUM(-1) CALL("ds_map_destroy", 1) DROP
         NUM(3) NUM(4) CALL("ds_grid_create", 2) SET("g")
         NUM(0) NUM(-1) GET("g") CALL("ds_grid_get", 3) RECORD);
  std::string errors = Errors();
  EXPECT_THAT(errors, HasSubstr("Data structure with index does not exist."));
  EXPECT_THAT(errors, HasSubstr("Grid 0, index out of bounds writing [-1,0] - size is [4,3]"));
  ASSERT_EQ(g_recorded.args.size(), 1u);
  EXPECT_EQ(g_recorded.args[0].Kind(), VALUE_UNDEFINED);

  RunAsm(NUM(5) NUM(0) NUM(0) CALL("ds_grid_resize", 3) DROP);
  errors = Errors();
  EXPECT_THAT(errors, HasSubstr("Error: Can not resize a grid with a dimension of <=0"));
  EXPECT_THAT(errors, HasSubstr("FATAL"));
}

TEST_F(DsBytecodeTest, IdsAreReused) {
  RunAsm(CALL("ds_list_create", 0) RECORD
         CALL("ds_list_create", 0) RECORD
         CALL("ds_list_create", 0) RECORD
         NUM(1) CALL("ds_list_destroy", 1) DROP
         CALL("ds_list_create", 0) RECORD
         CALL("ds_list_create", 0) RECORD);
  ExpectNoErrors();
  ASSERT_EQ(g_recorded.args.size(), 5u);
  const double expected[] = {0, 1, 2, 1, 3};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(RecordedReal(i), expected[i]) << i;
}

TEST_F(DsBytecodeTest, FindSortAndPriorityOrder) {
  RunAsm(CALL("ds_list_create", 0) SET("l")
         NUM(0.3) NUM(1) GET("l") CALL("ds_list_add", 3) DROP
         // 0.1 + 0.2 computed by the machine, not folded by the test.
         NUM(0.2) NUM(0.1) "add.v.v\n" GET("l") CALL("ds_list_find_index", 2) RECORD
         NUM(1.005) GET("l") CALL("ds_list_find_index", 2) RECORD
         NUM(0.01) CALL("ds_set_precision", 1) DROP
         NUM(1.005) GET("l") CALL("ds_list_find_index", 2) RECORD
         CALL("ds_list_create", 0) SET("m")
         STR("a") NUM(1) STR("b") NUM(3) GET("m") CALL("ds_list_add", 5) DROP
         NUM(1) GET("m") CALL("ds_list_sort", 2) DROP
         GET("m") CALL("ds_list_write", 1) SET("sorted")
         NUM(0) GET("m") CALL("ds_list_find_value", 2) RECORD
         NUM(1) GET("m") CALL("ds_list_find_value", 2) RECORD
         NUM(2) GET("m") CALL("ds_list_find_value", 2) RECORD
         NUM(3) GET("m") CALL("ds_list_find_value", 2) RECORD
         CALL("ds_priority_create", 0) SET("p")
         NUM(1) STR("A") GET("p") CALL("ds_priority_add", 3) DROP
         NUM(1) STR("B") GET("p") CALL("ds_priority_add", 3) DROP
         NUM(1) STR("C") GET("p") CALL("ds_priority_add", 3) DROP
         GET("p") CALL("ds_priority_find_min", 1) RECORD
         GET("p") CALL("ds_priority_delete_min", 1) RECORD
         GET("p") CALL("ds_priority_find_min", 1) RECORD
         GET("p") CALL("ds_priority_find_max", 1) RECORD);
  ExpectNoErrors();
  ASSERT_EQ(g_recorded.args.size(), 11u);
  EXPECT_EQ(RecordedReal(0), 1);
  EXPECT_EQ(RecordedReal(1), -1);
  EXPECT_EQ(RecordedReal(2), 0);
  EXPECT_EQ(RecordedReal(3), 1);
  EXPECT_EQ(RecordedReal(4), 3);
  EXPECT_EQ(Recorded(5), "a");
  EXPECT_EQ(Recorded(6), "b");
  // Equal priorities: the first wins; the last entry fills the gap of the one
  // taken, so C comes before B afterwards.
  EXPECT_EQ(Recorded(7), "A");
  EXPECT_EQ(Recorded(8), "A");
  EXPECT_EQ(Recorded(9), "C");
  EXPECT_EQ(Recorded(10), "C");
}

// A call with fewer arguments than the function reads: the missing ones read
// as undefined (the readers report them), never as whatever lies beyond the
// arguments on the machine's stack.
TEST_F(DsBytecodeTest, CallsWithTooFewArgumentsReadNothingBeyondThem) {
  RunAsm(NUM(2) NUM(2) CALL("ds_grid_create", 2) SET("g")
         CALL("ds_map_create", 0) SET("m")
         GET("g") CALL("ds_grid_get", 1) RECORD
         CALL("ds_grid_set", 0) DROP
         STR("k") GET("m") CALL("ds_map_add", 2) RECORD
         GET("m") CALL("ds_map_size", 1) RECORD
         GET("g") CALL("ds_grid_set_grid_region", 1) DROP
         CALL("ds_list_add", 0) DROP
         CALL("ds_priority_add", 0) DROP);
  EXPECT_NE(Errors(), "");
  ASSERT_EQ(g_recorded.args.size(), 3u);
  EXPECT_EQ(RecordedReal(1), 1);  // the key went in, with an undefined value
  EXPECT_EQ(RecordedReal(2), 1);
}

}  // namespace
