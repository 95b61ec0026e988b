// JSON text, secure map files and zip archives as a bytecode game sees them,
// checked from outside: what the game prints and the files it leaves.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

const std::string kRunner = QZ_RUNNER_PATH;
const std::string kGame = "Json";

using namespace asmtext;

std::string Show(const std::string& value) { return asmtext::Show("= ", value); }

// The values the game printed, in order. Both logs are started afresh.
std::vector<std::string> Printed(const std::string& log) {
  std::vector<std::string> values;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("= ", 0) == 0) values.push_back(line.substr(2));
  }
  return values;
}

// Plays a one-room game (-headless: the run ends after the creation code) and
// gives everything the consoles wrote.
std::string Play(const RunFolder& run, const std::string& code, uint32_t gameId = 7) {
  OneRoomGame game;
  game.header.gameName = kGame;
  game.header.gameId = gameId;
  game.code = {{"gml_RoomCC_rm_main_Create", code}};
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  std::filesystem::remove(run / "out.txt");
  std::filesystem::remove(run / "debug.txt");
  const RunResult r =
      run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "out.txt", "-debugoutput", "debug.txt"}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return ReadFileText(run / "out.txt") + ReadFileText(run / "debug.txt");
}

TEST(JsonGame, EncodeDecodeAndSecureMapsThroughTheRunner) {
  RunFolder run;
  std::string code = Write("m", Call("ds_map_create", 0));
  code += Discard(Real("1") + Text("a") + Read("m") + Call("ds_map_add", 3));
  code += Discard(Text("x") + Text("b") + Read("m") + Call("ds_map_add", 3));
  code += Show(Read("m") + Call("json_encode", 1));
  code += Show(Text("default") + Text("5") + Call("json_decode", 1) + Call("ds_map_find_value", 2));
  code += Show(Text("default") + Real("5") + Call("json_decode", 1) + Call("ds_map_find_value", 2));
  code += Discard(Text("secure.dat") + Read("m") + Call("ds_map_secure_save", 2));
  code += Write("back", Text("secure.dat") + Call("ds_map_secure_load", 1));
  code += Show(Text("b") + Read("back") + Call("ds_map_find_value", 2));
  code += Show(Text("a") + Read("back") + Call("ds_map_find_value", 2));
  std::string log = Play(run, code);
  // Members in the map's iteration order: "b" lies in an earlier bucket.
  EXPECT_EQ(Printed(log), (std::vector<std::string>{"{ \"b\": \"x\", \"a\": 1.000000 }", "5", "5.00", "x", "1"}))
      << log;

  // Another run of the same game on the same machine reads the file; one
  // changed byte of the body, or of the header, and it reads -1.
  const std::string save = run.dataHome() + "/" + kGame + "/";
  const std::string file = ReadFileText(save + "secure.dat");
  ASSERT_GT(file.size(), 81u);
  std::string body = file;
  body[file.size() - 2] = body[file.size() - 2] == 'A' ? 'B' : 'A';
  ASSERT_TRUE(WriteFileBytes(save + "body.dat", body));
  std::string header = file;
  header[3] = header[3] == '0' ? '1' : '0';
  ASSERT_TRUE(WriteFileBytes(save + "header.dat", header));
  code = Show(Text("b") + Text("secure.dat") + Call("ds_map_secure_load", 1) + Call("ds_map_find_value", 2));
  code += Show(Text("body.dat") + Call("ds_map_secure_load", 1));
  code += Show(Text("header.dat") + Call("ds_map_secure_load", 1));
  log = Play(run, code);
  EXPECT_EQ(Printed(log), (std::vector<std::string>{"x", "-1", "-1"})) << log;

  // Another game (another game id) in the same save area cannot read it.
  log = Play(run, Show(Text("secure.dat") + Call("ds_map_secure_load", 1)), 8);
  EXPECT_EQ(Printed(log), (std::vector<std::string>{"-1"})) << log;
}

TEST(JsonGame, UnzipSkipsAnEntryThatLeadsOutside) {
  RunFolder run;
  const std::string save = run.dataHome() + "/" + kGame + "/";
  std::filesystem::create_directories(save);
  int error = 0;
  zip_t* z = zip_open((save + "pack.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"a.txt", "alpha"}, {"sub/b.txt", "beta"}, {"../evil", "evil"}};
  for (const auto& [name, data] : entries) {
    zip_source_t* source = zip_source_buffer(z, data.data(), data.size(), 0);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << name;
  }
  ASSERT_EQ(zip_close(z), 0);

  const std::string log = Play(run, Show(Text("unpacked") + Text("pack.zip") + Call("zip_unzip", 2)) +
                                        Show(Text("unpacked") + Text("missing.zip") + Call("zip_unzip", 2)));
  EXPECT_EQ(Printed(log), (std::vector<std::string>{"3", "0"})) << log;
  EXPECT_EQ(ReadFileText(save + "unpacked/a.txt"), "alpha");
  EXPECT_EQ(ReadFileText(save + "unpacked/sub/b.txt"), "beta");
  EXPECT_FALSE(PathExists(save + "evil"));
  EXPECT_FALSE(PathExists(run.dataHome() + "/evil"));
  EXPECT_NE(log.find("UNZIP: Skipping entry '../evil': its name leads outside the target folder"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Unable to open " + save + "missing.zip for decompression"), std::string::npos) << log;
}

}  // namespace

}  // namespace QZ_UNITY_ID
