// The executable's start-up and shutdown as seen from outside.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mkgame/game_writer.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

// Starts the built runner as a separate process and judges it by its exit code, its two output
// streams and the files it leaves behind. Each test makes its own RunFolder, puts a game file, a
// broken one or none into it, runs the program there and then reads the results. Games come from
// EmptyGame or from a OneRoomGame whose creation code prints a line and ends the game. The empty
// game has no such code, so runs of it that should load are given a log file as the signal to stop
// them.
const std::string kRunner = QZ_RUNNER_PATH;

// Callers test with rfind(Banner(), 0) == 0, which tries position 0 alone and so means "starts
// with". The leading newline and the tab and space after the last stars therefore have to match to
// the byte.
std::string Banner() {
  const std::string stars(39, '*');
  return "\n" + stars + "\n*     Ombu Games Runner v1.0(999)[r32908]    *\n" + stars + "\t \n";
}

// The smallest game: a header and nothing else.
std::vector<uint8_t> EmptyGame() {
  mkgame::GameWriter game;
  mkgame::WriteHeader(game, mkgame::HeaderFields{});
  return game.Build();
}

TEST(Boot, MissingGameFileIsReportedAndExitsOne) {
  RunFolder run;
  // The game is named relative to the folder of the run, but the messages are expected to carry
  // the full path.
  RunResult r = run.Run(kRunner, {.args = {"-game", "missing.win"}});
  const std::string path = run / "missing.win";
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.rfind(Banner(), 0), 0u) << r.out;
  EXPECT_NE(r.out.find("RunnerLoadGame: " + path + "\n"), std::string::npos);
  EXPECT_NE(r.out.find("####!!!!$$$$$$ pwd - " + run.work() + "/\n"), std::string::npos);
  EXPECT_NE(r.out.find("Reading File " + path + "\n"), std::string::npos);
  EXPECT_NE(r.out.find("FAILED to load File " + path + "\n"), std::string::npos);
  EXPECT_NE(r.err.find("Unable to find game!!: " + path), std::string::npos) << r.err;
}

TEST(Boot, HeadlessWritesOnlyTheLogAndAppends) {
  RunFolder run;
  // Both runs share these options and the same folder, so the second one finds the first one's log
  // already there.
  const RunOptions options{.args = {"-game", "missing.win", "-headless", "-debugoutput", "d.txt"}};
  RunResult first = run.Run(kRunner, options);
  EXPECT_EQ(first.exitCode, 1);
  EXPECT_EQ(first.out, "");
  const std::string log = ReadFileText(run / "d.txt");
  EXPECT_EQ(log.rfind(Banner(), 0), 0u) << log;
  EXPECT_NE(log.find("FAILED to load File " + (run / "missing.win")), std::string::npos);
  RunResult second = run.Run(kRunner, options);
  EXPECT_EQ(second.exitCode, 1);
  // Holds only if the log was extended rather than replaced, and if both runs logged identical
  // text. A time stamp or process number in the log would break it.
  EXPECT_EQ(ReadFileText(run / "d.txt"), log + log);
}

// Nobody can be asked for a game: no display, or -headless. Whoever started
// the run-time reads on one line how to name a game and where it looked.
TEST(Boot, NoGameAnywhereSaysWhatIsMissingAndExitsOne) {
  // The folder of the built runner must hold no data.win of its own, or the program would find a
  // game to play and this test would fail.
  const std::string beside = (std::filesystem::canonical(kRunner).parent_path() / "data.win").string();
  const std::vector<std::string> argumentLists[] = {{}, {"-headless"}};
  for (const std::vector<std::string>& args : argumentLists) {
    RunFolder run;
    // The empty display variables make the case without arguments behave the same on a desktop
    // machine as on a server.
    RunResult r = run.Run(kRunner, {.args = args, .env = {"DISPLAY=", "WAYLAND_DISPLAY="}});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_FALSE(r.timedOut);
    const size_t at = r.err.find("-game <file>");
    ASSERT_NE(at, std::string::npos) << r.err;
    const size_t start = r.err.rfind('\n', at) == std::string::npos ? 0 : r.err.rfind('\n', at) + 1;
    const std::string line = r.err.substr(start, r.err.find('\n', at) - start);
    EXPECT_NE(line.find(beside), std::string::npos) << line;
    // A second mention would mean that the advice was printed twice or spread over several lines.
    EXPECT_EQ(r.err.find("-game <file>", at + 1), std::string::npos) << r.err;
  }
}

// A game beside the program ("data.win" in its folder) plays when the line
// names none; one the line names plays instead.
TEST(Boot, AGameBesideTheProgramPlaysWhenTheLineNamesNone) {
  using namespace asmtext;
  RunFolder run;
  std::filesystem::create_directories(run / "bin");
  const std::string runner = run / "bin/runner";
  // A private copy lets the test place a data.win beside the program without touching the build
  // folder. The runs start in the folder above, so finding that game shows that the program's
  // folder is searched, not just the current one.
  std::filesystem::copy_file(kRunner, runner);
  const auto write = [&](const std::string& path, const char* name) {
    OneRoomGame game;
    game.code = {{"gml_RoomCC_rm_main_Create", Show("played: ", Text(name)) + Discard(Call("game_end", 0))}};
    // A failed ASSERT leaves only this lambda; the test itself carries on and fails later on the
    // missing output.
    ASSERT_TRUE(mkgame::WriteFile(path, game.Build()));
  };
  write(run / "bin/data.win", "beside");
  write(run / "named.win", "named");
  // In the last case the first "-game" is the value of "-output", and the second is the real
  // option. A search for the first "-game" would take "-game" itself as the file name.
  const struct {
    std::vector<std::string> args;
    const char* played;
  } cases[] = {
      {{}, "beside"},
      {{"-debug"}, "beside"},
      {{"-game", "named.win"}, "named"},
      {{"-debug", "-game", "named.win"}, "named"},
      {{"-output", "-game", "-game", "named.win"}, "named"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // Added last, so in the case that already has an "-output" this later one has to win for
    // out.txt to be written.
    args.insert(args.end(), {"-headless", "-output", "out.txt"});
    // Two neighbouring cases expect the same text, so a leftover file could hide a run that wrote
    // nothing.
    std::filesystem::remove(run / "out.txt");
    const RunResult r = run.Run(runner, {.args = args, .env = {"DISPLAY="}});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(ReadFileText(run / "out.txt"), "played: " + std::string(c.played) + "\n") << c.played << "\n" << r.out;
  }
}

// '@' files are the game's own files packed flat: they move only in the
// game's folder and only where the game's data names them. A player's files
// in the folder the game was started from, and their own '@' names beside
// the game, stay as they are.
TEST(Boot, AtFilesMoveOnlyInTheGamesFolderWhereTheGameNamesThem) {
  using namespace asmtext;
  RunFolder run;
  std::filesystem::create_directories(run / "game");
  OneRoomGame game;
  game.code = {{"gml_RoomCC_rm_main_Create",
                Show("icon there: ", CallWith("file_exists", {Text("gfx/ui/icon.png")})) +
                    Discard(Call("game_end", 0))}};
  ASSERT_TRUE(mkgame::WriteFile(run / "game/game.win", game.Build()));
  for (const char* folder : {"", "game/"}) {
    WriteFileBytes(run / (std::string(folder) + "gfx@ui@icon.png"), "png");
    WriteFileBytes(run / (std::string(folder) + "mail@example.com.txt"), "mail");
  }
  const RunResult r =
      run.Run(kRunner, {.args = {"-game", "game/game.win", "-headless", "-output", "out.txt"}, .env = {"DISPLAY="}});
  EXPECT_FALSE(r.timedOut);
  // The icon must already be found under its unpacked name when the room's creation code asks for
  // it.
  EXPECT_NE(ReadFileText(run / "out.txt").find("icon there: 1"), std::string::npos) << ReadFileText(run / "out.txt");
  EXPECT_EQ(ReadFileText(run / "game/gfx/ui/icon.png"), "png");
  // The flat file has to be gone: it is moved, not copied.
  EXPECT_FALSE(PathExists(run / "game/gfx@ui@icon.png"));
  EXPECT_EQ(ReadFileText(run / "game/mail@example.com.txt"), "mail");
  // Unpacking the mail file would have created this folder, so its absence shows that the name was
  // not split at the '@'.
  EXPECT_FALSE(PathExists(run / "game/mail"));
  EXPECT_EQ(ReadFileText(run / "gfx@ui@icon.png"), "png");
  EXPECT_EQ(ReadFileText(run / "mail@example.com.txt"), "mail");
  EXPECT_FALSE(PathExists(run / "gfx"));
  EXPECT_FALSE(PathExists(run / "mail"));
}

TEST(Boot, OptionsFileIsReportedAsThereOrNot) {
  RunFolder run;
  mkgame::WriteFile(run / "game.win", EmptyGame());
  RunResult without = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-debugoutput", "a.txt"},
                                        .terminateWhenFile = "a.txt"});
  EXPECT_NE(ReadFileText(run / "a.txt").find("!!!!No INI File " + run.work() + "/options.ini\n"), std::string::npos);
  WriteFileBytes(run / "options.ini", "[Windows]\nSleepMargin=3\n");
  // Logs are appended to, so this run needs a new file: a.txt still holds the "No INI File" line
  // that must be absent below.
  run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-debugoutput", "b.txt"},
                    .terminateWhenFile = "b.txt"});
  const std::string log = ReadFileText(run / "b.txt");
  EXPECT_NE(log.find("Checking if INIFile " + run.work() + "/options.ini Exists\n"), std::string::npos);
  EXPECT_EQ(log.find("!!!!No INI File"), std::string::npos);
}

TEST(Boot, GameRunsUntilTerminatedAndShutsDownInOrder) {
  RunFolder run;
  mkgame::WriteFile(run / "game.win", EmptyGame());
  RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-debugoutput", "d.txt"},
                                  .terminateWhenFile = "d.txt"});
  EXPECT_FALSE(r.timedOut);
  // Being stopped from outside counts as a normal end, unlike the load errors, which exit with 1.
  EXPECT_EQ(r.exitCode, 0);
  const std::string log = ReadFileText(run / "d.txt");
  EXPECT_TRUE(InOrder(log, {"IFF wad found\n", "Get Resolution\n", "Get Header Information\n",
                           "InitTWLFunctions\n",
                           // Loading the high scores works out the save area and logs it.
                           "HighScore..SavePrePend = ", "Game..Math..", "Fini\n", "Create Window\n",
                           "Init Graphics\n", "GR_D3D_Init()\n", "IO Init\n", "Splash!\n", "Start Frame\n",
                           "VM Init\n", "Do The Work\n", "LoadGameData()\n", "initialise everything!\n",
                           "Process Chunk: STRG", "Process Chunk: GEN8", "PrepareGame()\n",
                           "Finished PrepareGame() \n", "Run_Start\n"}));
}

TEST(Boot, DataThatIsNoGameIsRefused) {
  RunFolder run;
  WriteFileBytes(run / "junk.win", "this is not game data at all");
  RunResult r = run.Run(kRunner, {.args = {"-game", "junk.win", "-headless"}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Not a game data file"), std::string::npos) << r.err;
}

TEST(Boot, ChunkRunningPastTheEndIsALoadError) {
  RunFolder run;
  // The container's tag and length fill bytes 0 to 7 and the first chunk's tag bytes 8 to 11, so
  // its little-endian length starts at 12. Setting the two low bytes to 0xFF makes it at least
  // 65535.
  std::vector<uint8_t> bytes = EmptyGame();
  // Make the header chunk claim more bytes than the file holds.
  bytes[12] = 0xFF;
  bytes[13] = 0xFF;
  mkgame::WriteFile(run / "bad.win", bytes);
  RunResult r = run.Run(kRunner, {.args = {"-game", "bad.win", "-headless", "-debugoutput", "d.txt"}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(ReadFileText(run / "d.txt").find("runs past the end"), std::string::npos);
}

#ifndef QZ_SANITIZED
// Left out of sanitized builds, since sanitizers such as AddressSanitizer reserve far more address
// space than the limit set here.
TEST(Boot, OutOfMemoryEndsWithMessageAnd255) {
  RunFolder run;
  // A sparse file far larger than the address space the run may use.
  const std::string path = run / "huge.win";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Sets the length without writing data, so the file takes almost no disk space. The LL matters:
  // 3 << 30 does not fit in a 32-bit int.
  ASSERT_EQ(ftruncate(fileno(f), 3LL << 30), 0);
  std::fclose(f);
  RunResult r = run.Run(kRunner, {.args = {"-game", "huge.win", "-headless"}, .addressSpaceLimit = 1L << 30});
  EXPECT_EQ(r.exitCode, 255);
  // The file is 3 * 2^30 = 3221225472 bytes long and the request is 16 bytes larger, so a change
  // to the loader's extra room changes this number. The limit of 2^30 bytes makes the request fail
  // whatever memory the machine has.
  EXPECT_NE(r.out.find("Out of Memory allocating 3221225488 bytes\n"), std::string::npos) << r.out;
}
#endif

}  // namespace

}  // namespace QZ_UNITY_ID
