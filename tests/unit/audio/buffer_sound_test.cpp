// Buffer sounds, play queues with their events, streams and recorders.
#include <gtest/gtest.h>

#include "audio/audio_buffer_sound.h"
#include "audio_fixture.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_map.h"
#include "ds/ds_tables.h"
#include "io/thread.h"
#include "support/function_call.h"

namespace {

// Drives the audio layer's buffer sounds, play queues, streams and recorders through their public
// functions, starting from a layer loaded with no sounds. Each test makes its data with Bytes,
// passes the buffer id to an Audio_ function, then judges the call by its returned id, by the text
// taken from capture_ and by the buffer's use count. Queue results arrive another way: Audio_Tick
// lets finished buffers show up as asynchronous requests, which PostedEvents collects and Value
// reads key by key. A sound holds a use on its buffer until it is freed, so teardown ends the
// audio layer before it frees the buffers.
class BufferSounds : public AudioLayerTest {
 protected:
  void SetUp() override {
    AudioLayerTest::SetUp();
    Load({}, {});
  }
  void TearDown() override {
    AudioLayerTest::TearDown();
    Buffer_FreeAll();
  }
  // A buffer of n bytes of silence, all of them used.
  static int32_t Bytes(int32_t n) { return Buffer_New(n, kBufferFixed, 1); }

  // The number value of a key in a posted event's map.
  static double Value(int32_t map, const char* key) {
    const CDS_Map* m = DsMap_Lookup(map);
    // A missing map and a missing key both give -999.0, which no test expects. An absent
    // "queue_shutdown" therefore fails its check instead of passing as 0.
    if (!m) return -999.0;
    TestValue k(key);
    const MapPair* pair = m->Find(&k.v);
    return pair ? pair->value.real : -999.0;
  }

  struct Posted {
    int32_t subtype;
    int32_t map;
  };
  // Walks the pending requests from the head and removes nothing, so every call returns the
  // earlier events again, with later ones behind them. Requests without userData are skipped; any
  // other userData is cast to AsyncEventPayload, so no other kind of request with data may be
  // pending here.
  static std::vector<Posted> PostedEvents() {
    std::vector<Posted> events;
    for (HTTP_REQ_CONTEXT* r = g_asyncRequests; r; r = r->next) {
      const auto* payload = static_cast<const AsyncEventPayload*>(r->userData);
      if (payload) events.push_back({payload->subtype, payload->mapId});
    }
    return events;
  }
};

TEST_F(BufferSounds, ABufferSoundHasTheLengthOfItsDataAndHoldsItsBuffer) {
  const int32_t data = Bytes(88200);  // 16-bit stereo, 1 s at 22050 Hz
  // Length 0 takes the whole buffer: 22050 frames of 2 channels and 2 bytes are 88200 bytes, hence
  // 1.0 s.
  const int32_t id = Audio_CreateBufferSound(data, 4, 22050, 0, 0, 1);
  EXPECT_EQ(id, kAudioBufferSoundBase);
  EXPECT_FLOAT_EQ(Audio_GetLength(id), 1.0f);
  EXPECT_EQ(Buffer_Get(data)->useCount, 1);
  EXPECT_GT(Audio_PlaySoundSimple(id, 1.0, 0), kAudioVoiceBase);
  // The free comes straight after a play and must still succeed and give up the use of the buffer.
  // The second free finds no sound under the id and answers 0.
  EXPECT_EQ(Audio_FreeBufferSound(id), 1);
  EXPECT_EQ(Audio_FreeBufferSound(id), 0);
  EXPECT_EQ(Buffer_Get(data)->useCount, 0);
  // The slot is taken again.
  EXPECT_EQ(Audio_CreateBufferSound(data, 1, 8000, 0, 8000, 0), kAudioBufferSoundBase);
  // Only 8000 of the 88200 bytes are taken this time; at one byte a frame and 8000 Hz they last 1
  // s.
  EXPECT_FLOAT_EQ(Audio_GetLength(kAudioBufferSoundBase), 1.0f);
}

TEST_F(BufferSounds, RatesAreKeptInsideTheirRange) {
  const int32_t data = Bytes(1000);
  struct Case {
    int32_t asked, kept;
  };
  // A rate outside the range is moved to the nearer end, not refused: 96000 comes down to 48000,
  // 500 goes up to 1000, and 44100 stays.
  for (const Case c : {Case{96000, 48000}, Case{500, 1000}, Case{44100, 44100}}) {
    const int32_t id = Audio_CreateBufferSound(data, 1, c.asked, 0, 0, 0);
    EXPECT_EQ(Audio_GetSound(id)->sampleRate, c.kept) << c.asked;
    Audio_FreeBufferSound(id);
  }
}

TEST_F(BufferSounds, RefusedBufferSoundsSayWhy) {
  const int32_t data = Bytes(100);
  struct Case {
    int32_t buffer, format, offset, length, channels;
    const char* message;
  };
  // Each row breaks one rule and keeps its other arguments valid, so the message shows which check
  // refused it. In the fourth row 60 + 50 = 110 is more than the 100 bytes there are.
  const Case cases[] = {
      {data, 2, 0, 0, 0, "unsupported format (use buffer_u8,buffer_s16)"},
      {77, 1, 0, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 77\n"},
      {data, 1, 0, 0, 3, "channels should be audio_mono, audio_stereo, or audio_3d"},
      {data, 1, 60, 50, 0, "not enough data in buffer to create sound with offset 60 length 50"},
      // Sums past 32 bits are not enough data either.
      {data, 1, 10, 2147483647, 0, "not enough data in buffer to create sound with offset 10 length 2147483647"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Audio_CreateBufferSound(c.buffer, c.format, 8000, c.offset, c.length, c.channels), -1) << c.message;
    EXPECT_NE(capture_.Take().find(c.message), std::string::npos) << c.message;
  }
  // Tested apart from the table because the message contains this buffer's id, known only at run
  // time.
  const int32_t empty = Bytes(0);
  EXPECT_EQ(Audio_CreateBufferSound(empty, 1, 8000, 0, 0, 0), -1);
  EXPECT_NE(capture_.Take().find("not queueing data, buffer " + std::to_string(empty) + " is empty"),
            std::string::npos);
  // A negative offset reads from the start.
  EXPECT_GE(Audio_CreateBufferSound(data, 1, 8000, -5, 100, 0), kAudioBufferSoundBase);
}

TEST_F(BufferSounds, AQueueReportsEachFinishedBufferAndTheRestWhenFreed) {
  const int32_t queue = Audio_CreatePlayQueue(4, 22050, 0);
  EXPECT_EQ(queue, kAudioQueueBase);
  EXPECT_NE(capture_.Take().find("create queue 200000\n"), std::string::npos);
  const int32_t first = Bytes(2205 * 2);  // 0.1 s each
  const int32_t second = Bytes(2205 * 2);
  const int32_t third = Bytes(22050 * 2 * 5);  // 5 s, still playing when the queue goes
  // The first buffer queued gives the queue its voice id, and later ones answer with the same id.
  const int32_t voice = Audio_QueueSound(queue, first, 0, 0);
  EXPECT_GT(voice, kAudioVoiceBase);
  EXPECT_EQ(Audio_QueueSound(queue, second, 0, 0), voice);
  EXPECT_EQ(Audio_QueueSound(queue, third, 0, 0), voice);
  EXPECT_EQ(Audio_QueueSound(queue + 5, first, 0, 0), -1);
  EXPECT_NE(capture_.Take().find("audio_queue_buffer_sound : Invalid queue id: 200005\n"), std::string::npos);
  EXPECT_TRUE(PostedEvents().empty());  // the queue does not start by itself

  EXPECT_GT(Audio_PlaySoundSimple(queue, 1.0, 0), kAudioVoiceBase);
  EXPECT_EQ(Audio_PlaySoundSimple(queue, 1.0, 0), -1);  // playing already
  // Polls for at most 1000 rounds of 10 ms, about 10 s, and stops once both short buffers are
  // reported. They last 0.2 s together, so the 5 s buffer is normally far from its end and has
  // posted nothing.
  for (int i = 0; i < 1000 && PostedEvents().size() < 2; ++i) {
    Thread_Sleep(10);
    Audio_Tick();
  }
  std::vector<Posted> events = PostedEvents();
  ASSERT_EQ(events.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(events[i].subtype, 74);
    EXPECT_EQ(Value(events[i].map, "queue_id"), queue);
    EXPECT_EQ(Value(events[i].map, "buffer_id"), i == 0 ? first : second);
    EXPECT_EQ(Value(events[i].map, "queue_shutdown"), 0.0);
  }
  EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
  EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
  // The two earlier events are still in the list, so the one posted by the free is at index 2. Its
  // queue_shutdown of 1 tells a buffer given back unfinished from one that played out.
  events = PostedEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(Value(events[2].map, "buffer_id"), third);
  EXPECT_EQ(Value(events[2].map, "queue_shutdown"), 1.0);
  // Every buffer sound of the queue is gone with it.
  for (int32_t b : {first, second, third}) EXPECT_EQ(Buffer_Get(b)->useCount, 0);
}

TEST_F(BufferSounds, StreamsComeFromFilesAndGoById) {
  EXPECT_EQ(Audio_CreateStream("nothing.ogg"), -1);
  EXPECT_NE(capture_.Take().find("audio_create_stream : could not file file 'nothing.ogg'\n"), std::string::npos);
  EXPECT_EQ(Audio_DestroyStream(12), -1);
  EXPECT_NE(capture_.Take().find("audio_destroy_stream : Invalid stream id: 12\n"), std::string::npos);
  // The first id of the stream range is refused too: the only create in this test failed, so no
  // stream holds it.
  EXPECT_EQ(Audio_DestroyStream(kAudioStreamBase), -1);
}

TEST_F(BufferSounds, WithoutACaptureDeviceTheRecorderFunctionsSaySo) {
  EXPECT_EQ(Audio_EnumerateRecorders(), 0);
  struct Case {
    int32_t (*call)(int32_t);
    int32_t index;
    const char* message;
  };
  // The index decides the wording. Asking for information tells -1 (not available) from 0 (no
  // longer attached), and starting tells 3 (out of range) from 0 (not available).
  const Case cases[] = {
      {Audio_GetRecorderInfo, -1, "audio_get_recorder_info: device -1 not available\n"},
      {Audio_GetRecorderInfo, 0, "audio_get_recorder_info: device 0 no longer attached\n"},
      {Audio_StartRecording, 3, "audio_start_recording: device 3 out of range\n"},
      {Audio_StartRecording, 0, "audio_start_recording: device 0 not available\n"},
      {Audio_StopRecording, 0, "audio_stop_recording : recorder 0 is not currently recording\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(c.index), -1) << c.message;
    EXPECT_NE(capture_.Take().find(c.message), std::string::npos) << c.message;
  }
}

}  // namespace
