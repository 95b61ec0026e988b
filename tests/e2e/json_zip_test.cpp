// JSON text, secure map files and zip archives as a bytecode game sees them,
// checked from outside: what the game prints and the files it leaves.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/room_code_game.h"
#include "support/run_process.h"

namespace {

const std::string kRunner = QZ_RUNNER_PATH;
const std::string kMkgame = QZ_MKGAME_PATH;
const std::string kGame = "Json";

using room_code::Call;
using room_code::Number;
using room_code::Text;

// A call whose result stays on the stack.
std::string Value(const std::string& function, const std::vector<std::string>& pushes) {
  std::string text;
  for (auto it = pushes.rbegin(); it != pushes.rend(); ++it) text += *it;
  return text + "call.i " + function + " argc=" + std::to_string(pushes.size()) + "\n";
}
std::string Read(const std::string& variable) { return "push.v $" + variable + "$\n"; }
std::string Write(const std::string& variable, const std::string& value) {
  return value + "pop.v.v $" + variable + "$\n";
}
// Prints "= " and the text form of a value.
std::string Show(const std::string& value) {
  return Text("= ") + value + "call.i string argc=1\nadd.v.v\ncall.i show_debug_message argc=1\npopz.v\n";
}

std::vector<std::string> Printed(const RunFolder& run) {
  std::vector<std::string> values;
  for (const char* file : {"errors.txt", "log.txt"}) {
    std::istringstream in(ReadFileText(run / file));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("= ", 0) == 0) values.push_back(line.substr(2));
    }
  }
  return values;
}

std::string Logs(const RunFolder& run) { return ReadFileText(run / "errors.txt") + ReadFileText(run / "log.txt"); }

RunResult Play(const RunFolder& run, const std::string& code) {
  return room_code::PlayRoomCode(run, kGame, code, kRunner, kMkgame);
}

TEST(JsonGame, EncodeDecodeAndSecureMapsThroughTheRunner) {
  RunFolder run;
  std::string code = Write("m", Value("ds_map_create", {}));
  code += Call("ds_map_add", {Read("m"), Text("a"), Number(1)});
  code += Call("ds_map_add", {Read("m"), Text("b"), Text("x")});
  code += Show(Value("json_encode", {Read("m")}));
  code += Show(Value("ds_map_find_value", {Value("json_decode", {Text("5")}), Text("default")}));
  code += Show(Value("ds_map_find_value", {Value("json_decode", {Number(5)}), Text("default")}));
  code += Call("ds_map_secure_save", {Read("m"), Text("secure.dat")});
  code += Write("back", Value("ds_map_secure_load", {Text("secure.dat")}));
  code += Show(Value("ds_map_find_value", {Read("back"), Text("b")}));
  code += Show(Value("ds_map_find_value", {Read("back"), Text("a")}));
  RunResult r = Play(run, code);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Members in the map's iteration order: "b" lies in an earlier bucket.
  EXPECT_EQ(Printed(run), (std::vector<std::string>{"{ \"b\": \"x\", \"a\": 1.000000 }", "5", "5.00", "x", "1"}))
      << Logs(run);

  // Another run of the same game on the same machine reads the file; one
  // changed byte of the body, or of the header, and it reads -1.
  const std::string save = run.dataHome() + "/" + kGame + "/";
  std::string file = ReadFileText(save + "secure.dat");
  ASSERT_GT(file.size(), 81u);
  std::string body = file;
  body[file.size() - 2] = body[file.size() - 2] == 'A' ? 'B' : 'A';
  ASSERT_TRUE(WriteFileBytes(save + "body.dat", body));
  std::string header = file;
  header[3] = header[3] == '0' ? '1' : '0';
  ASSERT_TRUE(WriteFileBytes(save + "header.dat", header));
  // The logs are appended to: start them afresh.
  std::filesystem::remove(run / "errors.txt");
  std::filesystem::remove(run / "log.txt");
  code = Show(Value("ds_map_find_value", {Value("ds_map_secure_load", {Text("secure.dat")}), Text("b")}));
  code += Show(Value("ds_map_secure_load", {Text("body.dat")}));
  code += Show(Value("ds_map_secure_load", {Text("header.dat")}));
  r = Play(run, code);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Printed(run), (std::vector<std::string>{"x", "-1", "-1"})) << Logs(run);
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

  const RunResult r = Play(run, Show(Value("zip_unzip", {Text("pack.zip"), Text("unpacked")})) +
                                    Show(Value("zip_unzip", {Text("missing.zip"), Text("unpacked")})));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Printed(run), (std::vector<std::string>{"3", "0"})) << Logs(run);
  EXPECT_EQ(ReadFileText(save + "unpacked/a.txt"), "alpha");
  EXPECT_EQ(ReadFileText(save + "unpacked/sub/b.txt"), "beta");
  EXPECT_FALSE(PathExists(save + "evil"));
  EXPECT_FALSE(PathExists(run.dataHome() + "/evil"));
  const std::string logs = Logs(run);
  EXPECT_NE(logs.find("UNZIP: Skipping entry '../evil': its name leads outside the target folder"), std::string::npos)
      << logs;
  EXPECT_NE(logs.find("Unable to open " + save + "missing.zip for decompression"), std::string::npos) << logs;
}

}  // namespace
