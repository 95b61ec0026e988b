// Buffers as a bytecode game sees them: illegal sizes, a value's bytes saved
// to the save area, a read past a fixed buffer, and the digests of "abc",
// played by the real runner and checked from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kRunner = QZ_RUNNER_PATH;

using namespace asmtext;

std::string Drop() { return "popz.v\n"; }
std::string Show(const std::string& value) { return asmtext::Show("= ", value); }

// Type numbers of the buffers: fixed size, the value's 8 payload bytes, text
// without a terminator.
const std::string kFixed = Real("0");
const std::string kU64 = Real("12");
const std::string kText = Real("13");

std::string Program() {
  std::string code;
  code += Real("1") + kFixed + Real("0.5") + Call("buffer_create", 3) + Drop();
  code += Show(Text("after create"));
  code += WriteGlobal("b", Real("1") + kFixed + Real("8") + Call("buffer_create", 3));
  code += Real("1") + kU64 + ReadGlobal("b") + Call("buffer_write", 3) + Drop();
  code += Text("one.bin") + ReadGlobal("b") + Call("buffer_save", 2) + Drop();
  // The write left the position at the end: nothing is left to read.
  code += Show(Real("9") + ReadGlobal("b") + Call("buffer_read", 2));
  code += WriteGlobal("t", Real("1") + kFixed + Real("3") + Call("buffer_create", 3));
  code += Text("abc") + kText + ReadGlobal("t") + Call("buffer_write", 3) + Drop();
  code += Show(Real("3") + Real("0") + ReadGlobal("t") + Call("buffer_md5", 3));
  code += Show(Real("3") + Real("0") + ReadGlobal("t") + Call("buffer_sha1", 3));
  code += Show(Text("done"));
  return code;
}

TEST(BuffersGame, SizesBytesReadsAndDigestsThroughTheRunner) {
  RunFolder run;
  OneRoomGame game;
  game.header.gameName = "Buffers";
  game.code = {{"gml_RoomCC_rm_main_Create", Program()}};
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));

  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "out.txt"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string out = ReadFileText(run / "out.txt");
  EXPECT_TRUE(InOrder(out, {"buffer_create: Illegal size", "= after create\n",
                            "Attempting to read from outside the buffer, returning 0", "= 0\n",
                            "= 900150983cd24fb0d6963f7d28e17f72\n", "= a9993e364706816aba3e25717850c26c9cd0d89d\n",
                            "= done\n"}))
      << out;
  EXPECT_EQ(ReadFileText(run.dataHome() + "/Buffers/one.bin"), std::string("\0\0\0\0\0\0\xF0\x3F", 8));
}

}  // namespace

}  // namespace QZ_UNITY_ID
