// Dates, motion-planning grids and time lines as a bytecode game sees them:
// the game's code prints its answers with show_debug_message, and the real
// runner plays it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mkgame/object_writer.h"
#include "mkgame/timeline_writer.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;  // NOLINT: the snippets read as a little language

// Builds small games out of bytecode text, plays them with the runner and compares what they print
// with fixed answers. The date and grid tests hand a program to PlayCreationCode and pick the
// numbered answers out of the result with PrintedCases. The time line test assembles its own game
// instead, since it needs an object with events and a time line with a moment, and compares the
// output file line by line. The snippet helpers only return program text; nothing is worked out
// until the runner plays it.
const std::string kRunner = QZ_RUNNER_PATH;

std::string N(int v) { return Real(std::to_string(v)); }

// getline drops the newline, so "a\nb\n" gives two lines with no empty one at the end, and an
// empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Plays a one-room game whose creation code is the program and which ends
// after it; the run's result, its out holding the console and the game's
// output file.
RunResult PlayCreationCode(const std::string& program, const std::vector<std::string>& env) {
  RunFolder run;
  OneRoomGame game;
  game.code = {{"gml_RoomCC_rm_main_Create", program}};
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win", "-headless", "-noaudio", "-output", "out.txt"};
  options.env = env;
  // Set to empty after the caller's variables, so that a test passes just what matters to it, such
  // as TZ.
  options.env.push_back("DISPLAY=");
  options.env.push_back("WAYLAND_DISPLAY=");
  RunResult r = run.Run(kRunner, options);
  r.out += ReadFileText(run / "out.txt");
  return r;
}

std::string CreateDatetime(int y, int mo, int d, int h, int mi, int s) {
  return CallWith("date_create_datetime", {N(y), N(mo), N(d), N(h), N(mi), N(s)});
}

std::string Format12(const std::string& value) { return CallWith("string_format", {value, N(0), N(12)}); }

TEST(CalendarGame, DatesInUtcAndTheirTexts) {
  const std::string july = CreateDatetime(2016, 7, 1, 12, 0, 0);
  // One month after 31 January would be 31 February; February 2015 has 28 days, so the three left
  // over lead to 3 March, as cases 2 to 4 expect.
  const std::string march = CallWith("date_inc_month", {CallWith("date_create_date", {N(2015), N(1), N(31)}), N(1)});
  // Has to come before the cases: the program runs from top to bottom, and the dates are joined
  // and split under this setting. Case 10 reads the 1 back.
  std::string code = Discard(CallWith("date_set_timezone", {N(1)}));
  code += PrintCases({
      Format12(july),                                                         // 0
      CallWith("date_get_hour", {july}),                                      // 1
      CallWith("date_get_year", {march}),                                     // 2
      CallWith("date_get_month", {march}),                                    // 3
      CallWith("date_get_day", {march}),                                      // 4
      CallWith("date_valid_date", {N(2000), N(2), N(29)}),                    // 5
      CallWith("date_valid_date", {N(1900), N(2), N(29)}),                    // 6
      CallWith("date_datetime_string", {N(20000)}),                           // 7
      CallWith("date_create_time", {N(12), N(0), N(0)}),                      // 8
      CallWith("date_datetime_string", {CreateDatetime(2016, 7, 1, 12, 3, 4)}),  // 9
      CallWith("date_get_timezone", {}),                                      // 10
  });
  const RunResult r = PlayCreationCode(code, {"TZ=UTC", "LC_ALL=C"});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // From 30 December 1899 to 1 July 2016 is 42552 days, noon adds 0.5, and the remaining
  // 0.000005787 is half a second (0.5 / 86400). Case 6 is 0 because 1900, divisible by 100 but not
  // by 400, had no 29 February. Day 20000 falls in 1954, before 1970, and has no valid text.
  const std::map<size_t, std::string> expected = {
      {0, "42552.500005787035"}, {1, "12"}, {2, "2015"}, {3, "3"},
      {4, "3"},  {5, "1"}, {6, "0"}, {7, "invalid time"}, {8, "0.50"},
      {9, "Fri Jul  1 12:03:04 2016"}, {10, "1"}};
  EXPECT_EQ(PrintedCases(r.out), expected) << r.out;
}

// In the local setting fields are joined and split in the local zone, while
// the date value itself stays in UTC terms.
TEST(CalendarGame, TheLocalSettingFollowsTheZone) {
  const std::string july = CreateDatetime(2016, 7, 1, 12, 0, 0);
  const std::string code = PrintCases({
      CallWith("date_get_hour", {july}),
      CallWith("string_format", {CallWith("date_time_of", {july}), N(0), N(6)}),
      CallWith("date_get_timezone", {}),
  });
  // Two hours east of UTC, without daylight saving.
  const RunResult r = PlayCreationCode(code, {"TZ=XYZ-2", "LC_ALL=C"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Noon two hours east is 10:00 UTC: 10 / 24 = 0.416667, and half a second more makes 0.416672.
  // The hour is still 12 because it is split in the zone it was joined in.
  const std::map<size_t, std::string> expected = {{0, "12"}, {1, "0.416672"}, {2, "0"}};
  EXPECT_EQ(PrintedCases(r.out), expected) << r.out;
}

TEST(GridGame, CreatingSearchingAndCopyingGrids) {
  const std::string grid = ReadGlobal("g");
  std::string code = WriteGlobal("g", CallWith("mp_grid_create", {N(0), N(0), N(10), N(10), N(10), N(10)}));
  code += Discard(CallWith("mp_grid_add_cell", {grid, N(5), N(5)}));
  code += WriteGlobal("d", CallWith("ds_grid_create", {N(10), N(10)}));
  code += Discard(CallWith("mp_grid_to_ds_grid", {grid, ReadGlobal("d")}));
  // Three columns against the motion grid's ten, so the copy after the cases meets sizes that
  // differ.
  code += WriteGlobal("small", CallWith("ds_grid_create", {N(3), N(10)}));
  code += PrintCases({
      grid,                                                                           // 0
      CallWith("mp_grid_create", {N(0), N(0), N(10), N(10), N(0), N(10)}),            // 1
      CallWith("mp_grid_get_cell", {grid, N(5), N(5)}),                               // 2
      CallWith("ds_grid_get", {ReadGlobal("d"), N(5), N(5)}),                         // 3
      CallWith("ds_grid_get", {ReadGlobal("d"), N(4), N(5)}),                         // 4
      CallWith("mp_grid_create", {N(0), N(0), N(100000), N(100000), N(1), N(1)}),     // 5
  });
  code += Discard(CallWith("mp_grid_to_ds_grid", {grid, ReadGlobal("small")}));
  code += Show("after ", Text("copy"));
  const RunResult r = PlayCreationCode(code, {});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The blocked cell 5,5 reads -1 in the motion grid and in the copy, while its free neighbour 4,5
  // reads 0. In cases 1 and 5 the -1 means that no grid was made: one asks for cells of width 0,
  // the other for 100000 x 100000 = 10^10 cells, more than 32 bits can count.
  const std::map<size_t, std::string> expected = {{0, "0"}, {1, "-1"}, {2, "-1"}, {3, "-1"}, {4, "0"}, {5, "-1"}};
  EXPECT_EQ(PrintedCases(r.out), expected) << r.out;
  const size_t mismatch = r.out.find("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  EXPECT_NE(mismatch, std::string::npos) << r.out;
  // The mismatch is reported without ending the game: the line shown after the copy still follows,
  // and no fatal report appears.
  EXPECT_LT(mismatch, r.out.find("after copy")) << r.out;
  EXPECT_EQ(r.out.find("FATAL"), std::string::npos) << r.out;
}

// Three time lines from the game data, the first with a moment at step 2 that
// an instance runs; the room's creation code changes the table.
TEST(TimeLineGame, TheTableChangesAndAMomentFromTheGameDataFires) {
  RunFolder run;
  mkgame::GameWriter game;
  mkgame::HeaderFields header;
  header.roomOrder = {0};
  mkgame::WriteHeader(game, header);

  std::string room;
  room += Show("added ", Call("timeline_add", 0));
  room += Show("name ", CallWith("timeline_get_name", {N(3)}));
  // The largest step goes in first, so a maximum taken from the moment added last would give 15
  // instead of 20.
  for (int step : {20, 10, 15}) room += Discard(CallWith("timeline_moment_add_script", {N(3), N(step), N(0)}));
  room += Show("max ", CallWith("timeline_max_moment", {N(3)}));
  room += Show("size ", CallWith("timeline_size", {N(3)}));
  room += Discard(CallWith("timeline_moment_add", {N(3), N(1), Text("x")}));
  room += Show("deleted ", CallWith("timeline_delete", {N(1)}));
  // Deleting index 1 closes the gap: tl_c moves from 2 to 1 and the new time line from 3 to 2,
  // leaving slot 3 undefined. Its three moments move with it, hence the size of 3 at index 2.
  for (int id = 0; id < 4; ++id) room += Show("slot ", CallWith("timeline_get_name", {N(id)}));
  room += Show("exists ", CallWith("timeline_exists", {N(3)}));
  room += Show("size after delete ", CallWith("timeline_size", {N(2)}));

  const std::string create = Write("timeline_index", N(0)) + Write("timeline_running", N(1));
  const std::string step = WriteGlobal("steps", ReadGlobal("steps") + N(1) + "add.v.v\n") +
                           Show("step ", ReadGlobal("steps"));
  const std::string moment = Show("moment in step ", ReadGlobal("steps")) + Discard(Call("game_end", 0));
  mkgame::WriteScripts(game, {{.name = "scr_unused", .code = 5}});
  // Other records point into this list by position: 0 is the room's creation code, 1 and 2 the
  // object's events, 3 the moment, 4 the instance's creation code and 5 the script. Moving an
  // entry means changing those numbers too. Entry 4 sets steps to 0, which the step event reads
  // before adding to it.
  mkgame::WriteCode(game,
                    {{"gml_RoomCC_rm_main_Create", room},
                     {"gml_Object_obj_runner_Create_0", create},
                     {"gml_Object_obj_runner_Step_0", step},
                     {"gml_Timeline_tl_a_moment_2", moment},
                     {"gml_RoomCC_rm_main_Init", WriteGlobal("steps", N(0))},
                     {"gml_Script_scr_unused", "exit.i\n"}},
                    15);
  mkgame::ObjectFields runner;
  runner.name = "obj_runner";
  runner.events[0] = {{0, 1}};  // create
  runner.events[3] = {{0, 2}};  // step
  mkgame::WriteObjects(game, {runner});
  mkgame::WriteTimeLines(game, {{.name = "tl_a", .moments = {{2, 3}}}, {.name = "tl_b"}, {.name = "tl_c"}});
  mkgame::RoomFields rm;
  rm.name = "rm_main";
  rm.creationCode = 0;
  rm.instances = {{.x = 0, .y = 0, .objectIndex = 0, .id = 100001, .creationCode = 4}};
  mkgame::WriteRooms(game, {rm});
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));

  RunOptions options;
  options.args = {"-game", "game.win", "-noaudio", "-output", "out.txt"};
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY="};
  const RunResult r = run.Run(kRunner, options);
  ASSERT_FALSE(r.timedOut) << r.out;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("timeline_moment_add :: deprecated function\n"), std::string::npos) << r.out;
  // The moment prints 2 after "step 2", so it runs later in the same frame than the step event. It
  // also calls game_end, which is why no "step 3" follows.
  const std::vector<std::string> expected = {
      "added 3",          "name __newtimeline3", "max 20",        "size 3",     "deleted 1",
      "slot tl_a",        "slot tl_c",           "slot __newtimeline3",       "slot <undefined>",
      "exists 0",         "size after delete 3", "step 1",        "step 2",
      "moment in step 2"};
  EXPECT_EQ(Lines(ReadFileText(run / "out.txt")), expected) << r.out;
}

}  // namespace

}  // namespace QZ_UNITY_ID
