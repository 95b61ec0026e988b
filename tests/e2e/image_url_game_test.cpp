// Sprites and backgrounds added from http URLs, served by a loopback server
// to a bytecode game on the real runner: the id comes back at once with
// nothing in it, and the image-loaded event later reports the request and
// finds the frames decoded.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/audio_game.h"
#include "support/bytecode_text.h"
#include "support/http_server.h"
#include "support/image_files.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;

const std::string kRunner = QZ_RUNNER_PATH;

std::string Field(const std::string& key) { return Text(key) + Read("async_load") + Call("ds_map_find_value", 2); }

std::string Add(const std::string& url, int frames) {
  return CallWith("sprite_add", {Text(url), Real(std::to_string(frames)), Real("0"), Real("0"), Real("0"), Real("0")});
}

// The image-loaded events, each as "<path> <id>" -> its fields.
std::map<std::string, std::map<std::string, std::string>> Events(const std::string& log) {
  std::map<std::string, std::map<std::string, std::string>> events;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("@ ", 0) != 0) continue;
    std::istringstream words(line.substr(2));
    std::map<std::string, std::string> fields;
    for (std::string word; words >> word;) {
      const size_t eq = word.find('=');
      if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    const std::string& url = fields["filename"];
    events[url.substr(url.rfind('/')) + " " + fields["id"]] = fields;
  }
  return events;
}

// One line "@ key=value ..." of the event's fields and what the game finds.
std::string ShowEvent() {
  auto part = [](const std::string& key, const std::string& value) {
    return Text(" " + key + "=") + "add.v.v\n" + value + Call("string", 1) + "add.v.v\n";
  };
  std::string code = Text("@");
  for (const char* key : {"filename", "id", "http_status", "status"}) code += part(key, Field(key));
  code += part("frames", Field("id") + Call("sprite_get_number", 1));
  code += part("width", Field("id") + Call("sprite_get_width", 1));
  code += part("bwidth", Field("id") + Call("background_get_width", 1));
  return code + Call("show_debug_message", 1) + "popz.v\n";
}

TEST(ImageUrlGame, UrlSpritesAndBackgroundsArriveWithTheImageLoadedEvent) {
  std::vector<uint32_t> strip(96 * 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 96; ++x) strip[y * 96 + x] = x < 32 ? 0xFFFF0000u : x < 64 ? 0xFF00FF00u : 0xFF0000FFu;
  }
  const std::vector<uint8_t> stripPng = ImageFile_PngArgb(96, 32, strip);
  const std::vector<uint8_t> smallPng = ImageFile_PngArgb(5, 7, std::vector<uint32_t>(35, 0xFF102030u));
  LoopbackHttpServer server([&](const HttpTestRequest& request) {
    HttpTestResponse r;
    if (request.path == "/strip.png") {
      r.body.assign(stripPng.begin(), stripPng.end());
    } else if (request.path == "/small.png") {
      r.body.assign(smallPng.begin(), smallPng.end());
    } else if (request.path == "/junk.png") {
      r.body = "this is no image";
    } else {
      r.status = 404;
      r.reason = "Not Found";
    }
    return r;
  });
  ASSERT_TRUE(server.ok());

  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  std::string& c = game.create;
  c += WriteGlobal("n", Real("0"));
  c += WriteGlobal("s", Add(server.Url("/strip.png"), 3));
  c += Show("strip now ", ReadGlobal("s") + Call("sprite_get_number", 1));
  c += Show("strip exists ", ReadGlobal("s") + Call("sprite_exists", 1));
  c += Discard(Add(server.Url("/junk.png"), 1));
  c += Discard(Add(server.Url("/missing.png"), 1));
  c += WriteGlobal("b", CallWith("background_add", {Text(server.Url("/small.png")), Real("0"), Real("0")}));
  c += Show("background now ", ReadGlobal("b") + Call("background_get_width", 1));
  // A sprite replaced from a URL answers false and is filled later (the 404
  // of its first request changes nothing, whichever comes first).
  c += WriteGlobal("r", Add(server.Url("/missing.png"), 1));
  c += Show("replace ", CallWith("sprite_replace", {ReadGlobal("r"), Text(server.Url("/strip.png")), Real("3"),
                                                    Real("0"), Real("0"), Real("0"), Real("0")}));
  std::string& e = game.other[60];
  e += ShowEvent();
  e += WriteGlobal("n", ReadGlobal("n") + Real("1") + "add.v.v\n") + ReadGlobal("n") + Real("6") +
       "set.v.v cmp=eq\nbf more\ncall.i game_end argc=0\npopz.v\nmore:\n";
  game.steps = 600;
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "out.txt",
                                                 "-debugoutput", "debug.txt"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string out = ReadFileText(run / "out.txt");
  const std::string debug = ReadFileText(run / "debug.txt");
  EXPECT_NE(out.find("strip now 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("strip exists 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("background now 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("replace 0\n"), std::string::npos) << out;

  EXPECT_EQ(server.Requests().size(), 6u);
  auto events = Events(out);
  ASSERT_EQ(events.size(), 6u) << out;
  // The container has no sprites or backgrounds: the strip is sprite 0, the
  // junk 1, the missing one 2, the replaced one 3; the background is 0.
  for (const char* key : {"/strip.png 0", "/strip.png 3"}) {
    EXPECT_EQ(events[key]["http_status"], "200") << key;
    EXPECT_EQ(events[key]["status"], "0") << key;
    EXPECT_EQ(events[key]["frames"], "3") << key;
    EXPECT_EQ(events[key]["width"], "32") << key;
  }
  EXPECT_EQ(events["/junk.png 1"]["status"], "0");
  EXPECT_EQ(events["/junk.png 1"]["frames"], "0");
  EXPECT_EQ(events["/missing.png 2"]["http_status"], "404");
  EXPECT_EQ(events["/missing.png 2"]["frames"], "0");
  EXPECT_EQ(events["/missing.png 3"]["http_status"], "404");
  EXPECT_EQ(events["/small.png 0"]["bwidth"], "5");
  EXPECT_NE(debug.find("Failed to decode data in Sprite_Add " + server.Url("/junk.png")), std::string::npos) << debug;
  EXPECT_EQ(debug.find("Failed to decode data in Sprite_Add " + server.Url("/missing.png")), std::string::npos);
}

}  // namespace

}  // namespace QZ_UNITY_ID
