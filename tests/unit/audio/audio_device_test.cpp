// The audio device opened on first need: the layer started without it opens
// it with the first call that needs it, exactly once, with the pool it would
// have had; closing a device never opened opens nothing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/audio_emitter.h"
#include "audio/audio_main.h"
#include "audio/audio_startup.h"
#include "audio/ogg_sync_group.h"
#include "audio/sound_legacy.h"
#include "core/function_table.h"
#include "core/value.h"
#include "platform/openal.h"
#include "support/error_capture.h"
#include "world/game_options.h"

namespace {

int g_opened = 0;
void CountingOpener() { ++g_opened; }

// The state machine alone, with an opener that opens nothing.
TEST(OpenAlDeferred, TheFirstCallRunsTheOpenerOnceAndAClosingNeverOpens) {
  g_opened = 0;
  OpenAl_Defer(CountingOpener);
  EXPECT_TRUE(OpenAl_IsDeferred());
  EXPECT_FALSE(OpenAl_IsOpen());
  alGetError();
  alcGetCurrentContext();
  EXPECT_EQ(g_opened, 1);
  EXPECT_TRUE(OpenAl_IsOpen());
  EXPECT_TRUE(OpenAl_Open());
  EXPECT_EQ(g_opened, 1);
  OpenAl_Closed();
  EXPECT_FALSE(OpenAl_IsOpen());

  // Closing before any call: the calls answer as an empty context would and
  // the opener never runs.
  OpenAl_Defer(CountingOpener);
  OpenAl_BeginClose();
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  ALint state = AL_INITIAL;
  alGetSourcei(1, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_INITIAL);
  EXPECT_FALSE(OpenAl_Open());
  EXPECT_EQ(g_opened, 1);
  OpenAl_Closed();
  EXPECT_FALSE(OpenAl_IsDeferred());
}

void FailingOpener() {
  ++g_opened;
  OpenAl_OpenFailed();
}

// An opener that finds no device: it is not run again, and every call after
// it answers as an empty context would instead of failing for want of one.
TEST(OpenAlDeferred, AFailedOpeningLeavesEveryLaterCallSilent) {
  g_opened = 0;
  OpenAl_Defer(FailingOpener);
  EXPECT_FALSE(OpenAl_Open());
  EXPECT_EQ(g_opened, 1);
  EXPECT_FALSE(OpenAl_IsOpen());
  for (int frame = 0; frame < 3; ++frame) {
    ALuint source = 0;
    alGenSources(1, &source);
    EXPECT_EQ(source, 0u);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
  }
  EXPECT_FALSE(OpenAl_Open());
  EXPECT_EQ(g_opened, 1);
  OpenAl_Closed();
  EXPECT_FALSE(OpenAl_IsDeferred());
}

class DeferredAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ALSOFT_DRIVERS", "null", 0);
    g_gameOptions.newAudio = true;
    Sound_InitSystem(false);
  }

  void TearDown() override {
    Sound_Quit();
    g_gameOptions.newAudio = false;
  }

  // Calls a registered built-in by name.
  static void CallBuiltin(const char* name, std::initializer_list<double> values) {
    int index = -1;
    ASSERT_TRUE(Function_FindBuiltin(name, &index)) << name;
    FunctionEntry* entry = nullptr;
    TRoutine handler = nullptr;
    int argc = 0;
    Function_GetEntry(index, &entry, &handler, &argc);
    RValue args[8] = {};
    int n = 0;
    for (double v : values) RValue_SetReal(&args[n++], v);
    RValue result = {};
    RValue_SetReal(&result, 0.0);
    handler(&result, nullptr, nullptr, n, args);
  }

  ErrorCapture capture_;
};

TEST_F(DeferredAudio, NothingOpensUntilNeededAndAClosingOpensNothing) {
  EXPECT_TRUE(OpenAl_IsDeferred());
  EXPECT_TRUE(g_audio.sources.empty());
  SoundTick();
  EXPECT_TRUE(OpenAl_IsDeferred());
  Sound_Quit();
  EXPECT_FALSE(OpenAl_IsOpen());
  EXPECT_FALSE(OpenAl_IsDeferred());
  EXPECT_TRUE(g_audio.sources.empty());
  // The fixture's own quit finds nothing to do.
  Sound_InitSystem(false);
}

// Each first need gives the pool and listener the device would have given at
// start, and a channel count asked for first replaces that pool rather than
// adding to it.
TEST_F(DeferredAudio, TheFirstNeedOpensTheDeviceWithItsPool) {
  const struct {
    const char* what;
    void (*need)();
    size_t sources;
  } cases[] = {
      {"a voice", [] { EXPECT_NE(Audio_AllocVoice(0, 1.0f), nullptr); }, 128},
      {"a sync group", [] { EXPECT_GE(SyncGroup_Create(false), 0); }, 128},
      {"the channel count", [] { Audio_SetChannelCount(6); }, 6},
      {"an OpenAL call", [] { alGetError(); }, 128},
      {"the device asked for", [] { Sound_OpenDevice(); }, 128},
  };
  for (const auto& c : cases) {
    Sound_Quit();
    Sound_InitSystem(false);
    ASSERT_TRUE(OpenAl_IsDeferred()) << c.what;
    c.need();
    EXPECT_TRUE(OpenAl_IsOpen()) << c.what;
    EXPECT_NE(alcGetCurrentContext(), nullptr) << c.what;
    EXPECT_EQ(g_audio.sources.size(), c.sources) << c.what;
    EXPECT_EQ(g_audio.maxVoices, static_cast<int32_t>(c.sources)) << c.what;
    EXPECT_EQ(alGetError(), AL_NO_ERROR) << c.what;
  }
}

TEST_F(DeferredAudio, AnAudioNameOpensTheDeviceAndALegacyNameDoesNot) {
  Function_FreeTable();
  Sound_RegisterFunctions();
  CallBuiltin("sound_global_volume", {0.5});
  EXPECT_TRUE(OpenAl_IsDeferred());
  CallBuiltin("audio_listener_position", {1.0, 2.0, 3.0});
  EXPECT_TRUE(OpenAl_IsOpen());
  ASSERT_NE(g_audioListener, nullptr);
  EXPECT_FLOAT_EQ(g_audioListener->x, 1.0f);
  EXPECT_FLOAT_EQ(g_audioListener->z, 3.0f);
  EXPECT_EQ(g_audio.sources.size(), 128u);
  Function_FreeTable();
}

}  // namespace
