// What every game pays for at start: the libraries that only some games need
// (the controller layer's SDL, archives, off-screen GL, shader translation,
// TrueType fonts, MP3 music) are loaded by the first game code that needs
// them, not by the start of every run. The dynamic loader's own report
// (LD_DEBUG=libs) names each library it starts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace {

using namespace asmtext;

const std::string kRunner = QZ_RUNNER_PATH;

const char* const kOnDemand[] = {"libSDL2", "libzip", "libEGL", "libspirv-cross", "libfreetype", "libmpg123"};

struct Started {
  std::string out;
  std::string err;
  int exitCode = -1;
};

// Runs a one-room game whose creation code is the program, then ends it.
Started PlayGame(const std::string& program) {
  RunFolder run;
  OneRoomGame game;
  game.header.gameName = "Startup";
  game.code = {{"gml_RoomCC_rm_main_Create", program + Discard(CallWith("game_end", {}))}};
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  const RunResult r = run.Run(kRunner, {.args = {"-game", "game.win", "-headless", "-output", "out.txt"},
                                        // OpenAL's sound-server output loads libraries
                                        // of its own (a decoder among them): the null one
                                        // loads none.
                                        .env = {"LD_DEBUG=libs", "DISPLAY=", "WAYLAND_DISPLAY=",
                                                "ALSOFT_DRIVERS=null"}});
  return {ReadFileText(run / "out.txt"), r.err, r.exitCode};
}

// The loader started the library: "calling init: <path>/<library>...".
bool Loaded(const std::string& report, const std::string& library) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("calling init: ");
    if (at != std::string::npos && line.find("/" + library, at) != std::string::npos) return true;
  }
  return false;
}

TEST(Startup, AGameThatNeedsNoneOfThemLoadsNoneOfTheOnDemandLibraries) {
  const Started s = PlayGame(Show("shown ", Number(0)));
  EXPECT_EQ(s.exitCode, 0) << s.err;
  EXPECT_NE(s.out.find("shown 0"), std::string::npos) << s.out;
  // The report is there at all: the run-time's own libraries are started.
  ASSERT_TRUE(Loaded(s.err, "libopenal")) << s.err.substr(0, 2000);
  for (const char* library : kOnDemand) EXPECT_FALSE(Loaded(s.err, library)) << library;
}

// The first call that needs one loads it, and not the others.
TEST(Startup, TheFirstCallThatNeedsALibraryLoadsIt) {
  const struct {
    std::string program;
    const char* library;
    const char* other;
  } cases[] = {
      {Show("supported ", CallWith("gamepad_is_supported", {})), "libSDL2", "libzip"},
      {Show("unpacked ", CallWith("zip_unzip", {Text("missing.zip"), Text("out")})), "libzip", "libSDL2"},
  };
  for (const auto& c : cases) {
    const Started s = PlayGame(c.program);
    EXPECT_EQ(s.exitCode, 0) << c.library << ": " << s.err;
    EXPECT_TRUE(Loaded(s.err, c.library)) << c.library;
    EXPECT_FALSE(Loaded(s.err, c.other)) << c.library << " and " << c.other;
  }
}

}  // namespace
