// The data structures as a bytecode game sees them: a room's creation code
// prints text forms, ids and answers with show_debug_message, and the real
// runner plays the game until a fatal grid resize stops it at the end of the
// frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kRunner = QZ_RUNNER_PATH;

using namespace asmtext;

std::string Get(const std::string& v) { return ReadGlobal(v); }
std::string Set(const std::string& v, const std::string& value) { return WriteGlobal(v, value); }
std::string Drop() { return "popz.v\n"; }
std::string Show(const std::string& value) { return asmtext::Show("= ", value); }

std::vector<std::string> PrintedValues(const std::string& out) {
  std::vector<std::string> values;
  for (size_t at = 0; (at = out.find("\n= ", at)) != std::string::npos;) {
    at += 3;
    values.push_back(out.substr(at, out.find('\n', at) - at));
  }
  return values;
}

std::string Program() {
  std::string code;
  // Text forms: an empty list, [1], a stack of "hi" (which a list will not
  // take), a map of {"a": 1} and a map text read back.
  code += Set("l", Call("ds_list_create", 0));
  code += Show(Get("l") + Call("ds_list_write", 1));
  code += Real("1") + Get("l") + Call("ds_list_add", 2) + Drop();
  code += Show(Get("l") + Call("ds_list_write", 1));
  code += Set("s", Call("ds_stack_create", 0));
  code += Text("hi") + Get("s") + Call("ds_stack_push", 2) + Drop();
  code += Set("t", Get("s") + Call("ds_stack_write", 1));
  code += Show(Get("t"));
  code += Get("t") + Get("l") + Call("ds_list_read", 2) + Drop();
  code += Show(Get("l") + Call("ds_list_write", 1));
  code += Set("m", Call("ds_map_create", 0));
  code += Real("1") + Text("a") + Get("m") + Call("ds_map_add", 3) + Drop();
  code += Show(Get("m") + Call("ds_map_write", 1));
  code += Text("1:61:3FF0,1:61:40") + Get("m") + Call("ds_map_read", 2) + Drop();
  code += Show(Get("m") + Call("ds_map_size", 1));
  // A missing structure and a grid read out of bounds are reported; the game goes on.
  code += Real("-1") + Call("ds_map_destroy", 1) + Drop();
  code += Set("g", Real("3") + Real("4") + Call("ds_grid_create", 2));
  code += Real("0") + Real("-1") + Get("g") + Call("ds_grid_get", 3) + Drop();
  code += Show(Text("after bounds"));
  // Ids: lists 1 and 2 follow 0; once 1 is destroyed it is handed out again.
  code += Show(Call("ds_list_create", 0));
  code += Show(Call("ds_list_create", 0));
  code += Real("1") + Call("ds_list_destroy", 1) + Drop();
  code += Show(Call("ds_list_create", 0));
  code += Show(Call("ds_list_create", 0));
  // In [1, 0.3], 0.1 + 0.2 is found as 0.3 within the precision; a wider
  // precision takes 1.005 for 1.
  code += Set("f", Call("ds_list_create", 0));
  code += Real("0.3") + Real("1") + Get("f") + Call("ds_list_add", 3) + Drop();
  code += Show(Real("0.2") + Real("0.1") + "add.v.v\n" + Get("f") + Call("ds_list_find_index", 2));
  code += Show(Real("1.005") + Get("f") + Call("ds_list_find_index", 2));
  code += Real("0.01") + Call("ds_set_precision", 1) + Drop();
  code += Show(Real("1.005") + Get("f") + Call("ds_list_find_index", 2));
  // Sorting mixes: reals before strings.
  code += Set("o", Call("ds_list_create", 0));
  code += Text("a") + Real("1") + Text("b") + Real("3") + Get("o") + Call("ds_list_add", 5) + Drop();
  code += Real("1") + Get("o") + Call("ds_list_sort", 2) + Drop();
  for (int i = 0; i < 4; ++i) code += Show(Real(std::to_string(i)) + Get("o") + Call("ds_list_find_value", 2));
  // Priorities: the smallest and largest, equal ones in the queue's order.
  code += Set("p", Call("ds_priority_create", 0));
  code += Real("2") + Text("two") + Get("p") + Call("ds_priority_add", 3) + Drop();
  code += Real("1") + Text("one") + Get("p") + Call("ds_priority_add", 3) + Drop();
  code += Real("3") + Text("three") + Get("p") + Call("ds_priority_add", 3) + Drop();
  code += Show(Get("p") + Call("ds_priority_find_min", 1));
  code += Show(Get("p") + Call("ds_priority_find_max", 1));
  code += Show(Text("done"));
  // The last word: a grid cannot shrink to nothing.
  code += Real("5") + Real("0") + Get("g") + Call("ds_grid_resize", 3) + Drop();
  return code;
}

TEST(DsGame, DataStructuresThroughTheRunner) {
  RunFolder run;
  OneRoomGame game;
  game.code = {{"gml_RoomCC_rm_main_Create", Program()}};
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));

  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};  // no error dialog to wait on
  const RunResult r = run.Run(kRunner, options);
  ASSERT_FALSE(r.timedOut) << r.out;

  const std::vector<std::string> values = PrintedValues(r.out);
  EXPECT_EQ(values, (std::vector<std::string>{"2D01000000000000", "2D0100000100000000000000000000000000F03F",
                                              "650000000100000001000000020000006869",
                                              "2D0100000100000000000000000000000000F03F", "1:61:3FF0", "2",
                                              "after bounds", "1", "2", "1", "3", "1", "-1", "0", "1", "3", "a",
                                              "b", "one", "three", "done"}))
      << r.out;
  EXPECT_TRUE(InOrder(r.out, {"Data structure with index does not exist.",
                              "Grid 0, index out of bounds writing [-1,0] - size is [4,3]", "= after bounds\n",
                              "= done\n", "Error: Can not resize a grid with a dimension of <=0"}))
      << r.out;
  EXPECT_NE(r.out.find("FATAL ERROR"), std::string::npos) << r.out;
}

}  // namespace

}  // namespace QZ_UNITY_ID
