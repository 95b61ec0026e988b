// The "Sound.." group of script functions: every name, the handlers' rule for
// -noaudio, and results as games read them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "audio_fixture.h"
#include "core/function_table.h"
#include "support/audio_files.h"
#include "support/function_call.h"
#include "core/startup_settings.h"

namespace {

// Fills the global function table with the sound functions, checks what it holds, then calls
// entries by name and compares their results and log text with fixed values. The table outlives a
// test, so it is emptied before registration and again at the end. The layer is started first, and
// one tone is then loaded as sound 0, the index that most calls use. The noAudio setting is not
// restored by the fixture, so the test that turns it on must turn it off itself.
class SoundGroup : public AudioLayerTest {
 protected:
  void SetUp() override {
    AudioLayerTest::SetUp();
    Function_FreeTable();
    Sound_RegisterFunctions();
    Load({Sound("snd_tone", 0, 0)}, {Audio_ToneWav(440.0, 1.0)});
  }
  void TearDown() override {
    Function_FreeTable();
    AudioLayerTest::TearDown();
  }
};

TEST_F(SoundGroup, RegistersEveryNameOnce) {
  EXPECT_EQ(Function_Count(), 135);
  std::set<std::string> names;
  int audio = 0, sound = 0, cd = 0;
  for (int i = 0; i < Function_Count(); ++i) {
    const std::string name = Function_Table()[i].name;
    names.insert(name);
    // rfind with position 0 can match only at the start of the name, so this counts prefixes. The
    // groups must add up: 93 + 23 + 18 is 134, and MCI_command makes 135.
    audio += name.rfind("audio_", 0) == 0;
    sound += name.rfind("sound_", 0) == 0;
    cd += name.rfind("cd_", 0) == 0;
  }
  EXPECT_EQ(names.size(), 135u);
  EXPECT_EQ(audio, 93);
  EXPECT_EQ(sound, 23);
  EXPECT_EQ(cd, 18);
  EXPECT_TRUE(names.count("MCI_command"));
}

TEST_F(SoundGroup, ResultsAsAGameReadsThem) {
  const double voice = CallReal("audio_play_sound", {0, 2.5, 0});
  EXPECT_GT(voice, kAudioVoiceBase);
  EXPECT_EQ(CallText("audio_get_name", {voice}), "snd_tone");
  EXPECT_EQ(CallReal("audio_is_playing", {voice}), 1.0);
  EXPECT_EQ(CallReal("audio_system", {}), 1.0);
  EXPECT_EQ(CallReal("audio_get_listener_count", {}), 1.0);
  // Masks are unsigned 32-bit numbers.
  CallFunction("audio_sound_set_listener_mask", {voice, 2147483648.0});
  // This is bit 31 alone; a mask passed through a signed 32-bit number would come back as
  // -2147483648.
  EXPECT_EQ(CallReal("audio_sound_get_listener_mask", {voice}), 2147483648.0);
  EXPECT_EQ(CallReal("audio_sound_get_listener_mask", {0}), 1.0);
  // No emitter 42 was created: an unknown emitter reads as pitch 1 but gain 0.
  EXPECT_EQ(CallReal("audio_emitter_get_pitch", {42}), 1.0);
  EXPECT_EQ(CallReal("audio_emitter_get_gain", {42}), 0.0);
  // Group 0 counts as loaded although no group list was read, so a load request returns 0 while
  // progress stands at 100.
  EXPECT_EQ(CallReal("audio_group_is_loaded", {0}), 1.0);
  EXPECT_EQ(CallReal("audio_group_load", {0}), 0.0);
  EXPECT_EQ(CallReal("audio_group_load_progress", {0}), 100.0);
  CallFunction("audio_play_music", {0, 0});
  EXPECT_EQ(CallReal("audio_music_is_playing", {}), 0.0);
  const std::string log = capture_.Take();
  EXPECT_NE(log.find("audio_play_music :: deprecated function\n"), std::string::npos);
  EXPECT_NE(log.find("audio_music_is_playing :: deprecated function\n"), std::string::npos);
}

TEST_F(SoundGroup, WithNoAudioEveryAudioFunctionKeepsTheCallersResult) {
  g_startupSettings.noAudio = true;
  // The result is preset to a value no function would return by chance, so a handler that writes
  // anything, even 0, is caught.
  const double marker = -7.25;
  for (int i = 0; i < Function_Count(); ++i) {
    const std::string name = Function_Table()[i].name;
    if (name.rfind("audio_", 0) != 0 || name == "audio_stop_recording") continue;
    // A negative argumentCount is raised to 0 first; cast straight to size_t it would ask for a
    // huge vector.
    std::vector<TestValue> arguments(static_cast<size_t>(std::max(0, Function_Table()[i].argumentCount)), TestValue(0));
    const TestValue result = CallFunction(name.c_str(), arguments, nullptr, nullptr, marker);
    EXPECT_EQ(result.Kind(), VALUE_REAL) << name;
    EXPECT_EQ(result.Real(), marker) << name;
  }
  // The one that always runs.
  EXPECT_EQ(CallReal("audio_stop_recording", {0}), -1.0);
  EXPECT_FALSE(Audio_IsPlaying(0));
  // The checks above are EXPECT and not ASSERT, so a failure still reaches this reset.
  g_startupSettings.noAudio = false;
}

TEST_F(SoundGroup, TheLegacyFunctionsWaitForTheirLayer) {
  // With the new-audio flag the legacy sound list is not read: sound_play of
  // any index does nothing, and the 3D look-ups find nothing.
  const TestValue played = CallFunction("sound_play", {0}, nullptr, nullptr, -3.0);
  EXPECT_EQ(played.Real(), -3.0);
  CallFunction("sound_3d_set_sound_velocity", {0, 1, 2, 3});
  EXPECT_NE(capture_.Take().find("Sound does not exist."), std::string::npos);
}

}  // namespace
