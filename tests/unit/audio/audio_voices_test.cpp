// Voices, playback, gain, pitch, names and lengths of the audio layer, on
// OpenAL Soft's null output.
#include <gtest/gtest.h>

#include <set>

#include "audio/audio_emitter.h"
#include "audio/audio_main.h"
#include "audio_fixture.h"
#include "io/thread.h"
#include "support/audio_files.h"
#include "world/room.h"
#include "world/run_state.h"

namespace {

// Plays two one-second tones and checks what the layer keeps for voices, sounds, emitters and the
// listener. Time is driven by hand: fades advance and stopped voices are released when a test
// calls Audio_Tick. Many calls take either a sound index or a voice id, and ids lie above
// kAudioVoiceBase, which tells the two apart. Tests often hold on to a voice's record, because a
// stopped voice can no longer be found by its id.
class AudioVoices : public AudioLayerTest {
 protected:
  void SetUp() override {
    AudioLayerTest::SetUp();
    // Sound 0: a second of mono tone; sound 1: a second of 16-bit stereo.
    Load({Sound("snd_tone", 0, 0), Sound("snd_stereo", 101, 1)},
         {Audio_ToneWav(440.0, 1.0), Audio_ToneWav(330.0, 1.0, 44100, 2)});
    // Drops what start-up and loading printed, so that each test searches its own messages only.
    capture_.Take();
  }
};

TEST_F(AudioVoices, TheLayerStartsWith128SourcesAndPlaysASound) {
  EXPECT_EQ(g_audio.sources.size(), 128u);
  EXPECT_EQ(g_audio.maxVoices, 128);
  const int32_t voice = Audio_PlaySoundSimple(0, 1.0, 0);
  EXPECT_GT(voice, kAudioVoiceBase);
  EXPECT_TRUE(Audio_IsPlaying(voice));
  // A sound index asks whether a voice of that sound is playing: sound 0 has one, sound 1 has
  // none.
  EXPECT_TRUE(Audio_IsPlaying(0));
  EXPECT_FALSE(Audio_IsPlaying(1));
  EXPECT_TRUE(Audio_Exists(voice));
  EXPECT_STREQ(Audio_GetName(voice), "snd_tone");
  EXPECT_STREQ(Audio_GetName(1), "snd_stereo");
  EXPECT_STREQ(Audio_GetName(12345), "<undefined>");
  EXPECT_EQ(Audio_GetType(0), 0);
  // The type belongs to the sound, so a voice id gives -1 just as an unknown index does.
  EXPECT_EQ(Audio_GetType(voice), -1);
  EXPECT_EQ(Audio_GetType(7), -1);
}

TEST_F(AudioVoices, AMissingSoundIsReportedAndGivesZero) {
  // An unknown sound gives 0, while a full pool gives -1; a caller that tests only for -1 would
  // miss this case.
  EXPECT_EQ(Audio_PlaySoundSimple(999, 1.0, 0), 0);
  EXPECT_NE(capture_.Take().find("Error: no sound exists for soundid 999\n"), std::string::npos);
}

TEST_F(AudioVoices, ABusyPoolStealsTheEarliestLowerVoiceAndIdsNeverRepeat) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 128; ++i) ids.push_back(Audio_PlaySoundSimple(0, 5.0, 0));
  for (size_t i = 1; i < ids.size(); ++i) ASSERT_GT(ids[i], ids[i - 1]);
  // An equal priority does not steal: with all 128 voices at 5, another play at 5 is refused, and
  // it takes the 6 below to displace one.
  EXPECT_EQ(Audio_PlaySoundSimple(0, 5.0, 0), -1);
  const int32_t stealer = Audio_PlaySoundSimple(1, 6.0, 0);
  EXPECT_GT(stealer, ids.back());
  // The first voice of priority 5 made way; the rest play on.
  EXPECT_EQ(Audio_FindVoice(ids[0]), nullptr);
  EXPECT_FALSE(Audio_IsPlaying(ids[0]));
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_NE(Audio_FindVoice(ids[i]), nullptr) << i;
  // The new voice runs on source 0, the one given up by the first voice, yet its id is higher than
  // all the earlier ones.
  EXPECT_EQ(Audio_FindVoice(stealer)->sourceIndex, 0);
  // Reals are kept as priorities.
  EXPECT_FLOAT_EQ(Audio_FindVoice(stealer)->priority, 6.0f);
  Audio_StopAll(true);
  // A priority cut to a whole number would read 2 here.
  EXPECT_FLOAT_EQ(Audio_FindVoice(Audio_PlaySoundSimple(0, 2.5, 0))->priority, 2.5f);
}

TEST_F(AudioVoices, AStopMutesAtOnceAndFreesTheVoiceOnTheNextTick) {
  const int32_t voice = Audio_PlaySoundSimple(0, 1.0, 1);
  // Taken before the stop, since the look-up by id fails from then on while the record stays in
  // use until the tick.
  AudioVoice* record = Audio_FindVoice(voice);
  ASSERT_NE(record, nullptr);
  Audio_StopSound(voice);
  EXPECT_EQ(Audio_FindVoice(voice), nullptr);
  EXPECT_EQ(record->gain, 0.0f);
  EXPECT_TRUE(record->inUse);
  Audio_Tick();
  EXPECT_FALSE(record->inUse);
  EXPECT_FALSE(Audio_IsPlaying(0));
  // A later play gets a new id, never the old one.
  EXPECT_GT(Audio_PlaySoundSimple(0, 1.0, 0), voice);
}

TEST_F(AudioVoices, PauseAndResumeOfASoundActOnItsVoices) {
  const int32_t a = Audio_PlaySoundSimple(0, 1.0, 1);
  const int32_t b = Audio_PlaySoundSimple(0, 1.0, 1);
  // Pausing by sound index reaches both voices; resuming by voice id below reaches only that one.
  Audio_PauseSound(0);
  EXPECT_TRUE(Audio_IsPaused(a));
  EXPECT_TRUE(Audio_IsPaused(b));
  EXPECT_TRUE(Audio_IsPlaying(a));  // a paused voice counts as playing
  Audio_ResumeSound(b);
  EXPECT_TRUE(Audio_IsPaused(a));
  EXPECT_FALSE(Audio_IsPaused(b));
  Audio_ResumeAll();
  EXPECT_FALSE(Audio_IsPaused(0));
}

TEST_F(AudioVoices, AFadeRunsOneStepPerFrameAtTheRoomSpeed) {
  struct Case {
    int roomSpeed;  // 0: no room (30)
    int steps;
  };
  // A fade of 1000 ms takes as many steps as frames in that second: 30 with no room or at speed
  // 30. At speed 2000 the count stops at 1000 instead of reaching 2000.
  for (const Case c : {Case{0, 30}, Case{30, 30}, Case{2000, 1000}}) {
    CRoom room;
    room.speed = c.roomSpeed;
    g_runState.currentRoom = c.roomSpeed ? &room : nullptr;
    const int32_t voice = Audio_PlaySoundSimple(0, 1.0, 1);
    // The step count is fixed here from the current room's speed, so the room must be set before
    // the fade starts.
    Audio_SetGain(voice, 0.0f, 1000);
    AudioVoice* record = Audio_FindVoice(voice);
    EXPECT_EQ(record->fadeSteps, c.steps) << c.roomSpeed;
    for (int i = 0; i < c.steps / 2; ++i) Audio_Tick();
    // Halfway, 15 of 30 steps leave 1 - 15/30 = 0.5. The tolerance is smaller than one step of
    // about 0.033, so a fade one step early or late fails.
    EXPECT_NEAR(record->gain, 0.5f, 0.02f) << c.roomSpeed;
    // Runs half as many ticks again as the fade needs, 45 for 30 steps, to show that the gain
    // rests at 0 and does not go below it.
    for (int i = 0; i < c.steps; ++i) Audio_Tick();
    EXPECT_NEAR(record->gain, 0.0f, 1e-4f);
    EXPECT_EQ(record->fadeSteps, 0);
    Audio_StopAll(true);
  }
  // The loop's room is a local object that is gone by now; left in place, the pointer would be
  // read by later tests.
  g_runState.currentRoom = nullptr;
}

TEST_F(AudioVoices, AGainSetAtOnceMayExceedOneAndFadesAreClamped) {
  // With a time of 0 the gain holds at once, without a tick, and has no upper limit of 1.
  Audio_SetGain(0, 1.5f, 0);
  EXPECT_FLOAT_EQ(Audio_GetGain(0), 1.5f);
  Audio_SetGain(0, 3.0f, 100);  // three steps of 0.5 from 1.5: clamped to 1
  Audio_Tick();
  EXPECT_FLOAT_EQ(Audio_GetGain(0), 1.0f);
  EXPECT_EQ(Audio_GetGain(12345), 0.0f);
}

TEST_F(AudioVoices, PitchesAreClamped) {
  struct Case {
    float asked, kept;
  };
  // A pitch of 0 is raised to a small positive value, as OpenAL accepts only pitches above 0.
  for (const Case c : {Case{0.0f, 0.0039f}, Case{1000.0f, 256.0f}, Case{2.0f, 2.0f}}) {
    Audio_SetPitch(1, c.asked);
    EXPECT_FLOAT_EQ(Audio_GetPitch(1), c.kept);
  }
  const int32_t voice = Audio_PlaySoundSimple(0, 1.0, 0);
  Audio_SetPitch(voice, 0.5f);
  EXPECT_FLOAT_EQ(Audio_GetPitch(voice), 0.5f);
  // An unknown id reads as pitch 1, the neutral value, whereas its gain reads as 0.
  EXPECT_FLOAT_EQ(Audio_GetPitch(12345), 1.0f);
}

TEST_F(AudioVoices, LengthsAndStartOffsets) {
  EXPECT_FLOAT_EQ(Audio_GetLength(1), 1.0f);
  EXPECT_FLOAT_EQ(Audio_GetLength(0), 1.0f);
  EXPECT_FLOAT_EQ(Audio_GetLength(Audio_PlaySoundSimple(1, 1.0, 0)), 1.0f);
  EXPECT_EQ(Audio_GetLength(77), -1.0f);
  // The accepted range runs from 0 up to but not including the length, here 1 second. A value past
  // the end is ignored and the old offset stays, while one below 0 is corrected.
  Audio_SetTrackPos(1, 0.25f);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(1), 0.25f);
  Audio_SetTrackPos(1, 1.0f);  // the length itself is refused
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(1), 0.25f);
  Audio_SetTrackPos(1, -3.0f);  // raised to 0
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(1), 0.0f);
}

TEST_F(AudioVoices, TheChannelCountIsAtLeastTwoAndRebuildsThePool) {
  const int32_t before = Audio_PlaySoundSimple(0, 1.0, 1);
  Audio_SetChannelCount(1);
  EXPECT_NE(capture_.Take().find("Audio setting channel count to 2\n"), std::string::npos);
  EXPECT_EQ(g_audio.sources.size(), 2u);
  // Changing the count drops the playing voices along with the old sources, so ids held from
  // before no longer resolve.
  EXPECT_EQ(Audio_FindVoice(before), nullptr);
  // The count is already 2, so nothing is rebuilt or printed.
  Audio_SetChannelCount(2);
  EXPECT_EQ(capture_.Take().find("Audio setting channel count"), std::string::npos);
  const int32_t a = Audio_PlaySoundSimple(0, 1.0, 1);
  const int32_t b = Audio_PlaySoundSimple(0, 1.0, 1);
  EXPECT_GT(a, before);
  EXPECT_GT(b, a);
  // Both sources are taken by looping voices of the same priority, so nothing can be displaced.
  EXPECT_EQ(Audio_PlaySoundSimple(0, 1.0, 1), -1);
}

TEST_F(AudioVoices, TheLastSoundOfANameIsFound) {
  // Removes the fixture's two sounds before Load frees the container they came from; the new ones
  // then count from index 0.
  Audio_Shutdown();
  Load({Sound("snd_same", 0, 0), Sound("snd_other", 0, 0), Sound("snd_same", 0, 0)}, {Audio_ToneWav(440.0, 0.1)});
  EXPECT_EQ(Audio_Find("snd_same"), 2);
  EXPECT_EQ(Audio_Find("snd_other"), 1);
  EXPECT_EQ(Audio_Find("snd_none"), -1);
}

TEST_F(AudioVoices, EmittersKeepTheirSettingsWhenMadeAgain) {
  const int32_t e = Audio_CreateEmitter();
  Audio_SetEmitterPosition(e, 10.0f, 20.0f, 30.0f);
  Audio_SetEmitterGain(e, 0.5f);
  Audio_SetEmitterGain(e, -1.0f);  // refused
  Audio_SetEmitterFalloff(e, 5.0f, 50.0f, 2.0f);
  // The order differs from Audio_PlaySoundSimple: emitter, sound, loop, priority, with the loop
  // flag before the priority.
  const int32_t voice = Audio_PlaySound(e, 0, 1, 1.0);
  EXPECT_GT(voice, kAudioVoiceBase);
  // The emitter's gain reaches the voice's effective gain, and 0.5 also shows that the -1 was
  // refused.
  EXPECT_FLOAT_EQ(Audio_VoiceGain(Audio_FindVoice(voice)), 0.5f);
  Audio_FreeEmitter(e);
  EXPECT_FALSE(Audio_EmitterExists(e));
  EXPECT_EQ(Audio_PlaySound(e, 0, 0, 1.0), -1);
  EXPECT_NE(capture_.Take().find("Audio_PlaySound Attempting to play sound on inactive emitter 0\n"),
            std::string::npos);
  // The freed slot is handed out again with its old position, gain and falloff, so code that wants
  // defaults must set them itself.
  EXPECT_EQ(Audio_CreateEmitter(), e);
  const AudioEmitter* again = Audio_GetEmitter(e);
  EXPECT_FLOAT_EQ(again->x, 10.0f);
  EXPECT_FLOAT_EQ(again->gain, 0.5f);
  EXPECT_FLOAT_EQ(again->falloffReference, 5.0f);
  // Slots 1..7 were made with the table; beyond them a new one starts afresh.
  for (int i = 1; i < 8; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
  const int32_t fresh = Audio_CreateEmitter();
  EXPECT_EQ(fresh, 8);
  EXPECT_FLOAT_EQ(Audio_GetEmitter(fresh)->falloffMaximum, 100000.0f);
  EXPECT_FLOAT_EQ(Audio_GetEmitter(fresh)->x, 0.0f);
}

TEST_F(AudioVoices, AFinishedVoiceOnAnEmitterIsFreedByTheTick) {
  Audio_Shutdown();
  // The shutdown took the sources with it; this test plays a sound, so the layer is started again
  // before loading.
  Audio_Init();
  Load({Sound("snd_short", 0, 0)}, {Audio_ToneWav(440.0, 0.05)});
  const int32_t e = Audio_CreateEmitter();
  const int32_t voice = Audio_PlaySound(e, 0, 0, 1.0);
  AudioVoice* record = Audio_FindVoice(voice);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Audio_GetEmitter(e)->voices[0], record);
  // Waits for the 0.05 second tone to end in real time, at most 1000 waits of 10 ms, so playback
  // that never ends fails the test instead of hanging it.
  for (int i = 0; i < 1000 && Audio_IsVoicePlaying(record); ++i) Thread_Sleep(10);
  Audio_Tick();
  EXPECT_FALSE(record->inUse);
  // The emitter must let go of the record as well, or it would still point at one that a later
  // play may take over.
  EXPECT_EQ(Audio_GetEmitter(e)->voices[0], nullptr);
}

TEST_F(AudioVoices, OneListenerOnly) {
  Audio_SetListenerPosition(1, 5.0f, 5.0f, 5.0f);
  Audio_SetListenerPosition(0, 1.0f, 2.0f, 3.0f);
  EXPECT_FLOAT_EQ(g_audioListener->x, 1.0f);
  // Index 1 is outside the single listener, so the look-ups give -1 and the position set for it
  // above leaves listener 0 alone.
  EXPECT_EQ(Audio_GetListenerData(1), -1);
  EXPECT_GE(Audio_GetListenerData(0), 0);
  EXPECT_EQ(Audio_GetListenerInfo(1), -1);
  // A negative master gain is raised to 0.
  Audio_SetMasterGain(0, -2.0f);
  EXPECT_FLOAT_EQ(Audio_GetMasterGain(0), 0.0f);
  EXPECT_FLOAT_EQ(Audio_GetMasterGain(1), 0.0f);
  Audio_SetFalloffModel(7);
  EXPECT_NE(capture_.Take().find("Attempting to set audio falloff to unknown model\n"), std::string::npos);
  Audio_SetFalloffModel(3);
  // Take emptied the log above, so a message found here could only come from model 3.
  EXPECT_EQ(capture_.Take().find("unknown model"), std::string::npos);
}

}  // namespace
