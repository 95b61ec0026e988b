// The audio layer over OpenAL: the pool of sources, the sound records (sounds
// of the game data, buffer sounds, play queues, streams) addressed by one
// integer id, and the voices that play them. Active only with the options'
// new-audio flag; -noaudio switches it off entirely.
#pragma once

#include <cstdint>
#include <vector>

struct AudioEmitter;
struct AudioVoice;

// Id spaces: one integer names any playable thing.
constexpr int32_t kAudioBufferSoundBase = 100000;
constexpr int32_t kAudioQueueBase = 200000;
constexpr int32_t kAudioStreamBase = 300000;
constexpr int32_t kAudioVoiceBase = 400000;
constexpr int32_t kAudioDefaultSources = 128;
constexpr float kAudioDefaultMaxDistance = 100000.0f;

struct AudioSound {
  char* fileName = nullptr;  // owned
  float gain = 1.0f;
  float pitch = 1.0f;
  // The sound's entry of an audio-data chunk: its bytes (the u32 length in
  // front already checked against the chunk) and their count.
  const uint8_t* data = nullptr;
  uint32_t dataLength = 0;
  int32_t bufferId = -1;  // buffer sounds: the data buffer they were made from
  int32_t audioId = -1;
  uint32_t alBuffer = 0;  // 0: none
  float fadeDelta = 0.0f;
  int32_t fadeSteps = 0;
  uint8_t streamedFromFile = 0;
  uint8_t compressedInMemory = 0;
  uint8_t decompressOnLoad = 0;
  const uint8_t* compressedData = nullptr;
  uint32_t compressedLength = 0;
  char* streamPath = nullptr;  // owned
  float length = -1.0f;        // seconds; below 0: not yet known
  int32_t sampleRate = 0;
  int32_t channels = 1;
  int64_t totalSamples = 0;
  float startOffset = 0.0f;
  int32_t group = 0;
  int32_t queueFormat = 0;
  int32_t queueChannels = 0;
  AudioVoice* queueVoice = nullptr;
  uint8_t isQueue = 0;
};

struct AudioVoice {
  uint8_t loop = 0;
  uint8_t inUse = 0;
  int32_t stopCountdown = 0;  // 1 after a deferred stop; the tick stops it at 2
  uint8_t streamed = 0;
  uint8_t stopping = 0;
  int32_t sourceIndex = -1;
  int32_t voiceId = 0;
  int32_t soundId = -1;
  float priority = 1.0f;
  float pitch = 1.0f;
  float gain = 1.0f;
  float fadeDelta = 0.0f;
  int32_t fadeSteps = 0;
  int32_t syncGroup = -1;
  uint32_t listenerMask = 1;
  AudioEmitter* emitter = nullptr;
};

// State shared by the files of the audio layer.
struct AudioState {
  std::vector<uint32_t> sources;  // the pool: OpenAL source names
  int32_t maxVoices = 0;          // the number of sources actually made
  std::vector<AudioVoice*> voices;
  std::vector<AudioSound*> sounds;  // may hold nulls
  std::vector<char*> soundNames;    // parallel to sounds, owned, may hold nulls
  std::vector<AudioSound*> bufferSounds;
  std::vector<AudioSound*> queues;
  std::vector<AudioSound*> streams;
  int32_t nextVoiceId = kAudioVoiceBase + 1;
  uint32_t listenerMask = 1;
  bool initialised = false;
};
extern AudioState g_audio;

// -noaudio, and whether the layer is active (the new-audio flag without
// -noaudio).
bool Audio_NoAudio();
bool Audio_Active();

// Start-up: the listener, the source pool and the distance model. The parts
// in OpenAL wait for the device (Audio_OpenLayer, run when it opens).
void Audio_Init();
void Audio_OpenLayer();
void Audio_CreateSources(int32_t count);
void Audio_SetChannelCount(int32_t count);
void Audio_Shutdown();
void Audio_Tick();

int32_t Audio_PlaySoundSimple(int32_t soundId, double priority, int32_t loop);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_SetGain(int32_t id, float gain, int32_t timeMs);
float Audio_GetGain(int32_t id);
void Audio_SetPitch(int32_t id, float pitch);
float Audio_GetPitch(int32_t id);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id);
const char* Audio_GetName(int32_t id);

// Internals shared with the emitter, group, stream and buffer-sound files.
AudioSound* Audio_GetSound(int32_t id);
bool Audio_IsStreamed(const AudioSound* sound);
AudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
bool Audio_StartVoice(AudioSound* sound, AudioVoice* voice);
void Audio_StopVoice(AudioVoice* voice, bool immediate);
void Audio_ReleaseVoice(AudioVoice* voice);
AudioVoice* Audio_FindVoice(int32_t voiceId);
AudioVoice* Audio_FindQueueVoice(int32_t queueId);
bool Audio_IsVoicePlaying(const AudioVoice* voice);
// The OpenAL source of a voice's place in the pool (0 when outside it).
uint32_t Audio_VoiceSource(const AudioVoice* voice);
uint32_t Audio_SourceAt(int32_t index);
// Reads the pending OpenAL error and logs it with the context; the code.
int32_t Audio_CheckError(const char* context);
// The frame's step time in milliseconds: 1000 / room speed (30 without a
// room), at least 1.
int32_t Audio_MillisecondsPerStep();
// Frees a record with its names, path and OpenAL buffer.
void Audio_FreeSound(AudioSound* sound);
// Starts a voice's gain from its sound, emitter and own gain.
float Audio_VoiceGain(const AudioVoice* voice);
