// Asynchronous buffer saves as a bytecode game on the runner sees them: the
// file appears in the save area by the next frame and event 72 names the
// request; a bad group name ends the game with its error.
#include <gtest/gtest.h>

#include <string>

#include "support/audio_game.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;

const std::string kRunner = QZ_RUNNER_PATH;

std::string Field(const std::string& key) { return Text(key) + Read("async_load") + Call("ds_map_find_value", 2); }

TEST(BufferAsyncGame, ASaveIsWrittenByTheNextFrameAndItsEventNamesIt) {
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  game.header.gameName = "AsyncSaves";
  game.create = WriteGlobal("b", Real("1") + Real("1") + Real("4") + Call("buffer_create", 3)) +
                Discard(Text("wxyz") + Real("13") + ReadGlobal("b") + Call("buffer_write", 3)) +
                WriteGlobal("id", Real("4") + Real("0") + Text("a.bin") + ReadGlobal("b") + Call("buffer_save_async", 4)) +
                Show("id ", ReadGlobal("id")) + Show("at once ", Text("default/a.bin") + Call("file_exists", 1)) +
                Show("option ", Real("1") + Text("zz") + Call("buffer_async_group_option", 2));
  game.other[72] = Show("event id ", Field("id")) + Show("status ", Field("status")) + Show("error ", Field("error")) +
                   Show("then ", Text("default/a.bin") + Call("file_exists", 1)) +
                   Discard(Text("a b") + Call("buffer_async_group_begin", 1)) + Show("after", Text(""));
  game.steps = 60;
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"},
                                        .env = {"DISPLAY=", "WAYLAND_DISPLAY="}});
  EXPECT_FALSE(r.timedOut);
  const std::string log = ReadFileText(run / "out.txt") + ReadFileText(run / "debug.txt");
  EXPECT_TRUE(InOrder(log, {"id 0\n", "at once 0\n", "option 0\n", "event id 0\n", "status 1\n", "error 0\n",
                            "then 1\n", "Group name should not contain whitespace or slash characters."}))
      << log;
  EXPECT_NE(log.find("unknown option zz passed to F_BUFFER_Async_Group_Option\n"), std::string::npos) << log;
  // The error is fatal: nothing after it runs.
  EXPECT_EQ(log.find("after"), std::string::npos) << log;
  EXPECT_EQ(ReadFileText(run.dataHome() + "/AsyncSaves/default/a.bin"), "wxyz");
}

}  // namespace

}  // namespace QZ_UNITY_ID
