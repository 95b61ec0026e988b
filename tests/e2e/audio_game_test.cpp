// The audio layer as a bytecode game hears it: sounds played by the real
// runner into OpenAL Soft's wave writer, and the WAV read back and measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

std::string Show(const std::string& value) { return asmtext::Show("= ", value); }
std::string Discard(const std::string& value) { return asmtext::Discard(value); }

struct Played {
  RunResult run;
  std::string log;  // both consoles
  HeardSound heard;
};

// Plays the game with its output going to out.wav; the consoles' logs and the
// WAV come back.
Played Play(const RunFolder& run, AudioGame& game, std::vector<std::string> extraArgs = {}) {
  Played p;
  for (const char* name : {"out.txt", "debug.txt", "out.wav"}) std::filesystem::remove(run / name);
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

// The values the game printed with Show, in order.
std::vector<std::string> Printed(const std::string& log) {
  std::vector<std::string> values;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("= ", 0) == 0) values.push_back(line.substr(2));
  }
  return values;
}

// A tone encoded as Ogg Vorbis in the run's folder; its bytes.
std::vector<uint8_t> OggTone(const RunFolder& run, const std::string& name, double frequency, double seconds) {
  const std::string wav = run / (name + ".wav");
  EXPECT_TRUE(Audio_WriteBytes(wav, Audio_ToneWav(frequency, seconds)));
  EXPECT_TRUE(Audio_EncodeOgg(wav, run / (name + ".ogg"))) << "oggenc (Debian's vorbis-tools) is needed";
  std::filesystem::remove(wav);
  return Audio_ReadBytes(run / (name + ".ogg"));
}

std::vector<uint8_t> Mp3Tone(const RunFolder& run, const std::string& name, double frequency, double seconds) {
  const std::string wav = run / (name + ".wav");
  EXPECT_TRUE(Audio_WriteBytes(wav, Audio_ToneWav(frequency, seconds)));
  EXPECT_TRUE(Audio_EncodeMp3(wav, run / (name + ".mp3"))) << "lame is needed";
  std::filesystem::remove(wav);
  return Audio_ReadBytes(run / (name + ".mp3"));
}

// The level of a frequency over a stretch of seconds of what was heard.
double Level(const HeardSound& heard, double from, double to, double frequency) {
  return Audio_ToneLevel(heard, static_cast<size_t>(from * heard.rate), static_cast<size_t>(to * heard.rate), frequency);
}

// The pitches (of those given) that fill tenth-second windows of the loud
// span, in the order they come, each counted once it lasts three windows.
std::vector<double> PitchesInOrder(const HeardSound& heard, const LoudSpan& loud, const std::vector<double>& pitches) {
  std::vector<double> order;
  const size_t window = static_cast<size_t>(heard.rate / 10);
  double current = 0.0;
  int run = 0;
  for (size_t at = loud.first; at + window <= loud.last; at += window) {
    const double f = Audio_ZeroCrossingFrequency(heard, at, at + window);
    double match = 0.0;
    for (double pitch : pitches) {
      if (std::abs(f - pitch) < 10.0) match = pitch;
    }
    run = match == current ? run + 1 : 1;
    current = match;
    if (run == 3 && match != 0.0 && (order.empty() || order.back() != match)) order.push_back(match);
  }
  return order;
}

std::string PlayCall(int sound, int loop = 0) {
  return Real(std::to_string(loop)) + Real("1") + Real(std::to_string(sound)) + Call("audio_play_sound", 3);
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

TEST(AudioGame, OggSoundsPlayFromMemoryAndStreamFromTheProgramFolder) {
  struct Case {
    int flags;
    double frequency;
  };
  for (const Case c : {Case{102, 440.0}, Case{100, 660.0}, Case{103, 550.0}}) {
    RunFolder run;
    AudioGame game;
    const std::vector<uint8_t> ogg = OggTone(run, "tone", c.frequency, 1.0);
    game.sounds = {Sound("snd_ogg", c.flags, c.flags == 100 ? -1 : 0, "tone.ogg")};
    if (c.flags != 100) game.audio = {ogg};
    game.create = Discard(PlayCall(0));
    game.steps = 60;
    const Played p = Play(run, game);
    ASSERT_TRUE(p.heard.ok) << c.flags;
    const LoudSpan loud = Audio_FindLoud(p.heard, 0.05);
    EXPECT_NEAR(loud.Seconds(p.heard.rate), 1.0, 0.06) << c.flags;
    EXPECT_NEAR(Audio_ZeroCrossingFrequency(p.heard, loud.first, loud.last), c.frequency, 5.0) << c.flags;
    if (c.flags == 103) {
      EXPECT_NE(p.log.find("Decoding ogg tone.ogg ...\n"), std::string::npos) << p.log;
    }
  }
}

TEST(AudioGame, ALoopingStreamLoopsWithoutAGap) {
  RunFolder run;
  AudioGame game;
  OggTone(run, "loop", 440.0, 0.25);
  game.sounds = {Sound("snd_loop", 100, -1, "loop.ogg")};
  game.create = WriteGlobal("v", PlayCall(0, 1));
  game.timed = {{45, Discard(ReadGlobal("v") + Call("audio_stop_sound", 1))}};
  game.steps = 60;
  const Played p = Play(run, game);
  ASSERT_TRUE(p.heard.ok);
  const LoudSpan loud = Audio_FindLoud(p.heard, 0.05);
  // Played for 1.5 s (45 steps at 30), a quarter-second loop six times over;
  // frames of a busy machine come late and stretch it. The stop ends it while
  // the game still runs: 15 more steps, at least half a second, are silent.
  EXPECT_GT(loud.Seconds(p.heard.rate), 1.35);
  EXPECT_GT(p.heard.samples.size(), loud.last + static_cast<size_t>(p.heard.rate * 0.3));
  const size_t block = static_cast<size_t>(p.heard.rate / 100);
  // Every 10 ms between the first and the last (which hold the edges) is loud.
  for (size_t at = loud.first + block; at + 2 * block <= loud.last; at += block) {
    ASSERT_GT(Audio_Rms(p.heard, at, at + block), 0.1) << "a gap at " << static_cast<double>(at) / p.heard.rate;
  }
  EXPECT_NEAR(Audio_ZeroCrossingFrequency(p.heard, loud.first, loud.last), 440.0, 5.0);
}

TEST(AudioGame, AGainFadeFallsToSilenceWithinASecond) {
  RunFolder run;
  AudioGame game;
  game.sounds = {Sound("snd_tone", 0, 0)};
  game.audio = {Audio_ToneWav(440.0, 3.0)};
  game.create = WriteGlobal("v", PlayCall(0)) +
                Discard(Real("1000") + Real("0") + ReadGlobal("v") + Call("audio_sound_gain", 3));
  game.steps = 90;
  const Played p = Play(run, game);
  ASSERT_TRUE(p.heard.ok);
  const LoudSpan loud = Audio_FindLoud(p.heard, 0.02);
  const double start = static_cast<double>(loud.first) / p.heard.rate;
  const double span = loud.Seconds(p.heard.rate);
  // A three-second sound heard for about one: the fade counts game frames, so
  // on a busy machine whose frames come late it stretches, but it always ends
  // well before the sound would.
  EXPECT_GT(span, 0.7);
  EXPECT_LT(span, 2.4);
  // Falling all the way: loud at first, never louder, lower near the end,
  // then silent while the sound would still play. (Frames that stall hold the
  // gain for a while, so the fall need not be even in time.)
  const double first = Level(p.heard, start, start + 0.1, 440.0);
  const double middle = Level(p.heard, start + span * 0.45, start + span * 0.55, 440.0);
  const double late = Level(p.heard, start + span * 0.8, start + span * 0.9, 440.0);
  EXPECT_GT(first, 0.1);
  EXPECT_LT(middle, first * 1.05);
  EXPECT_GT(middle, late);
  EXPECT_LT(late, first * 0.6);
  EXPECT_LT(Level(p.heard, start + span + 0.1, start + 2.9, 440.0), 0.002);
}

TEST(AudioGame, AnAudioGroupLoadsOnItsThreadAndAnnouncesItself) {
  RunFolder run;
  AudioGame game;
  game.groups = {"audiogroup_default", "audiogroup_music"};
  game.sounds = {Sound("snd_default", 0, 0), Sound("snd_music", 0, 0)};
  game.sounds[1].group = 1;
  game.audio = {Audio_ToneWav(330.0, 0.2)};
  ASSERT_TRUE(mkgame::WriteFile(run / "audiogroup1.dat", mkgame::BuildAudioGroupFile({Audio_ToneWav(660.0, 0.5)})));
  game.create = Show(PlayCall(1)) + Show(Real("1") + Call("audio_group_load", 1)) +
                Show(Real("1") + Call("audio_group_load", 1)) + Show(Real("0") + Call("audio_group_load", 1)) +
                Show(Real("0") + Call("audio_group_is_loaded", 1)) +
                Show(Real("0") + Call("audio_group_load_progress", 1)) + Show(Real("1") + Call("audio_group_name", 1));
  game.other[72] = Show(Text("type") + Read("async_load") + Call("ds_map_find_value", 2)) +
                   Show(Text("group_id") + Read("async_load") + Call("ds_map_find_value", 2)) +
                   Show(Real("1") + Call("audio_group_is_loaded", 1)) +
                   Show(Real("1") + Call("audio_group_load_progress", 1)) + Discard(PlayCall(1));
  game.steps = 45;
  Played p = Play(run, game);
  EXPECT_EQ(Printed(p.log), (std::vector<std::string>{"-1", "1", "0", "0", "1", "100", "audiogroup_music",
                                                      "audiogroup_load", "1", "1", "100"}))
      << p.log;
  EXPECT_TRUE(InOrder(p.log, {"Audio group 1 -> Loading...\n", "Audio group 1 -> Loaded\n"})) << p.log;
  EXPECT_NE(p.log.find("snd_music: Audio Group 1 is not loaded\n"), std::string::npos);
  ASSERT_TRUE(p.heard.ok);
  const LoudSpan loud = Audio_FindLoud(p.heard, 0.05);
  EXPECT_NEAR(loud.Seconds(p.heard.rate), 0.5, 0.05);
  EXPECT_NEAR(Audio_ZeroCrossingFrequency(p.heard, loud.first, loud.last), 660.0, 8.0);

  // A file that is no group file, and no file at all.
  std::vector<uint8_t> bad = mkgame::BuildAudioGroupFile({Audio_ToneWav(660.0, 0.1)});
  bad[8] = 'X';
  ASSERT_TRUE(mkgame::WriteFile(run / "audiogroup1.dat", bad));
  game.create = Show(Real("1") + Call("audio_group_load", 1));
  game.other.clear();
  game.steps = 3;
  p = Play(run, game);
  EXPECT_EQ(Printed(p.log), (std::vector<std::string>{"0"})) << p.log;
  EXPECT_NE(p.log.find("Format error loading audiogroup1.dat\n"), std::string::npos) << p.log;
  std::filesystem::remove(run / "audiogroup1.dat");
  p = Play(run, game);
  EXPECT_EQ(Printed(p.log), (std::vector<std::string>{"0"})) << p.log;
  EXPECT_NE(p.log.find("Failed to load audiogroup1.dat\n"), std::string::npos) << p.log;
}

TEST(AudioGame, WhatTheAudioFunctionsSayAndAnswer) {
  RunFolder run;
  AudioGame game;
  game.sounds = {Sound("snd_stereo", 0, 0), Sound("snd_gone", 100, -1, "gone.ogg")};
  game.audio = {Audio_ToneWav(440.0, 1.0, 44100, 2)};
  game.create = Discard(Real("1") + Call("audio_channel_num", 1)) + Show(PlayCall(999)) +
                Show(Real("0") + Call("audio_sound_length", 1)) + Discard(PlayCall(1)) +
                Discard(Real("0") + Real("0") + Call("audio_play_music", 2)) + Show(Call("audio_system", 0)) +
                Show(Real("12345") + Call("audio_get_name", 1)) + Show(Call("audio_get_recorder_count", 0)) +
                Show(Real("0") + Call("audio_start_recording", 1)) + Show(Real("0") + Call("audio_stop_recording", 1));
  // Buffer sounds: 16-bit stereo, a second at 22050 Hz.
  game.create += WriteGlobal("b", Real("1") + Real("0") + Real("88200") + Call("buffer_create", 3)) +
                 Show(Real("1") + Real("0") + Real("0") + Real("22050") + Real("4") + ReadGlobal("b") +
                      Call("audio_create_buffer_sound", 6) + Call("audio_sound_length", 1));
  game.steps = 3;
  const Played p = Play(run, game);
  EXPECT_EQ(Printed(p.log),
            (std::vector<std::string>{"0", "1", "1", "<undefined>", "0", "-1", "-1", "1"}))
      << p.log;
  EXPECT_TRUE(InOrder(p.log, {"Audio setting channel count to 2\n", "Error: no sound exists for soundid 999\n",
                              "COggAudio::PlaySound- could not find audio file for sound gone.ogg\n",
                              "audio_play_music :: deprecated function\n",
                              "audio_start_recording: device 0 not available\n",
                              "audio_stop_recording : recorder 0 is not currently recording\n"}))
      << p.log;
}

TEST(AudioGame, AFullPoolStealsTheEarliestLowerVoiceAndIdsNeverRepeat) {
  RunFolder run;
  AudioGame game;
  game.sounds = {Sound("snd_tone", 0, 0)};
  game.audio = {Audio_ToneWav(440.0, 2.0)};
  auto play = [](const std::string& priority) {
    return Real("0") + Real(priority) + Real("0") + Call("audio_play_sound", 3);
  };
  game.create = Discard(Real("2") + Call("audio_channel_num", 1)) + WriteGlobal("a", play("5")) +
                WriteGlobal("b", play("5")) + Show(ReadGlobal("a")) + Show(ReadGlobal("b")) + Show(play("5")) +
                Show(play("6")) + Show(ReadGlobal("a") + Call("audio_is_playing", 1)) +
                Show(ReadGlobal("b") + Call("audio_is_playing", 1));
  game.steps = 3;
  const Played p = Play(run, game);
  EXPECT_EQ(Printed(p.log), (std::vector<std::string>{"400001", "400002", "-1", "400003", "0", "1"})) << p.log;
}

TEST(AudioGame, WithNoAudioTheFunctionsKeepTheCallersResult) {
  RunFolder run;
  AudioGame game;
  game.sounds = {Sound("snd_tone", 0, 0)};
  game.audio = {Audio_ToneWav(440.0, 0.5)};
  game.create = Show(PlayCall(0)) + Show(Call("audio_system", 0)) + Show(Real("0") + Call("audio_sound_length", 1)) +
                Show(Real("0") + Call("audio_stop_recording", 1));
  game.steps = 20;
  const Played p = Play(run, game, {"-noaudio"});
  // The caller's result starts as 0 (a play would give a voice id, the system
  // 1 and the length 0.5).
  EXPECT_EQ(Printed(p.log), (std::vector<std::string>{"0", "0", "0", "-1"})) << p.log;
  EXPECT_LT(Audio_FindLoud(p.heard, 0.05).Seconds(44100), 0.01);
}

TEST(AudioGame, QueuedBuffersAreReportedAsTheyFinishAndWhenTheQueueGoes) {
  RunFolder run;
  AudioGame game;
  // Two buffers of a tenth of a second and one of five seconds (16-bit mono).
  std::string code = WriteGlobal("q", Real("0") + Real("22050") + Real("4") + Call("audio_create_play_queue", 3));
  for (const auto& [name, bytes] : {std::pair<std::string, int>{"a", 4410}, {"b", 4410}, {"c", 220500}}) {
    code += WriteGlobal(name, Real("1") + Real("0") + Real(std::to_string(bytes)) + Call("buffer_create", 3));
    code += Show(Real("0") + Real("0") + ReadGlobal(name) + ReadGlobal("q") + Call("audio_queue_sound", 4) +
                 ReadGlobal("q") + Call("audio_get_name", 1) + "popz.v\n");
  }
  game.create = code + Discard(Real("0") + Real("1") + ReadGlobal("q") + Call("audio_play_sound", 3));
  game.other[74] = Show(Text("buffer_id") + Read("async_load") + Call("ds_map_find_value", 2)) +
                   Show(Text("queue_shutdown") + Read("async_load") + Call("ds_map_find_value", 2));
  game.timed = {{20, Discard(ReadGlobal("q") + Call("audio_free_play_queue", 1))}};
  game.steps = 25;
  const Played p = Play(run, game);
  const std::vector<std::string> printed = Printed(p.log);
  // Three queued voices (the same id), then buffers 0 and 1 as they finish, then 2 with the queue.
  ASSERT_EQ(printed.size(), 9u) << p.log;
  EXPECT_EQ(printed[0], printed[1]);
  EXPECT_EQ(printed[1], printed[2]);
  EXPECT_EQ(std::vector<std::string>(printed.begin() + 3, printed.end()),
            (std::vector<std::string>{"0", "0", "1", "0", "2", "1"}));
}

TEST(AudioGame, LegacyMusicPlaysMp3FilesThroughTheMediaLayer) {
  RunFolder run;
  AudioGame game;
  game.newAudio = false;
  Mp3Tone(run, "first", 440.0, 3.0);
  Mp3Tone(run, "second", 660.0, 3.0);
  Mp3Tone(run, "theme", 550.0, 10.0);  // plays on to the end unless stopped
  auto music = [](const std::string& name, const std::string& file, const std::string& type) {
    mkgame::SoundFields s = Sound(name, 1, -1, file);
    s.type = type;
    return s;
  };
  game.sounds = {music("snd_first", "first.mp3", ".mp3"), music("snd_second", "second.mp3", ".mp3"),
                 music("snd_theme", "theme.mid", ".mid")};
  const std::string status = Show(Text("status MediaFile1 mode") + Call("MCI_command", 1));
  game.create = Discard(Real("0") + Call("sound_play", 1)) + status + Show(Real("0") + Call("sound_isplaying", 1));
  game.timed = {{30, Discard(Real("1") + Call("sound_play", 1)) + status +
                         Show(Text("status MediaFile2 mode") + Call("MCI_command", 1)) +
                         Show(Real("0") + Call("sound_isplaying", 1))},
                {60, Discard(Real("2") + Call("sound_play", 1)) + status + Show(Real("2") + Call("sound_isplaying", 1))},
                {90, Discard(Real("2") + Call("sound_stop", 1)) + status}};
  game.steps = 120;
  const Played p = Play(run, game);
  const std::vector<std::string> printed = Printed(p.log);
  ASSERT_EQ(printed.size(), 8u) << p.log;
  EXPECT_EQ(printed[0], "playing");
  EXPECT_EQ(printed[1], "1");
  EXPECT_EQ(printed[2], "playing");  // the second file again under alias 1
  EXPECT_EQ(printed[3], "The device named in the command is not open.");
  EXPECT_EQ(printed[4], "0");
  EXPECT_EQ(printed[5], "playing");  // theme.mid played as theme.mp3
  EXPECT_EQ(printed[6], "1");
  EXPECT_EQ(printed[7], "The device named in the command is not open.");
  EXPECT_TRUE(InOrder(p.log, {"Sound_Init()\n", "Wave_Init()\n"})) << p.log;
  EXPECT_EQ(p.log.find("Audio_Load()"), std::string::npos);
  ASSERT_TRUE(p.heard.ok);
  // Each stretch of music at its own pitch, in order, a second of each at 30
  // steps a second (so that the last still lasts its three windows when a busy
  // machine is slow to start decoding it), then silence after the stop for the
  // last second of the game. A busy machine's late frames only lengthen both.
  const LoudSpan loud = Audio_FindLoud(p.heard, 0.05);
  EXPECT_GT(loud.Seconds(p.heard.rate), 2.8);
  EXPECT_GT(static_cast<double>(p.heard.samples.size() - loud.last) / p.heard.rate, 0.6);
  EXPECT_EQ(PitchesInOrder(p.heard, loud, {440.0, 660.0, 550.0}), (std::vector<double>{440.0, 660.0, 550.0}));
}

TEST(AudioGame, WithoutACdDriveTheCdFunctionsAnswerZero) {
  RunFolder run;
  AudioGame game;
  game.create = Show(Call("cd_present", 0)) + Show(Call("cd_number", 0)) + Show(Call("cd_track", 0)) +
                Show(Call("cd_position", 0)) + Discard(Real("2") + Real("1") + Call("cd_play", 2)) +
                Show(Call("cd_playing", 0));
  game.steps = 2;
  const Played p = Play(run, game);
  EXPECT_EQ(Printed(p.log), (std::vector<std::string>{"0", "0", "0", "0", "0"})) << p.log;
}

// OpenAL with no driver to open a device with: the failure is told once, not
// every frame, and the game plays on without sound.
TEST(AudioGame, WithoutASoundDeviceTheFailureIsToldOnceAndTheGameRunsSilent) {
  RunFolder run;
  AudioGame game;
  game.sounds = {Sound("snd_tone", 0, 0)};
  game.audio = {Audio_ToneWav(440.0, 0.5)};
  game.create = Discard(PlayCall(0, 1));
  game.step = Discard(Real("0") + Call("audio_is_playing", 1));
  game.steps = 90;
  game.timed = {{89, Show(Text("still running"))}};
  ASSERT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win"};
  options.env = {"ALSOFT_DRIVERS=no-such-driver", "ALSOFT_CONF=" + (run / "none.conf"), "DISPLAY=",
                 "WAYLAND_DISPLAY="};
  const RunResult r = run.Run(kRunner, options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("= still running\n"), std::string::npos) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 3000));
  size_t told = 0, failures = 0;
  std::istringstream lines(r.out + r.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("audio device could not be opened") != std::string::npos) ++told;
    if (line.find("OpenAL error") != std::string::npos || line.find("AL Error") != std::string::npos) ++failures;
  }
  EXPECT_EQ(told, 1u) << r.out;
  EXPECT_EQ(failures, 0u) << r.out.substr(0, 3000);
}

}  // namespace

}  // namespace QZ_UNITY_ID
