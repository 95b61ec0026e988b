// The audio layer as a bytecode game hears it: sounds played by the real
// runner into OpenAL Soft's wave writer, and the WAV read back and measured.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/audio_files.h"
#include "support/audio_game.h"
#include "support/bytecode_text.h"
#include "support/run_process.h"

namespace {

using namespace asmtext;

const std::string kRunner = QZ_RUNNER_PATH;

std::string Show(const std::string& value) { return asmtext::Show("= ", value); }

struct Played {
  RunResult run;
  std::string log;  // both consoles
  HeardSound heard;
};

// Plays the game with its output going to out.wav; the consoles' logs and the
// WAV come back.
Played Play(const RunFolder& run, AudioGame& game, std::vector<std::string> extraArgs = {}) {
  Played p;
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  options.args.insert(options.args.end(), extraArgs.begin(), extraArgs.end());
  options.env = Audio_WaveOutputEnv(run.work(), run / "out.wav");
  options.env.push_back("DISPLAY=");
  options.env.push_back("WAYLAND_DISPLAY=");
  p.run = run.Run(kRunner, options);
  EXPECT_FALSE(p.run.timedOut);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  p.log = ReadFileText(run / "out.txt") + ReadFileText(run / "debug.txt");
  p.heard = Audio_ReadWav(run / "out.wav");
  return p;
}

mkgame::SoundFields Sound(const std::string& name, int flags, int audioId, const std::string& file = "") {
  mkgame::SoundFields s;
  s.name = name;
  s.flags = flags;
  s.audioId = audioId;
  if (!file.empty()) s.file = file;
  return s;
}

TEST(AudioGame, AWavToneIsHeardForItsLength) {
  RunFolder run;
  AudioGame game;
  game.sounds = {Sound("snd_tone", 0, 0)};
  game.audio = {Audio_ToneWav(440.0, 1.0)};
  game.groups = {"audiogroup_default"};
  game.create = Discard(Real("0") + Real("1") + Real("0") + Call("audio_play_sound", 3));
  game.steps = 60;
  const Played p = Play(run, game);
  EXPECT_TRUE(InOrder(p.log, {"Audio_Load()", "AudioGroup_Load()", "Audio_WAVs()", "Sound_Prepare() "})) << p.log;
  EXPECT_EQ(p.log.find("Sound_Init()"), std::string::npos);
  ASSERT_TRUE(p.heard.ok);
  const LoudSpan loud = Audio_FindLoud(p.heard, 0.05);
  EXPECT_NEAR(loud.Seconds(p.heard.rate), 1.0, 0.05);
  EXPECT_NEAR(Audio_ZeroCrossingFrequency(p.heard, loud.first, loud.last), 440.0, 5.0);
}

}  // namespace
