// Sync groups and the audio debug views as a bytecode game on the runner:
// what a looping group sounds like through OpenAL Soft's wave writer, and
// what the overlay draws of the playing sources and of a group.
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
#include "support/golden_image.h"
#include "support/run_process.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace asmtext;

const std::string kRunner = QZ_RUNNER_PATH;

std::vector<uint8_t> OggTone(const RunFolder& run, const std::string& name, double frequency, double seconds) {
  const std::string wav = run / (name + ".wav");
  EXPECT_TRUE(Audio_WriteBytes(wav, Audio_ToneWav(frequency, seconds)));
  EXPECT_TRUE(Audio_EncodeOgg(wav, run / (name + ".ogg"))) << "oggenc (Debian's vorbis-tools) is needed";
  return Audio_ReadBytes(run / (name + ".ogg"));
}

mkgame::SoundFields Sound(const std::string& name, int flags, int audioId) {
  mkgame::SoundFields s;
  s.name = name;
  s.flags = flags;
  s.audioId = audioId;
  return s;
}

// Two Ogg members kept compressed in memory (220 Hz for 0.7 s and 440 Hz for
// 0.3 s) and a plain WAV tone.
void AddSounds(const RunFolder& run, AudioGame& game) {
  game.sounds = {Sound("snd_low", 102, 0), Sound("snd_high", 102, 1), Sound("snd_plain", 0, 2)};
  game.audio = {OggTone(run, "low", 220.0, 0.7), OggTone(run, "high", 440.0, 0.3), Audio_ToneWav(660.0, 0.5)};
  game.groups = {"audiogroup_default"};
}

std::string Global(const std::string& name, const std::string& value) { return WriteGlobal(name, value); }
std::string Group() { return ReadGlobal("g"); }

// Creates looping group g with both Ogg members, then the extra code, then
// starts it.
std::string LoopingGroup(const std::string& beforeStart = "") {
  return Global("g", CallWith("audio_create_sync_group", {Real("1")})) +
         Discard(CallWith("audio_play_in_sync_group", {Group(), Real("0")})) +
         Discard(CallWith("audio_play_in_sync_group", {Group(), Real("1")})) + beforeStart +
         Discard(CallWith("audio_start_sync_group", {Group()}));
}

struct Played {
  RunResult run;
  std::string log;
  HeardSound heard;
};

Played Play(const RunFolder& run, AudioGame& game, bool hear) {
  Played p;
  EXPECT_TRUE(mkgame::WriteFile(run / "game.win", game.Build()));
  RunOptions options;
  options.args = {"-game", "game.win", "-output", "out.txt", "-debugoutput", "debug.txt"};
  if (hear) {
    options.env = Audio_WaveOutputEnv(run.work(), run / "out.wav");
  } else {
    options.env = {"ALSOFT_DRIVERS=null"};
  }
  options.env.push_back("DISPLAY=");
  options.env.push_back("WAYLAND_DISPLAY=");
  p.run = run.Run(kRunner, options);
  EXPECT_FALSE(p.run.timedOut);
  EXPECT_EQ(p.run.exitCode, 0) << p.run.out << p.run.err;
  p.log = ReadFileText(run / "out.txt") + ReadFileText(run / "debug.txt");
  if (hear) p.heard = Audio_ReadWav(run / "out.wav");
  return p;
}

double Level(const HeardSound& heard, double from, double to, double frequency) {
  return Audio_ToneLevel(heard, static_cast<size_t>(from * heard.rate), static_cast<size_t>(to * heard.rate), frequency);
}

TEST(SyncGroupGame, MembersOfDifferentLengthsEachLoopOnTheirOwn) {
  RunFolder run;
  AudioGame game;
  AddSounds(run, game);
  game.create = LoopingGroup();
  game.steps = 75;  // 2.5 s
  const Played p = Play(run, game, true);
  ASSERT_TRUE(p.heard.ok) << p.log;
  const LoudSpan loud = Audio_FindLoud(p.heard, 0.05);
  const double start = static_cast<double>(loud.first) / p.heard.rate;
  // Both tones sound together all along: the short one past its own end, the
  // long one past its own, and both past the group's first chunks.
  for (double at : {0.1, 0.4, 0.8, 1.3, 1.8}) {
    EXPECT_GT(Level(p.heard, start + at, start + at + 0.2, 220.0), 0.05) << at;
    EXPECT_GT(Level(p.heard, start + at, start + at + 0.2, 440.0), 0.05) << at;
  }
  EXPECT_EQ(p.log.find("ov_read error"), std::string::npos) << p.log;
}

TEST(SyncGroupGame, ASilentMemberJoinsWhenItsGainRises) {
  RunFolder run;
  AudioGame game;
  AddSounds(run, game);
  game.create = LoopingGroup(Discard(CallWith("audio_sound_gain", {Real("1"), Real("0"), Real("0")})));
  game.timed = {{45, Discard(CallWith("audio_sound_gain", {Real("1"), Real("1"), Real("0")}))}};
  game.steps = 150;  // 5 s; the gain rises at 1.5 s
  const Played p = Play(run, game, true);
  ASSERT_TRUE(p.heard.ok) << p.log;
  const LoudSpan loud = Audio_FindLoud(p.heard, 0.05);
  const double start = static_cast<double>(loud.first) / p.heard.rate;
  EXPECT_GT(Level(p.heard, start + 0.2, start + 1.0, 220.0), 0.05);
  EXPECT_LT(Level(p.heard, start + 0.2, start + 1.0, 440.0), 0.01);
  // Mixed two chunks ahead and ramped over the next, the raised member is
  // heard in full 2.3 s after the rise, before the last 0.9 s of the sound
  // (taken from the recorded samples: a slow machine's game runs longer).
  const double end = static_cast<double>(loud.last) / p.heard.rate;
  EXPECT_GT(Level(p.heard, end - 0.9, end - 0.1, 440.0), 0.05);
  EXPECT_GT(Level(p.heard, end - 0.9, end - 0.1, 220.0), 0.05);
}

TEST(SyncGroupGame, AGainChangeRampsWithoutAClick) {
  RunFolder run;
  AudioGame game;
  AddSounds(run, game);
  // The low member alone, its gain dropped to a fifth at 0.5 s.
  game.create = Global("g", CallWith("audio_create_sync_group", {Real("1")})) +
                Discard(CallWith("audio_play_in_sync_group", {Group(), Real("0")})) +
                Discard(CallWith("audio_start_sync_group", {Group()}));
  game.timed = {{15, Discard(CallWith("audio_sound_gain", {Real("0"), Real("0.2"), Real("0")}))}};
  game.steps = 120;
  const Played p = Play(run, game, true);
  ASSERT_TRUE(p.heard.ok) << p.log;
  const LoudSpan loud = Audio_FindLoud(p.heard, 0.01);
  ASSERT_GT(loud.last, loud.first + p.heard.rate * 3);
  // A 220 Hz tone of amplitude 0.5 moves at most about 0.016 from one sample
  // to the next; a step in the gain would jump by up to 0.4. The last tenth
  // of a second is left out: the game's end stops the source where it is.
  // So are the edges of silence that a machine too busy to feed the source
  // in time leaves (the mixer then writes exact zeros).
  float largest = 0.0f;
  size_t at = 0;
  for (size_t i = loud.first + 1; i < loud.last - static_cast<size_t>(p.heard.rate / 10); ++i) {
    if (p.heard.samples[i] == 0.0f || p.heard.samples[i - 1] == 0.0f) continue;
    const float jump = std::abs(p.heard.samples[i] - p.heard.samples[i - 1]);
    if (jump > largest) {
      largest = jump;
      at = i;
    }
  }
  EXPECT_LT(largest, 0.05f) << "at " << static_cast<double>(at - loud.first) / p.heard.rate << " s of "
                            << static_cast<double>(loud.last - loud.first) / p.heard.rate << " s; " << p.log;
  // The gain did fall: the first chunk, mixed before the change, against the
  // last half second heard. The group mixes two chunks (0.74 s each) ahead
  // and ramps over the next, so the fall has ended 2.3 s after the change;
  // the game runs 3.5 s past it, longer when the machine is slow, and the
  // recording keeps pace with the clock: both spans are taken from the
  // recorded samples, not from when the game ran.
  const size_t tenth = static_cast<size_t>(p.heard.rate / 10);
  const size_t half = static_cast<size_t>(p.heard.rate / 2);
  const double first = Audio_ToneLevel(p.heard, loud.first + tenth, loud.first + tenth + half, 220.0);
  const double last = Audio_ToneLevel(p.heard, loud.last - tenth - half, loud.last - tenth, 220.0);
  EXPECT_LT(last, first * 0.5) << "first " << first << ", last " << last;
}

TEST(SyncGroupGame, GroupsAnswerForTheirMembersAndTheirSlots) {
  RunFolder run;
  AudioGame game;
  AddSounds(run, game);
  game.create = Show("= ", CallWith("audio_create_sync_group", {Real("1")})) +
                Show("= ", CallWith("audio_create_sync_group", {Real("0")})) +
                Discard(CallWith("audio_destroy_sync_group", {Real("0")})) +
                Global("g", CallWith("audio_create_sync_group", {Real("1")})) + Show("= ", Group()) +
                Show("= ", CallWith("audio_play_in_sync_group", {Group(), Real("2")})) +
                Show("= ", CallWith("audio_play_in_sync_group", {Group(), Real("999")})) +
                Discard(CallWith("audio_start_sync_group", {Group()})) +
                Show("= ", CallWith("audio_sync_group_is_playing", {Group()})) +
                Show("= ", CallWith("audio_play_in_sync_group", {Group(), Real("0")})) +
                Show("= ", CallWith("audio_play_in_sync_group", {Group(), Real("1")})) +
                Discard(CallWith("audio_start_sync_group", {Group()})) +
                Show("= ", CallWith("audio_sync_group_is_playing", {Group()})) +
                Show("= ", CallWith("audio_sync_group_is_playing", {Real("7")})) +
                Show("= ", CallWith("audio_sync_group_get_track_pos", {Real("7")}));
  game.timed = {{20, Show("= ", CallWith("audio_sync_group_get_track_pos", {Group()}))},
                {25, Discard(CallWith("audio_stop_sync_group", {Group()})) +
                         Show("= ", CallWith("audio_sync_group_is_playing", {Group()}))},
                {28, Discard(CallWith("audio_start_sync_group", {Group()}))}};
  // The game ends with the group still playing: its thread stops with it.
  game.steps = 35;
  const Played p = Play(run, game, false);
  std::vector<std::string> values;
  std::istringstream lines(p.log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("= ", 0) == 0) values.push_back(line.substr(2));
  }
  ASSERT_EQ(values.size(), 13u) << p.log;
  EXPECT_EQ(values[0], "0");
  EXPECT_EQ(values[1], "1");
  EXPECT_EQ(values[2], "0");  // the destroyed slot is used again
  EXPECT_EQ(values[3], "-1");
  EXPECT_EQ(values[4], "-1");
  EXPECT_EQ(values[5], "0");  // an empty group does not start
  EXPECT_EQ(values[6], "0");
  EXPECT_EQ(values[7], "1");
  EXPECT_EQ(values[8], "1");
  EXPECT_EQ(values[9], "0");
  EXPECT_EQ(values[10], "-1");
  EXPECT_GT(std::stod(values[11]), 0.1);  // about half a second in
  EXPECT_EQ(values[12], "0");
  EXPECT_NE(p.log.find("Error: cannot play uncompressed sounds in a sync group\n"), std::string::npos) << p.log;
  EXPECT_NE(p.log.find("Error: no sound exists for soundid 999\n"), std::string::npos) << p.log;
}

// --- the views -------------------------------------------------------------------

// Plays with the overlay on and the application surface off, running the
// code in the Create event and saving the screen in step 6.
Image Shot(const RunFolder& run, AudioGame& game, const std::string& create) {
  game.create = Discard(CallWith("application_surface_enable", {Real("0")})) +
                Discard(CallWith("show_debug_overlay", {Real("1")})) + create;
  game.timed.push_back({6, Discard(CallWith("screen_save", {Text("shot.png")}))});
  game.steps = 8;
  Play(run, game, false);
  Image image;
  EXPECT_TRUE(ReadPng(run.dataHome() + "/" + game.header.displayName + "/shot.png", &image));
  return image;
}

// White pixels in a band of rows from x 0 to 300.
int WhiteIn(const Image& image, int top, int bottom) {
  int white = 0;
  for (int y = top; y < bottom && y < image.height; ++y) {
    for (int x = 0; x < 300 && x < image.width; ++x) white += image.Rgb(x, y) == 0xFFFFFFu;
  }
  return white;
}

TEST(AudioViewGame, TheAudioViewReplacesTheOverlayAndListsPlayingSources) {
  RunFolder run;
  AudioGame quiet;
  AddSounds(run, quiet);
  quiet.header.displayName = quiet.header.gameName = "Quiet";
  const Image nothing = Shot(run, quiet, Discard(CallWith("audio_debug", {Real("1")})));
  ASSERT_GT(nothing.height, 130);
  // The word is now 16: no rate line, no timing bars, and no source plays.
  EXPECT_EQ(WhiteIn(nothing, 0, 130), 0);

  RunFolder loud;
  AudioGame playing;
  AddSounds(loud, playing);
  playing.header.displayName = playing.header.gameName = "Playing";
  const Image row = Shot(loud, playing,
                         Discard(CallWith("audio_debug", {Real("1")})) +
                             Discard(CallWith("audio_play_sound", {Real("2"), Real("1"), Real("1")})));
  EXPECT_EQ(WhiteIn(row, 0, 99), 0);
  EXPECT_GT(WhiteIn(row, 100, 100 + 13), 20);
  EXPECT_EQ(WhiteIn(row, 100 + 13, 130), 0);
}

TEST(AudioViewGame, TheSyncViewShowsItsGroupUntilMinusOne) {
  RunFolder run;
  AudioGame shown;
  AddSounds(run, shown);
  shown.header.displayName = shown.header.gameName = "Shown";
  const Image view = Shot(run, shown, LoopingGroup() + Discard(CallWith("audio_sync_group_debug", {Group()})));
  // The title line at (10, 100), the queue two lines lower, the members below.
  EXPECT_EQ(WhiteIn(view, 0, 99), 0);
  EXPECT_GT(WhiteIn(view, 100, 113), 30);
  EXPECT_GT(WhiteIn(view, 126, 139), 100);

  RunFolder hidden;
  AudioGame off;
  AddSounds(hidden, off);
  off.header.displayName = off.header.gameName = "Hidden";
  const Image none = Shot(hidden, off,
                          LoopingGroup() + Discard(CallWith("audio_sync_group_debug", {Group()})) +
                              Discard(CallWith("audio_sync_group_debug", {Real("-1")})));
  EXPECT_EQ(WhiteIn(none, 0, 160), 0);
}

}  // namespace

}  // namespace QZ_UNITY_ID
