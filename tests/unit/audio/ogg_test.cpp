// Ogg Vorbis sounds: the memory callbacks, one-shot decoding, stream
// information and streams played by the stream threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "audio/ogg_audio.h"
#include "audio_fixture.h"
#include "io/thread.h"
#include "support/audio_files.h"
#include "support/run_process.h"

namespace {

// An Ogg of a tone made by the encoder (channels 1 to 3).
std::vector<uint8_t> OggTone(double frequency, double seconds, int channels = 1) {
  TempFolder folder;
  const std::string wav = folder / "t.wav", ogg = folder / "t.ogg";
  EXPECT_TRUE(Audio_WriteBytes(wav, Audio_ToneWav(frequency, seconds, 44100, channels)));
  EXPECT_TRUE(Audio_EncodeOgg(wav, ogg)) << "oggenc (Debian's vorbis-tools) is needed";
  return Audio_ReadBytes(ogg);
}

TEST(OggMemory, ReadsAndSeeksStayInsideTheData) {
  const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  SOggChannel channel;
  channel.input.data = data;
  channel.input.length = sizeof data;
  uint8_t out[16];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(OggMemory_Read(out, 1, 4, &channel), 4u);
  EXPECT_EQ(out[3], 3);
  EXPECT_EQ(OggMemory_Tell(&channel), 4);
  // A read past the end copies only what is left.
  EXPECT_EQ(OggMemory_Read(out, 1, 16, &channel), 6u);
  EXPECT_EQ(out[5], 9);
  EXPECT_EQ(out[6], 0xEE);
  EXPECT_EQ(OggMemory_Read(out, 1, 16, &channel), 0u);

  struct Case {
    ogg_int64_t offset;
    int origin;
    int result;
    long position;  // afterwards; a failed seek leaves it
  };
  const Case cases[] = {
      {2, SEEK_SET, 0, 2},   {3, SEEK_CUR, 0, 5},   {-1, SEEK_END, 0, 9},   {0, SEEK_END, 0, 10},
      {11, SEEK_SET, -1, 10}, {-11, SEEK_CUR, -1, 10}, {1, SEEK_END, -1, 10}, {-3, SEEK_SET, -1, 10},
      {0, 7, -1, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OggMemory_Seek(&channel, c.offset, c.origin), c.result) << c.offset << " " << c.origin;
    EXPECT_EQ(OggMemory_Tell(&channel), c.position) << c.offset << " " << c.origin;
  }
}

class OggSounds : public AudioLayerTest {};

TEST_F(OggSounds, AnOggDecodedAtLoadBecomesOneBufferOfItsLength) {
  Load({Sound("snd_decoded", 103, 0), Sound("snd_memory", 102, 1), Sound("snd_three", 103, 2)},
       {OggTone(440.0, 1.0), OggTone(440.0, 0.5), OggTone(440.0, 0.2, 3)});
  const std::string log = capture_.Take();
  EXPECT_NE(log.find("Decoding ogg "), std::string::npos) << log;
  const AudioSound* decoded = Audio_GetSound(0);
  EXPECT_NE(decoded->alBuffer, 0u);
  EXPECT_NEAR(Audio_GetLength(0), 1.0f, 0.001f);
  EXPECT_EQ(Audio_GetType(0), 0);
  // Kept compressed: no buffer, a length from the stream.
  EXPECT_EQ(Audio_GetSound(1)->alBuffer, 0u);
  EXPECT_NE(Audio_GetSound(1)->compressedData, nullptr);
  EXPECT_NEAR(Audio_GetLength(1), 0.5f, 0.001f);
  EXPECT_EQ(Audio_GetSound(1)->sampleRate, 44100);
  // Three channels are not played.
  EXPECT_EQ(Audio_GetSound(2)->alBuffer, 0u);
  EXPECT_NE(log.find("Error -130 opening ogg stream for"), std::string::npos) << log;
}

TEST_F(OggSounds, BytesThatAreNoOggDoNotDecode) {
  std::vector<uint8_t> junk(4000, 0x4F);
  Load({Sound("snd_junk", 103, 0)}, {junk});
  EXPECT_EQ(Audio_GetSound(0)->alBuffer, 0u);
  EXPECT_NE(capture_.Take().find("opening ogg stream for"), std::string::npos);
  EXPECT_GT(Audio_PlaySoundSimple(0, 1.0, 0), kAudioVoiceBase);  // a voice id, with nothing to play
}

TEST_F(OggSounds, AStreamPlaysOnItsThreadAndItsVoiceGoesWhenItEnds) {
  Load({Sound("snd_stream", 102, 0)}, {OggTone(440.0, 0.3)});
  const int32_t voice = Audio_PlaySoundSimple(0, 1.0, 0);
  AudioVoice* record = Audio_FindVoice(voice);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->streamed);
  EXPECT_TRUE(Audio_IsPlaying(voice));
  // Channel c is thread c mod 4's local channel c / 4.
  EXPECT_EQ(g_oggAudio.ThreadCount(), 4);
  EXPECT_EQ(g_oggAudio.ChannelsPerThread(), 32);
  float position = 0.0f;
  // Each wait ends as soon as the stream gets there; its bound (10 s) is for a
  // machine so busy that the stream threads are starved.
  for (int i = 0; i < 1000 && position < 0.1f; ++i) {
    Thread_Sleep(10);
    Audio_Tick();
    position = Audio_GetTrackPos(voice);
  }
  EXPECT_GT(position, 0.05f);
  for (int i = 0; i < 1000 && record->inUse; ++i) {
    Thread_Sleep(10);
    Audio_Tick();
  }
  EXPECT_FALSE(record->inUse);
  EXPECT_FALSE(Audio_IsPlaying(voice));
}

TEST_F(OggSounds, ALoopingStreamPlaysOnAndStopsWhenAsked) {
  Load({Sound("snd_loop", 102, 0)}, {OggTone(440.0, 0.1)});
  const int32_t voice = Audio_PlaySoundSimple(0, 1.0, 1);
  AudioVoice* record = Audio_FindVoice(voice);
  for (int i = 0; i < 40; ++i) {
    Thread_Sleep(10);
    Audio_Tick();
  }
  EXPECT_TRUE(record->inUse);
  const float position = Audio_GetTrackPos(voice);
  EXPECT_GE(position, 0.0f);
  EXPECT_LT(position, 0.11f);  // wrapped around the 0.1-second loop
  Audio_StopSound(voice);
  for (int i = 0; i < 1000 && record->inUse; ++i) {
    Thread_Sleep(10);
    Audio_Tick();
  }
  EXPECT_FALSE(record->inUse);
}

TEST_F(OggSounds, AStreamedFileThatIsMissingIsReported) {
  mkgame::SoundFields missing = Sound("snd_missing", 100, -1);
  missing.file = "nowhere.ogg";
  Load({missing}, {});
  EXPECT_EQ(Audio_GetType(0), 1);
  AudioVoice* record = Audio_FindVoice(Audio_PlaySoundSimple(0, 1.0, 0));
  EXPECT_EQ(record, nullptr);  // nothing started: the voice is not in use
  EXPECT_NE(capture_.Take().find("COggAudio::PlaySound- could not find audio file for sound nowhere.ogg\n"),
            std::string::npos);
  EXPECT_EQ(Audio_GetLength(0), -1.0f);
  EXPECT_NE(capture_.Take().find("can't find file for nowhere.ogg at"), std::string::npos);
}

TEST_F(OggSounds, AStopBeforeTheThreadTookThePlayStillFreesTheVoice) {
  Load({Sound("snd_stream", 102, 0)}, {OggTone(440.0, 1.0)});
  const int32_t voice = Audio_PlaySoundSimple(0, 1.0, 0);
  AudioVoice* record = Audio_FindVoice(voice);
  Audio_StopVoice(record, true);
  for (int i = 0; i < 1000 && record->inUse; ++i) {
    Thread_Sleep(10);
    Audio_Tick();
  }
  EXPECT_FALSE(record->inUse);
}

}  // namespace
