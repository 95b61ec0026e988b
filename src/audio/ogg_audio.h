// Ogg Vorbis sounds: decoded once into an OpenAL buffer, or streamed while
// they play by four worker threads (channel c is served by thread c mod 4).
// The main thread talks to a stream thread only through each channel's
// command byte, pending sound and seek position, and reads back its active
// flag and messages, all under the thread's "OggMutex".
#pragma once

#include <tremor/ivorbisfile.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "io/thread.h"

struct AudioSound;
struct AudioVoice;

// Command bits of a channel.
constexpr uint8_t kOggPlay = 1;
constexpr uint8_t kOggLoop = 2;
constexpr uint8_t kOggStop = 8;
constexpr uint8_t kOggSeek = 16;

constexpr int32_t kOggHalfBytes = 65536;

// Where a channel reads its Ogg bytes: a file, or memory that outlives the
// play (the container or a loaded group file). Copied from the sound when
// the play is queued, so that the stream thread never reads the record.
struct OggSource {
  bool fromFile = false;
  std::string path;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

struct SOggChannel {
  OggVorbis_File file{};  // first: the channel is the memory callbacks' data source
  vorbis_info* info = nullptr;
  uint8_t* pcm = nullptr;  // two halves of kOggHalfBytes
  int32_t half = 0;
  uint32_t buffers[2] = {0, 0};
  bool buffersMade = false;
  uint32_t source = 0;
  int32_t sourceIndex = -1;
  AudioSound* current = nullptr;  // which sound plays; never read by the thread
  OggSource input;                // what the thread reads
  uint32_t readPosition = 0;
  int32_t state = 0;  // 0 closed, 1 playing once, 2 looping, 3 at its end
  // Guarded by the thread's mutex:
  uint8_t active = 0;
  uint8_t command = 0;
  AudioSound* pendingSound = nullptr;
  OggSource pendingInput;
  float seekPosition = 0.0f;
  // The thread's own copy of the seek position.
  int32_t seekMilliseconds = 0;
  std::atomic<int32_t> buffersPlayed{0};
  float previousGain = 1.0f;
};

struct SOggStreamThread {
  char message[2048] = {};
  uint8_t hasMessage = 0;
  uint8_t stopRequest = 0;
  uint8_t started = 0;
  uint8_t running = 0;
  SOggChannel* channels = nullptr;
  int32_t channelCount = 0;
  int32_t index = -1;
  uint8_t* snapshot = nullptr;
  CMutex* mutex = nullptr;
  CThread thread;

  // Appends a message for the main thread to log (the caller holds no lock).
  void AddMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

class COggAudio {
 public:
  COggAudio() = default;
  // Stops whatever still runs (the process's end without a shutdown).
  ~COggAudio() { Shutdown(); }
  COggAudio(const COggAudio&) = delete;
  COggAudio& operator=(const COggAudio&) = delete;

  void Init(int32_t threads, int32_t channels);
  void Shutdown();
  // The local channel number, or -1.
  int32_t PlaySound(int32_t channel, AudioSound* sound, bool loop, float startOffset, uint32_t listenerMask,
                    int32_t syncGroup);
  void StopSound(int32_t channel);
  void SetTrackPos(int32_t channel, float seconds);
  void PauseSound(int32_t channel);
  void ResumeSound(int32_t channel);
  // Logs the threads' messages and releases the voices of channels that
  // ended.
  void Tick(std::vector<AudioVoice*>& voices);
  void ReadStreamInfo(AudioSound* sound);
  SOggChannel* GetChannel(int32_t channel, int32_t syncGroup);
  // Seconds into the stream of the voice on a channel.
  float GetPosition(int32_t channel, int32_t syncGroup, const AudioSound* sound);

  int32_t ThreadCount() const { return threadCount_; }
  int32_t ChannelsPerThread() const { return perThread_; }

 private:
  SOggStreamThread* ThreadOf(int32_t channel, int32_t* local);
  bool EnsureStarted(SOggStreamThread* thread);

  std::vector<SOggStreamThread*> threads_;
  int32_t threadCount_ = 0;
  int32_t perThread_ = 0;
  int32_t totalChannels_ = 0;
};

extern COggAudio g_oggAudio;

// Opens a channel's input; the vorbisfile result (below 0 on failure, with
// noFile set when the file itself could not be opened). Only one or two
// channels are played.
int Ogg_OpenInput(SOggChannel* channel, bool* noFile);
// Where a sound's Ogg bytes are read from.
OggSource Ogg_SourceOf(const AudioSound* sound);
// Takes every buffer off a stopped source's queue.
void Ogg_UnqueueAll(uint32_t source);

// Decodes a sound's compressed Ogg bytes into a new OpenAL buffer; 0 on
// failure (logged).
uint32_t DecompressOgg(AudioSound* sound);

// The memory callbacks' handling of a channel's bytes; public for the tests.
size_t OggMemory_Read(void* destination, size_t size, size_t count, void* channel);
int OggMemory_Seek(void* channel, ogg_int64_t offset, int origin);
long OggMemory_Tell(void* channel);
