// Sync groups on OpenAL Soft's null output: the group table, which sounds
// may join, the member capacity, and a group's thread starting, playing,
// stopping and being destroyed while it plays.
#include "audio/ogg_sync_group.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/ogg_audio.h"
#include "audio_fixture.h"
#include "io/thread.h"
#include "support/audio_files.h"
#include "support/run_process.h"

namespace {

std::vector<uint8_t> SyncGroupOggTone(double frequency, double seconds) {
  TempFolder folder;
  const std::string wav = folder / "t.wav", ogg = folder / "t.ogg";
  EXPECT_TRUE(Audio_WriteBytes(wav, Audio_ToneWav(frequency, seconds)));
  EXPECT_TRUE(Audio_EncodeOgg(wav, ogg)) << "oggenc (Debian's vorbis-tools) is needed";
  return Audio_ReadBytes(ogg);
}

class SyncGroupTest : public AudioLayerTest {
 protected:
  // Sounds 0 and 1 are Ogg streams kept compressed in memory, 2 a plain WAV.
  void LoadThree() {
    Load({Sound("snd_bass", 102, 0), Sound("snd_lead", 102, 1), Sound("snd_plain", 0, 2)},
         {SyncGroupOggTone(220.0, 0.7), SyncGroupOggTone(440.0, 0.3), Audio_ToneWav(440.0, 0.2)});
    capture_.Take();
  }
  // Ticks the audio layer until the condition holds (at most 10 s, for a
  // machine so busy that the group's thread is starved).
  template <typename Condition>
  bool TickUntil(Condition done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      Thread_Sleep(10);
      Audio_Tick();
    }
    return done();
  }
};

TEST_F(SyncGroupTest, SlotsAreNumberedFromZeroAndReused) {
  LoadThree();
  EXPECT_EQ(SyncGroup_Create(true), 0);
  EXPECT_EQ(SyncGroup_Create(false), 1);
  SyncGroup_Destroy(0);
  EXPECT_EQ(SyncGroup_Create(false), 0);
  EXPECT_EQ(SyncGroup_Create(false), 2);
  // Bad indices and empty slots do nothing and answer as for no group.
  SyncGroup_Destroy(1);
  for (int32_t bad : {-1, 1, 99}) {
    SyncGroup_Start(bad);
    SyncGroup_Stop(bad);
    SyncGroup_Pause(bad);
    SyncGroup_Resume(bad);
    SyncGroup_Destroy(bad);
    EXPECT_FALSE(SyncGroup_IsPlaying(bad)) << bad;
    EXPECT_EQ(SyncGroup_GetTrackPos(bad), -1.0) << bad;
    EXPECT_EQ(SyncGroup_Play(bad, 0), -1) << bad;
  }
}

TEST_F(SyncGroupTest, OnlyStreamedSoundsJoin) {
  LoadThree();
  const int32_t g = SyncGroup_Create(true);
  EXPECT_EQ(SyncGroup_Play(g, 2), -1);
  EXPECT_NE(capture_.Take().find("Error: cannot play uncompressed sounds in a sync group\n"), std::string::npos);
  EXPECT_EQ(SyncGroup_Play(g, 999), -1);
  EXPECT_NE(capture_.Take().find("Error: no sound exists for soundid 999\n"), std::string::npos);
  // Starting a group without members leaves it silent.
  SyncGroup_Start(g);
  EXPECT_FALSE(SyncGroup_IsPlaying(g));
  EXPECT_EQ(SyncGroup_Play(g, 0), 0);
  EXPECT_EQ(SyncGroup_Play(g, 1), 1);
}

TEST_F(SyncGroupTest, AFullGroupRefusesTheNextMemberOnce) {
  LoadThree();
  const int32_t g = SyncGroup_Create(true);
  const int32_t capacity = g_oggAudio.ChannelsPerThread();
  ASSERT_EQ(capacity, 32);
  for (int32_t i = 0; i < capacity; ++i) ASSERT_EQ(SyncGroup_Play(g, i % 2), i);
  EXPECT_EQ(capture_.Take().find("Too many sounds"), std::string::npos);
  EXPECT_EQ(SyncGroup_Play(g, 0), -1);
  const std::string log = capture_.Take();
  const std::string message = "Too many sounds added to sync group, not adding this one.\n";
  ASSERT_NE(log.find(message), std::string::npos) << log;
  EXPECT_EQ(log.find(message, log.find(message) + 1), std::string::npos) << log;
  SyncGroupView view;
  ASSERT_TRUE(SyncGroup_Describe(g, &view));
  EXPECT_EQ(view.members, capacity);
  // The full group still plays.
  SyncGroup_Start(g);
  EXPECT_TRUE(TickUntil([&] { return SyncGroup_GetTrackPos(g) > 0.05; }));
}

TEST_F(SyncGroupTest, AStartedGroupPlaysOnAndStops) {
  LoadThree();
  const int32_t g = SyncGroup_Create(true);
  SyncGroup_Play(g, 0);
  SyncGroup_Play(g, 1);
  SyncGroup_Start(g);
  EXPECT_TRUE(SyncGroup_IsPlaying(g));
  EXPECT_TRUE(TickUntil([&] { return SyncGroup_GetTrackPos(g) > 0.05; }));
  const double early = SyncGroup_GetTrackPos(g);
  // Past the shorter member's length: both loop on, the position grows.
  EXPECT_TRUE(TickUntil([&] { return SyncGroup_GetTrackPos(g) > early + 0.4; }));
  SyncGroup_Stop(g);
  EXPECT_FALSE(SyncGroup_IsPlaying(g));
  SyncGroup_Start(g);
  EXPECT_TRUE(SyncGroup_IsPlaying(g));
  // Destroyed while it plays: the thread ends and the slot empties.
  SyncGroup_Destroy(g);
  EXPECT_FALSE(SyncGroup_IsPlaying(g));
  EXPECT_FALSE(SyncGroup_Describe(g, nullptr));
  EXPECT_EQ(capture_.Take().find("error"), std::string::npos);
}

// The game changes a member's gain while the group's thread mixes: the thread
// takes the gains only from what the main thread copied under the group's
// lock (run under the thread sanitizer by scripts/tsan-threads).
TEST_F(SyncGroupTest, GainsChangeWhileTheGroupMixes) {
  LoadThree();
  const int32_t g = SyncGroup_Create(true);
  SyncGroup_Play(g, 0);
  SyncGroup_Play(g, 1);
  SyncGroup_Start(g);
  for (int i = 0; i < 60; ++i) {
    Audio_SetGain(1, i % 2 ? 0.0f : 1.0f, 0);
    Thread_Sleep(5);
    Audio_Tick();
  }
  EXPECT_TRUE(TickUntil([&] { return SyncGroup_GetTrackPos(g) > 0.05; }));
  SyncGroup_Destroy(g);
}

TEST_F(SyncGroupTest, TheDebugViewForgetsADestroyedGroup) {
  LoadThree();
  const int32_t g = SyncGroup_Create(false);
  SyncGroup_SetDebug(g);
  EXPECT_EQ(SyncGroup_GetDebug(), g);
  SyncGroup_SetDebug(7);
  EXPECT_EQ(SyncGroup_GetDebug(), -1);
  SyncGroup_SetDebug(g);
  SyncGroup_Destroy(g);
  EXPECT_EQ(SyncGroup_GetDebug(), -1);
}

}  // namespace
