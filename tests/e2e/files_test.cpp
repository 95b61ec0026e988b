// Files, ini files and the high-score table as a bytecode game sees them,
// checked from outside: the log and the files left in the save area.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

// Writes small games as bytecode text, plays them on the real runner and judges them by what they
// leave behind. Call, Text and Number compose the code; PlayRoomCode packs it as entry 0 of a
// one-room game, has kMkgame build game.win and runs that in the test's own folder. The tests then
// read errors.txt, log.txt and the save area, which lies in dataHome() under the game's name,
// Files. What only the game can see is printed with show_debug_message and searched for in its
// output.
const std::string kRunner = QZ_RUNNER_PATH;
const std::string kMkgame = QZ_MKGAME_PATH;

// Bytecode for a call whose result is dropped. Arguments go last first.
std::string Call(const std::string& function, const std::vector<std::string>& pushes) {
  std::string text;
  // Walks the pushes backwards, so that the first argument ends on top of the stack: for
  // file_bin_write_byte(1, 65) the 65 is pushed first, then the 1.
  for (auto it = pushes.rbegin(); it != pushes.rend(); ++it) text += *it;
  return text + "call.i " + function + " argc=" + std::to_string(pushes.size()) + "\npopz.v\n";
}

std::string Text(const std::string& s) { return "push.s \"" + s + "\"\nconv.s.v\n"; }
std::string Number(double d) { return "push.d " + std::to_string(d) + "\nconv.d.v\n"; }

// A game whose first room runs code as its creation code. With -headless the
// run ends after it, through the usual shutdown. Error reports go to
// "errors.txt", the run-time's own messages to "log.txt".
RunResult PlayRoomCode(const RunFolder& run, const std::string& code, const std::vector<std::string>& env = {}) {
  std::string escaped;
  for (char c : code) {
    // A JSON string can't hold a raw line break, and a bare quote or backslash would end or change
    // it. Reading the recipe undoes these escapes, so the assembler gets the code as it was
    // composed.
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '"' || c == '\\') {
      escaped += std::string("\\") + c;
    } else {
      escaped += c;
    }
  }
  const std::string recipe = R"({"chunks": [
      {"tag": "GEN8", "name": "Files", "room_order": [0]},
      {"tag": "CODE", "entries": [{"name": "gml_RoomCC_room0_0", "asm": ")" + escaped + R"("}]},
      {"tag": "ROOM", "rooms": [{"name": "room0", "creation_code": 0}]}]})";
  WriteFileBytes(run / "recipe.json", recipe);
  RunResult made = run.Run(kMkgame, {.args = {"recipe.json", "game.win"}});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  return run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "errors.txt", "-debugoutput", "log.txt"},
                           .env = env});
}

TEST(Files, TextBinaryAndRefusedFilesSeenFromOutside) {
  RunFolder run;
  std::string code = Call("file_text_open_write", {Text("../../x.txt")});
  // Slot 1 each: the first of its kind.
  code += Call("file_bin_open", {Text("sub\\data.bin"), Number(1)});
  code += Call("file_bin_write_byte", {Number(1), Number(65)});
  code += Call("file_bin_close", {Number(1)});
  // The same file as before, now named with a forward slash; the id is 1 again because the first
  // one was closed.
  code += Call("file_bin_open", {Text("sub/data.bin"), Number(2)});
  // Steps over the A (65) written before, so that the B (66) lands behind it. AB in the file shows
  // that opening in mode 2 kept the first byte.
  code += Call("file_bin_seek", {Number(1), Number(1)});
  code += Call("file_bin_write_byte", {Number(1), Number(66)});
  code += Call("file_bin_close", {Number(1)});
  code += Call("file_text_open_write", {Text("notes.txt")});
  code += Call("file_text_write_string", {Number(1), Text("a\nb")});
  code += Call("file_text_write_real", {Number(1), Number(1.5)});
  code += Call("file_text_close", {Number(1)});
  // The 32nd binary file; the 31 open ones are written at game end.
  for (int i = 0; i < 32; ++i) code += Call("file_bin_open", {Text("many/" + std::to_string(i)), Number(1)});
  RunResult r = PlayRoomCode(run, code);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string log = ReadFileText(run / "log.txt");
  std::string parent = run.work();
  // Two cuts, one for each .. in the refused name: with a work folder /t/r/w the message must name
  // /t/x.txt.
  parent = parent.substr(0, parent.find_last_of('/'));
  parent = parent.substr(0, parent.find_last_of('/'));
  EXPECT_NE(log.find("Error! not allowing save with filename '" + parent + "/x.txt'\n"), std::string::npos) << log;
  EXPECT_FALSE(PathExists(parent + "/x.txt"));
  const std::string save = run.dataHome() + "/Files/";
  EXPECT_EQ(ReadFileText(save + "sub/data.bin"), "AB");
  // The line break inside the string comes out as CR LF, and the real number is followed by a
  // blank.
  EXPECT_EQ(ReadFileText(save + "notes.txt"), "a\r\nb1.5 ");
  EXPECT_NE(ReadFileText(run / "errors.txt").find("Cannot open another file (maximum exceeded)."), std::string::npos);
  EXPECT_TRUE(PathExists(save + "many/30"));
  EXPECT_FALSE(PathExists(save + "many/31"));
}

TEST(Files, IniWrittenBackAndReadWithoutOneOpen) {
  RunFolder run;
  WriteFileBytes(run / "settings.ini", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
  std::string code = Call("ini_read_string", {Text("a"), Text("x"), Text("")});
  code += Call("ini_open", {Text("settings.ini")});
  code += Call("ini_write_string", {Text("a"), Text("z"), Text("new")});
  code += Call("ini_close", {});
  RunResult r = PlayRoomCode(run, code);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadFileText(run / "errors.txt").find("Trying to read from undefined INI file"), std::string::npos);
  // Written back, sections and keys stand in the reverse order of their coming: b before a, and
  // the new z before x. Values gain quotes, also y, which the game never touched.
  EXPECT_EQ(ReadFileText(run.dataHome() + "/Files/settings.ini"),
            "[b]\r\ny=\"2\"\r\n[a]\r\nz=\"new\"\r\nx=\"1\"\r\n");
  // The file beside the game is only read; the changed one goes to the save area.
  EXPECT_EQ(ReadFileText(run / "settings.ini"), "[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
}

// The save area itself is never the game's to delete, whatever spells it.
TEST(Files, DestroyingTheSaveAreaByNameKeepsItsFiles) {
  RunFolder run;
  std::string code = Call("file_text_open_write", {Text("keep.txt")});
  code += Call("file_text_write_string", {Number(1), Text("kept")});
  code += Call("file_text_close", {Number(1)});
  code += Call("directory_create", {Text("sub")});
  for (const char* name : {"", ".", "sub/.."}) code += Call("directory_destroy", {Text(name)});
  // The prefix stays on the stack while file_exists runs on the name above it; string turns the
  // answer into text and add.v.v joins the two to "exists 1".
  code += Text("exists ") + Text("keep.txt") + "call.i file_exists argc=1\ncall.i string argc=1\nadd.v.v\n";
  code += "call.i show_debug_message argc=1\npopz.v\n";
  RunResult r = PlayRoomCode(run, code);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadFileText(run / "errors.txt").find("exists 1\n"), std::string::npos) << ReadFileText(run / "errors.txt");
  EXPECT_EQ(ReadFileText(run.dataHome() + "/Files/keep.txt"), "kept");
  EXPECT_TRUE(PathExists(run.dataHome() + "/Files/sub"));
}

// The run's temporary folder is made (in TMPDIR) only for a game that asks
// for its name, and goes at the end of the run with what the game wrote in it.
TEST(Files, TheTemporaryFolderIsMadeForAGameThatAsksAndGoesAtTheEnd) {
  TempFolder base;
  const auto entries = [&base] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(base.path())) ++n;
    return n;
  };
  RunFolder quiet;
  RunResult r = PlayRoomCode(quiet, Call("show_debug_message", {Text("quiet")}), {"TMPDIR=" + base.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadFileText(quiet / "errors.txt").find("quiet\n"), std::string::npos);
  EXPECT_EQ(entries(), 0u);

  RunFolder run;
  // Leaves the joined path as one value on the stack. No slash is added between the parts, so
  // temp_directory must end in one, as is checked below.
  const std::string inTemp = "push.v $temp_directory$\n" + Text("t.txt") + "add.v.v\n";
  std::string code = inTemp + "call.i file_text_open_write argc=1\npopz.v\n";
  code += Call("file_text_write_string", {Number(1), Text("t")});
  code += Call("file_text_close", {Number(1)});
  code += Text("in ") + "push.v $temp_directory$\nadd.v.v\ncall.i show_debug_message argc=1\npopz.v\n";
  code += Text("exists ") + inTemp + "call.i file_exists argc=1\ncall.i string argc=1\nadd.v.v\n";
  code += "call.i show_debug_message argc=1\npopz.v\n";
  r = PlayRoomCode(run, code, {"TMPDIR=" + base.path()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string out = ReadFileText(run / "errors.txt");
  EXPECT_NE(out.find("exists 1\n"), std::string::npos) << out;
  const size_t at = out.find("in " + base.path() + "/qzrt-");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string temp = out.substr(at + 3, out.find('\n', at) - at - 3);
  EXPECT_EQ(temp.back(), '/');
  EXPECT_FALSE(PathExists(temp));
  EXPECT_EQ(entries(), 0u);
}

TEST(Files, HighScoresAreWrittenAtGameEndOnlyAfterAnAddition) {
  RunFolder run;
  RunResult r = PlayRoomCode(run, Call("highscore_add", {Text("abcde"), Number(100)}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  auto entry = [](const std::string& name, int score) {
    std::string out(4, '\0');
    // A length or score is four bytes, lowest first; only the lowest is set here, so both must
    // stay below 256.
    out[0] = static_cast<char>(name.size());
    // Fills the name up to a multiple of four: abcde gets three bytes, and the outer % 4 gives
    // <nobody>, with eight characters, none.
    out += name + std::string((4 - name.size() % 4) % 4, '\xF0');
    std::string s(4, '\0');
    s[0] = static_cast<char>(score);
    return out + s;
  };
  // 0xA8 is 168, the size of the whole file: 8 bytes of header and ten entries of 16 (4 + 8 + 4).
  std::string expected = std::string("HISC") + '\xA8' + std::string(3, '\0') + entry("abcde", 100);
  for (int i = 1; i < 10; ++i) expected += entry("<nobody>", 0);
  EXPECT_EQ(ReadFileText(run.dataHome() + "/Files/hiscore.dat"), expected);

  // Clearing the table isn't an addition, so no file may appear.
  RunFolder none;
  r = PlayRoomCode(none, Call("highscore_clear", {}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(PathExists(none.dataHome() + "/Files/hiscore.dat"));
}

}  // namespace

}  // namespace QZ_UNITY_ID
