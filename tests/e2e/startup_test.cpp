// What every game pays for at start: the run-time links the system's shared
// libraries the ordinary way, and the loader starts them with every run; the
// window and sound libraries that a run without a window or sound never needs
// (SDL and SDL2_image, GL and EGL, OpenAL and ALUT) and the HLSL module are
// loaded by the first game code that needs them. A run-time without its HLSL
// module plays on, its shaders not compiled. The dynamic loader's own report
// (LD_DEBUG=libs) names each library it starts. Nor does a game that plays
// nothing open the audio device (OpenAL's wave writer, which starts its file
// with the device, shows when it opens).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/audio_files.h"
#include "support/audio_game.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;

const std::string kRunner = QZ_RUNNER_PATH;

const char* const kOnDemand[] = {"libSDL2",   "libSDL2_image", "libEGL",   "libGL",
                                 "libopenal", "libalut",       "libasound", "libsndio",
                                 QZ_HLSL_MODULE_FILE};

// The system's own shared copies of what the run-time links: a security fix
// of a decoder of untrusted bytes reaches players with the system's updates.
const char* const kLinked[] = {"libstdc++.so", "libm.so",       "libz.so",        "libpng16.so",  "libjpeg.so",
                               "libgif.so",    "libjson-c.so",  "libvorbisidec.so", "libogg.so",  "libfreetype.so",
                               "libzip.so",    "libcurl.so",    "libffi.so",      "libmpg123.so", "libutf8proc.so",
                               "libbox2d.so",  "libspirv-cross-c-shared.so", "libstb.so", "libX11.so"};

struct Started {
  std::string out;
  std::string debug;  // the run-time's own messages
  std::string err;
  int exitCode = -1;
};

// Runs a one-room game whose creation code is the program, then ends it.
Started PlayGame(const std::string& program, const std::vector<mkgame::ShaderFields>& shaders = {},
                 const std::string& runner = kRunner) {
  RunFolder run;
  OneRoomGame game;
  game.header.gameName = "Startup";
  game.code = {{"gml_RoomCC_rm_main_Create", program + Discard(CallWith("game_end", {}))}};
  game.shaders = shaders;
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  const RunResult r =
      run.Run(runner, {.args = {"-game", "game.win", "-headless", "-output", "out.txt", "-debugoutput", "debug.txt"},
                       // OpenAL's sound-server output loads libraries
                       // of its own (a decoder among them): the null one
                       // loads none.
                       .env = {"LD_DEBUG=libs", "DISPLAY=", "WAYLAND_DISPLAY=", "ALSOFT_DRIVERS=null"}});
  return {ReadFileText(run / "out.txt"), ReadFileText(run / "debug.txt"), r.err, r.exitCode};
}

// A pair of programs that compiles; its vertex program comes first.
mkgame::ShaderFields ColourShader() {
  mkgame::ShaderFields shader;
  shader.name = "sh_colour";
  shader.kind = 2;
  shader.texts[4] = "float4 main(float4 pos : POSITION) : POSITION { return pos; }\n";
  shader.texts[5] = "float4 main() : COLOR0 { return float4(1, 0, 0, 1); }\n";
  return shader;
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
  ASSERT_TRUE(Loaded(s.err, "libc.so")) << s.err.substr(0, 2000);
  for (const char* library : kOnDemand) EXPECT_FALSE(Loaded(s.err, library)) << library;
  for (const char* library : kLinked) EXPECT_TRUE(Loaded(s.err, library)) << library;
}

// The first call that needs one loads it, and not the others.
TEST(Startup, TheFirstCallThatNeedsALibraryLoadsIt) {
  const struct {
    std::string program;
    const char* library;
    const char* other;
  } cases[] = {
      {Show("supported ", CallWith("gamepad_is_supported", {})), "libSDL2", "libopenal"},
      {Show("gain ", CallWith("audio_get_master_gain", {Number(0)})), "libopenal", "libSDL2"},
  };
  for (const auto& c : cases) {
    const Started s = PlayGame(c.program);
    EXPECT_EQ(s.exitCode, 0) << c.library << ": " << s.err;
    EXPECT_TRUE(Loaded(s.err, c.library)) << c.library;
    EXPECT_FALSE(Loaded(s.err, c.other)) << c.library << " and " << c.other;
  }
}

// A game's shaders are compiled as it loads: the HLSL module comes with them.
TEST(Startup, AGameWithAShaderLoadsTheHlslModule) {
  const Started s = PlayGame(Show("compiled ", CallWith("shader_is_compiled", {Number(0)})), {ColourShader()});
  EXPECT_EQ(s.exitCode, 0) << s.err;
  EXPECT_NE(s.out.find("compiled 1"), std::string::npos) << s.out << s.debug;
  EXPECT_TRUE(Loaded(s.err, QZ_HLSL_MODULE_FILE));
  EXPECT_FALSE(Loaded(s.err, "libSDL2"));
}

// The runner alone in a folder, or beside a library that is not the HLSL
// module: its shaders do not compile, the message says why, and the game
// plays on.
TEST(Startup, WithoutItsHlslModuleAGameShowsWhyItsShadersDoNotCompileAndPlaysOn) {
  const struct {
    const char* module;  // copied in as the module; none when null
    const char* why;
  } cases[] = {
      {nullptr, ": cannot open shared object file"},
      {QZ_TEST_EXTENSION_PATH, " is not the run-time's HLSL module"},
  };
  for (const auto& c : cases) {
    const TempFolder folder;
    const std::string runner = folder / "runner";
    std::filesystem::copy_file(kRunner, runner);
    if (c.module) std::filesystem::copy_file(c.module, folder / QZ_HLSL_MODULE_FILE);
    const Started s = PlayGame(Show("compiled ", CallWith("shader_is_compiled", {Number(0)})) +
                                   Show("then ", Text("on")),
                               {ColourShader()}, runner);
    const std::string module = folder / QZ_HLSL_MODULE_FILE;
    EXPECT_EQ(s.exitCode, 0) << s.err.substr(0, 2000);
    EXPECT_TRUE(InOrder(s.out, {"compiled 0", "then on"})) << s.out;
    EXPECT_TRUE(InOrder(s.debug, {"Error in vertex shader \"sh_colour\"",
                                  "The HLSL compiler could not be loaded: " + module + c.why}))
        << s.debug;
  }
}

// Runs the audio game with OpenAL's output going to out.wav; the consoles'
// logs come back, and whether out.wav was written.
struct Heard {
  std::string log;
  bool wavWritten = false;
  HeardSound heard;
};

Heard PlayAudioGame(const RunFolder& run, AudioGame& game) {
  for (const char* name : {"out.txt", "debug.txt", "out.wav"}) std::filesystem::remove(run / name);
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.env = Audio_WaveOutputEnv(run.work(), run / "out.wav");
  options.env.push_back("DISPLAY=");
  options.env.push_back("WAYLAND_DISPLAY=");
  const RunResult r = run.Run(kRunner, options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  Heard h;
  h.log = ReadFileText(run / "out.txt") + ReadFileText(run / "debug.txt");
  h.wavWritten = std::filesystem::exists(run / "out.wav");
  h.heard = Audio_ReadWav(run / "out.wav");
  return h;
}

mkgame::SoundFields ToneSound() {
  mkgame::SoundFields s;
  s.name = "snd_tone";
  s.audioId = 0;
  return s;
}

// The device opens for a game that has sounds (while it prepares them, as it
// always did) or that calls the audio layer, and for no other.
TEST(Startup, OnlyAGameWithSoundsOrThatUsesAudioOpensTheAudioDevice) {
  const struct {
    const char* what;
    bool withSound;
    std::string create;
    bool opens;
  } cases[] = {
      {"nothing", false, Show("shown ", Number(0)), false},
      {"legacy sound names only", false, Show("exists ", CallWith("sound_exists", {Number(0)})), false},
      {"a sound it never plays", true, "", true},
      {"the listener", false, Discard(CallWith("audio_listener_position", {Number(1), Number(2), Number(3)})), true},
      {"the channel count", false, Discard(CallWith("audio_channel_num", {Number(4)})), true},
  };
  for (const auto& c : cases) {
    RunFolder run;
    AudioGame game;
    if (c.withSound) {
      game.sounds = {ToneSound()};
      game.audio = {Audio_ToneWav(440.0, 0.2)};
    }
    game.create = c.create;
    game.steps = 3;
    const Heard h = PlayAudioGame(run, game);
    EXPECT_EQ(h.wavWritten, c.opens) << c.what << "\n" << h.log;
  }
}

// A game without sounds of its own plays a tone from a buffer: heard as it
// would be with the device open from the start, and at the master gain the
// game set before the device opened.
TEST(Startup, TheFirstSoundOfAGameWithoutSoundsIsHeardAtTheMasterGainSetBeforeIt) {
  RunFolder run;
  // A second of a 440 Hz tone, 16-bit mono PCM at 44100 Hz without its header.
  const std::vector<uint8_t> wav = Audio_ToneWav(440.0, 1.0);
  ASSERT_TRUE(Audio_WriteBytes(run / "tone.raw", std::vector<uint8_t>(wav.begin() + 44, wav.end())));
  const std::string playTone =
      WriteGlobal("b", CallWith("buffer_load", {Text("tone.raw")})) +
      WriteGlobal("s", CallWith("audio_create_buffer_sound", {ReadGlobal("b"), Number(4), Number(44100), Number(0),
                                                              Number(88200), Number(0)})) +
      Show("voice ", CallWith("audio_play_sound", {ReadGlobal("s"), Number(0), Number(0)}));
  double levels[2] = {};
  for (int gained = 0; gained < 2; ++gained) {
    AudioGame game;
    game.create =
        (gained ? Discard(CallWith("audio_master_gain", {Number(0.25)})) : std::string()) + playTone;
    game.steps = 45;
    const Heard h = PlayAudioGame(run, game);
    ASSERT_TRUE(h.wavWritten) << h.log;
    EXPECT_NE(h.log.find("voice "), std::string::npos) << h.log;
    const LoudSpan loud = Audio_FindLoud(h.heard, gained ? 0.02 : 0.08);
    EXPECT_NEAR(loud.Seconds(h.heard.rate), 1.0, 0.1) << gained;
    EXPECT_NEAR(Audio_ZeroCrossingFrequency(h.heard, loud.first, loud.last), 440.0, 5.0) << gained;
    levels[gained] = Audio_ToneLevel(h.heard, loud.first, loud.last, 440.0);
  }
  ASSERT_GT(levels[0], 0.0);
  EXPECT_NEAR(levels[1] / levels[0], 0.25, 0.03);
}

}  // namespace

}  // namespace QZ_UNITY_ID
