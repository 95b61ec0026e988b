// The legacy sound layer: its list from the chunks, its hardware sounds on
// four sources each, volumes and fades, and the sound_* functions.
#include <gtest/gtest.h>

#include <AL/al.h>

#include "audio/sound_legacy.h"
#include "audio_fixture.h"
#include "core/function_table.h"
#include "support/audio_files.h"
#include "support/function_call.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

// Tests the sound_* script functions and the hardware sounds beneath them with the new audio flag
// off. SetUp registers the functions and loads two WAV tones, one preloaded and one left for its
// first use. Tests call the functions by name, then look at the HardwareSound or ask OpenAL for a
// source's gain. Volume changes and fades reach the sound only through SoundTick, so the tests
// tick by hand wherever a gain is expected to move.
class LegacySound : public AudioLayerTest {
 protected:
  // Set in the constructor so that the flag is in place before any SetUp or Load runs.
  LegacySound() { newAudio_ = false; }
  void SetUp() override {
    AudioLayerTest::SetUp();
    Function_FreeTable();
    Sound_RegisterFunctions();
    mkgame::SoundFields tone = Sound("snd_tone", 0, 0, 1);  // group field: preload
    tone.file = "tone.wav";
    tone.volume = 0.8f;
    mkgame::SoundFields late = Sound("snd_late", 0, 1, 0);
    late.file = "late.wav";
    Load({tone, late}, {Audio_ToneWav(440.0, 1.0), Audio_ToneWav(220.0, 1.0)});
  }
  void TearDown() override {
    Function_FreeTable();
    // The room is a local of the test body and is gone by now, so the global must not keep
    // pointing at it while the layer shuts down.
    g_runState.currentRoom = nullptr;
    AudioLayerTest::TearDown();
  }
  static HardwareSound* Hardware(int index) {
    // The index must name an existing sound, as Sound_Get's result is used unchecked. A sound that
    // is not loaded yet has hardwareIndex -1.
    HardwareEntry* entry = SoundHardware_GetEntry(Sound_Get(index)->hardwareIndex);
    return entry ? entry->sound : nullptr;
  }
  static float SourceGain(uint32_t source) {
    // No source has a negative gain, so -1 coming back means the query failed.
    ALfloat gain = -1.0f;
    alGetSourcef(source, AL_GAIN, &gain);
    return gain;
  }
};

TEST_F(LegacySound, TheListComesFromTheChunksAndPreloadedSoundsLoad) {
  const std::string log = capture_.Take();
  EXPECT_NE(log.find("Sound_Init()\n"), std::string::npos);
  EXPECT_NE(log.find("Wave_Init()\n"), std::string::npos);
  EXPECT_EQ(log.find("Audio_Load()"), std::string::npos);
  EXPECT_EQ(Sound_Count(), 2);
  EXPECT_STREQ(Sound_GetName(1), "snd_late");
  EXPECT_STREQ(Sound_GetName(5), "<undefined>");
  EXPECT_EQ(Sound_Find("snd_late"), 1);
  EXPECT_GE(Sound_Get(0)->hardwareIndex, 0);
  EXPECT_EQ(Sound_Get(1)->hardwareIndex, -1);  // not preloaded: loaded on first use
  // Asking for the id loads the sound: hardwareIndex was -1 one line earlier.
  EXPECT_GE(Sound_Get(1)->GetSoundId(), 0);
  // The chunk holds a 32-bit float, and 0.8f widened to double is 0.800000011920929, not 0.8.
  EXPECT_DOUBLE_EQ(Sound_Get(0)->volume, 0.800000011920929);
}

TEST_F(LegacySound, PlaysTakeTheFourSourcesInTurn) {
  HardwareSound* sound = Hardware(0);
  ASSERT_NE(sound, nullptr);
  for (int i = 0; i < 5; ++i) CallFunction("sound_play", {0});
  // The plays use sources 0, 1, 2, 3 and 0, which leaves 1 as the next.
  EXPECT_EQ(sound->nextSource, 1);  // the fifth play took the first source again
  EXPECT_EQ(CallReal("sound_isplaying", {0}), 1.0);
  EXPECT_EQ(CallReal("sound_isplaying", {1}), 0.0);
  EXPECT_EQ(CallReal("sound_isplaying", {9}), 0.0);  // missing: no report
  EXPECT_EQ(capture_.Take().find("Sound does not exist."), std::string::npos);
  CallFunction("sound_stop", {0});
  EXPECT_EQ(CallReal("sound_isplaying", {0}), 0.0);
  CallFunction("sound_play", {9});
  EXPECT_NE(capture_.Take().find("Sound does not exist."), std::string::npos);
}

TEST_F(LegacySound, VolumesApplyOnTheNextTickAndFadesTakeTheRoomsSteps) {
  CRoom room;
  room.speed = 30;
  g_runState.currentRoom = &room;
  HardwareSound* sound = Hardware(0);
  SoundTick();  // the load's volume (0.8), set for the next tick
  EXPECT_FLOAT_EQ(sound->gain, 0.8f);
  CallFunction("sound_volume", {0, 0.2});
  EXPECT_FLOAT_EQ(sound->gain, 0.8f);
  SoundTick();
  EXPECT_FLOAT_EQ(sound->gain, 0.2f);
  CallFunction("sound_loop", {0});
  CallFunction("sound_fade", {0, 0.5, 1000});
  // 1000 ms at a room speed of 30 makes 30 steps. From 0.2 to 0.5 that is 0.01 a step, so 15 ticks
  // reach 0.35.
  EXPECT_EQ(sound->fadeSteps, 30);
  for (int i = 0; i < 15; ++i) SoundTick();
  EXPECT_NEAR(sound->gain, 0.35f, 0.01f);
  // The playing source follows each step, times the master gain.
  CallFunction("sound_global_volume", {0.5});
  SoundTick();
  EXPECT_NEAR(SourceGain(sound->sources[0]), sound->gain * 0.5f, 1e-4f);
  // With the 16 ticks before, this makes 36, six more than the fade has; the gain must stop at
  // 0.5.
  for (int i = 0; i < 20; ++i) SoundTick();
  EXPECT_NEAR(sound->gain, 0.5f, 1e-4f);
  EXPECT_DOUBLE_EQ(Sound_Get(0)->volume, 0.2);  // a fade leaves the stored volume
}

TEST_F(LegacySound, TheMasterGainMultipliesNewPlaysOnly) {
  HardwareSound* sound = Hardware(0);
  SoundTick();
  CallFunction("sound_play", {0});
  CallFunction("sound_global_volume", {0.25});
  // The source already playing keeps 0.8. The next play starts on the second source with 0.8 *
  // 0.25 = 0.2.
  EXPECT_NEAR(SourceGain(sound->sources[0]), 0.8f, 1e-4f);
  CallFunction("sound_play", {0});
  EXPECT_NEAR(SourceGain(sound->sources[1]), 0.2f, 1e-4f);
}

TEST_F(LegacySound, TheLayerIsOffWithTheNewAudioFlag) {
  g_gameOptions.newAudio = true;
  // The -2.0 passed in has to come back unchanged; a working sound_isplaying would answer 0 or 1.
  const TestValue result = CallFunction("sound_isplaying", {0}, nullptr, nullptr, -2.0);
  EXPECT_EQ(result.Real(), -2.0);
  g_gameOptions.newAudio = false;
}

}  // namespace
