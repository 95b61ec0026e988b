// The timeline_* functions over a table read from the game data, then grown
// and shrunk while the game runs.
#include "gameplay/timeline_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/function_table.h"
#include "world/timeline.h"
#include "mkgame/timeline_writer.h"
#include "support/error_capture.h"
#include "support/function_call.h"
#include "support/room_fixture.h"
#include "world/timeline_moments.h"

namespace {

// Runs the timeline functions by name over three time lines that are written into a game image in
// memory and loaded again; of these, id 0 alone has a moment, at step 4. The table of time lines
// is global, so set-up fills it and tear-down empties it around each test, together with the
// function table. Changes go in through the called functions, while the order of moments and the
// script of an entry are read straight from the time line object.
class TimeLineFunctionsTest : public RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    Function_FreeTable();
    InitTimeLineFunctions();
    mkgame::GameWriter game;
    mkgame::WriteHeader(game, mkgame::HeaderFields{});
    mkgame::WriteTimeLines(game, {{.name = "tl_a", .moments = {{4, std::nullopt}}}, {.name = "tl_b"}, {.name = "tl_c"}});
    Load(game.Build());
    // The chunk's length is the word right before its body, hence body - 4 for the size. The base
    // of the whole image goes in as well as the chunk.
    const uint32_t body = ChunkBody("TMLN");
    ASSERT_TRUE(TimeLine_Load(g_gameData.bytes + body, Word(body - 4), g_gameData.bytes));
  }
  void TearDown() override {
    TimeLine_Finalize();
    Function_FreeTable();
    RoomFixture::TearDown();
  }
  // The result starts as -123, so a 0 or -1 in a test was written by the function and is not left
  // over.
  static double Real(const char* name, const std::vector<TestValue>& args) {
    return CallFunction(name, args, nullptr, nullptr, -123.0).Real();
  }
  static std::string Name(int id) { return CallFunction("timeline_get_name", {id}).Text(); }
};

TEST_F(TimeLineFunctionsTest, AddedTimeLinesTakeTheNextIdAndAGeneratedName) {
  EXPECT_EQ(Real("timeline_add", {}), 3);
  EXPECT_EQ(Name(3), "__newtimeline3");
  EXPECT_EQ(CallFunction("timeline_name", {3}).Text(), "__newtimeline3");
  EXPECT_EQ(Real("timeline_size", {3}), 0);
  EXPECT_EQ(Real("timeline_max_moment", {3}), 0);
  EXPECT_EQ(Real("timeline_exists", {3}), 1);
  EXPECT_EQ(TimeLine_Find("__newtimeline3"), 3);
  EXPECT_EQ(Real("timeline_add", {}), 4);
  EXPECT_EQ(Name(4), "__newtimeline4");
}

TEST_F(TimeLineFunctionsTest, ScriptMomentsKeepTimeOrderAndReplaceATakenStep) {
  const int t = static_cast<int>(Real("timeline_add", {}));
  // Added as 20, 10, 15, the moments are kept as 10, 15, 20.
  for (int step : {20, 10, 15}) Real("timeline_moment_add_script", {t, step, 7});
  EXPECT_EQ(Real("timeline_max_moment", {t}), 20);
  EXPECT_EQ(Real("timeline_size", {t}), 3);
  const CTimeLine* line = TimeLine_Get(t);
  EXPECT_EQ(line->GetTime(0), 10);
  EXPECT_EQ(line->GetTime(1), 15);
  // The step taken: its entry becomes the new script, no moment is added.
  Real("timeline_moment_add_script", {t, 15, 9});
  EXPECT_EQ(Real("timeline_size", {t}), 3);
  // Index 1 is step 15; its script was 7 and is now 9.
  EXPECT_EQ(CTimeLine::ScriptOf(line->GetEvent(1)), 9);
  // The moment read from the game data gives way to a script as well.
  Real("timeline_moment_add_script", {0, 4, 2});
  EXPECT_EQ(Real("timeline_size", {0}), 1);
  EXPECT_TRUE(CTimeLine::IsScript(TimeLine_Get(0)->GetEvent(0)));
  Real("timeline_moment_clear", {t, 11});  // no moment there
  EXPECT_EQ(Real("timeline_size", {t}), 3);
  Real("timeline_moment_clear", {t, 20});
  EXPECT_EQ(Real("timeline_max_moment", {t}), 15);
  Real("timeline_clear", {t});
  EXPECT_EQ(Real("timeline_size", {t}), 0);
}

TEST_F(TimeLineFunctionsTest, DeletingMovesLaterTimeLinesDown) {
  Real("timeline_add", {});
  EXPECT_EQ(Real("timeline_delete", {1}), 1);
  EXPECT_EQ(Name(0), "tl_a");
  EXPECT_EQ(Name(1), "tl_c");
  // The name was made from the id at creation and stays, although the id is now 2.
  EXPECT_EQ(Name(2), "__newtimeline3");
  EXPECT_EQ(Name(3), "<undefined>");
  EXPECT_EQ(Real("timeline_exists", {3}), 0);
  EXPECT_EQ(TimeLine_Count(), 4);
  // The freed last slot is not reused: the next one is appended.
  EXPECT_EQ(Real("timeline_add", {}), 4);
}

TEST_F(TimeLineFunctionsTest, MissingTimeLines) {
  ErrorCapture capture;
  // One below the first id, one past the last, and far outside.
  for (int id : {-1, 3, 100}) {
    EXPECT_EQ(Real("timeline_delete", {id}), 0) << id;
    EXPECT_NE(capture.Take().find("Trying to delete non-existing timeline."), std::string::npos);
    EXPECT_EQ(Real("timeline_size", {id}), -1);
    EXPECT_EQ(Real("timeline_max_moment", {id}), -1);
    EXPECT_EQ(Real("timeline_exists", {id}), 0);
    EXPECT_EQ(Name(id), "<undefined>");
    Real("timeline_moment_add_script", {id, 1, 0});
    Real("timeline_clear", {id});
    Real("timeline_moment_clear", {id, 1});
  }
  // The calls above whose results go unchecked must not have created a time line for the missing
  // id.
  EXPECT_EQ(TimeLine_Count(), 3);
  Real("timeline_moment_add", {0, 1, "x"});
  EXPECT_NE(capture.Take().find("timeline_moment_add :: deprecated function\n"), std::string::npos);
  // Still the one loaded moment: the deprecated call reports and adds nothing.
  EXPECT_EQ(Real("timeline_size", {0}), 1);
}

}  // namespace
