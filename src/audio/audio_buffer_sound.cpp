/*
 * Turns raw sample data in the game's buffers into OpenAL sounds, plays runs of such data back to
 * back through queues, registers sound files as streams and records from capture devices. Sounds,
 * queues and streams live in the tables of g_audio, and an id handed out is a base plus the slot,
 * so a freed slot is set to null instead of being erased. A chunk given to a queue becomes a
 * buffer sound, hangs on the queue's one voice, and is freed again once OpenAL has played it. The
 * two tick functions carry the results back to the game as asynchronous events, for played chunks
 * and for recorded data.
 */
#include "audio/audio_buffer_sound.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_main.h"
#include "core/memory_manager.h"
#include "core/console.h"
#include "ds/buffer.h"
#include "ds/buffer_table.h"
#include "ds/ds_api.h"
#include "io/async_request.h"
#include "io/load_save.h"
#include "platform/openal.h"
#include "world/error_report.h"

namespace {

// The two sample formats accepted here, by the codes of buffer_u8 and buffer_s16.
constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;
// The channels argument is a layout code and not a count: 1 is stereo, while 0 and 2 both give
// mono data.
constexpr int32_t kChannelsStereo = 1;
constexpr int32_t kMinRate = 1000;
constexpr int32_t kMaxRate = 48000;
constexpr int32_t kRecordRate = 16000;
// The event numbers under which recorded data and played queue chunks are posted.
constexpr int32_t kAsyncRecording = 73;
constexpr int32_t kAsyncQueue = 74;

// One opened capture device. Its slot in g_recorders is the number the game gets from
// Audio_StartRecording and passes to Audio_StopRecording.
struct AudioRecorder {
  int32_t sampleRate = kRecordRate;
  int32_t format = AL_FORMAT_MONO16;
  // An owned copy of the name, since g_recorderNames is rebuilt by each enumeration. It also
  // identifies the device when recording is started again.
  char* deviceName = nullptr;
  uint8_t recording = 0;
  ALCdevice* device = nullptr;
};

std::vector<AudioRecorder*> g_recorders;
// The device names found by the last Audio_EnumerateRecorders. Device indices refer to this list,
// recorder numbers to g_recorders, and the two need not agree.
std::vector<std::string> g_recorderNames;

ALenum FormatOf(int32_t format, int32_t channels) {
  const bool stereo = channels == kChannelsStereo;
  if (format == kFormatU8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
  return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

int32_t ClampRate(int32_t rate) { return std::clamp(rate, kMinRate, kMaxRate); }

// The first empty slot of a table, else a new one at its end (grown by step).
size_t FreeSlot(std::vector<AudioSound*>& table, size_t step) {
  // The slot found isn't reserved: the caller must store its sound there before asking again, or
  // it gets the same slot twice.
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) return i;
  }
  const size_t slot = table.size();
  // With step 16 an empty table grows to 16 slots and slot 0 is returned; the next 15 sounds then
  // fit without growing it.
  table.resize(slot + step, nullptr);
  return slot;
}

// The id ranges lie one after another, so a queue's ends where the streams' begins.
bool IsQueueId(int32_t id) { return id >= kAudioQueueBase && id < kAudioStreamBase; }

// The slot of a queue id that holds a queue, or -1.
int64_t QueueSlot(int32_t id) {
  if (!IsQueueId(id)) return -1;
  const size_t slot = static_cast<size_t>(id - kAudioQueueBase);
  return slot < g_audio.queues.size() && g_audio.queues[slot] ? static_cast<int64_t>(slot) : -1;
}

// Must run while the sound still exists: OpenAL refuses to delete a buffer that is still attached
// to a source.
void StopVoicesOf(int32_t id) {
  for (AudioVoice* voice : g_audio.voices) {
    if (voice->soundId == id && voice->inUse) Audio_StopVoice(voice, true);
  }
}

void FreeBufferSoundAt(size_t slot) {
  AudioSound* sound = g_audio.bufferSounds[slot];
  // The game's buffer may be gone by now, so its use count is lowered only if the id still
  // resolves. This pairs with IncUseCount in Audio_CreateBufferSound.
  if (IBuffer* buffer = Buffer_Get(sound->bufferId)) buffer->DecUseCount();
  Audio_FreeSound(sound);
  g_audio.bufferSounds[slot] = nullptr;
}

void CloseRecorder(size_t slot) {
  AudioRecorder* recorder = g_recorders[slot];
  // The device is null when opening it failed; then just the name and the record are left to free.
  if (recorder->device) {
    if (recorder->recording) alcCaptureStop(recorder->device);
    alcCaptureCloseDevice(recorder->device);
  }
  MemoryManager_Free(recorder->deviceName);
  delete recorder;
  // The slot stays in the table so that the numbers of the other recorders don't shift.
  g_recorders[slot] = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Buffer sounds

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
  if (!Audio_Active()) return -1;
  if (format != kFormatU8 && format != kFormatS16) {
    Error_ShowAction("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  IBuffer* buffer = Buffer_Get(bufferId);
  if (!buffer) {
    DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
    return -1;
  }
  const int32_t used = buffer->GetUsedSize();
  if (used == 0) {
    DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
    return -1;
  }
  // Clamped before use, so that playback rate, stored rate and computed length agree: 96000
  // becomes 48000.
  rate = ClampRate(rate);
  if (channels < 0 || channels > 2) {
    Error_ShowAction("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  if (offset < 0) offset = 0;
  // A length of 0 means the rest of the buffer: with 1000 bytes used and offset 200 it becomes
  // 800. An offset of 1200 leaves 0 and is refused by the check below, as 1200 is more than 1000.
  if (length == 0) length = used - std::min(offset, used);
  // Summed in 64 bits, because a large offset plus a large length could overflow an int32_t and
  // slip past the check.
  if (length < 0 || static_cast<int64_t>(offset) + length > used) {
    DebugConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                         offset, length);
    return -1;
  }
  const size_t slot = FreeSlot(g_audio.bufferSounds, 16);
  auto* sound = new AudioSound;
  g_audio.bufferSounds[slot] = sound;
  // Drops an error left by earlier OpenAL calls, so that it isn't blamed on the calls below.
  alGetError();
  ALuint alBuffer = 0;
  alGenBuffers(1, &alBuffer);
  Audio_CheckError("Audio_CreateBufferSound(1)");
  // OpenAL copies the samples here, so later writes to the game's buffer don't change this sound.
  alBufferData(alBuffer, FormatOf(format, channels), buffer->data + offset, length, rate);
  Audio_CheckError("Audio_CreateBufferSound(2)");
  sound->alBuffer = alBuffer;
  sound->channels = channels == kChannelsStereo ? 2 : 1;
  sound->sampleRate = rate;
  const int32_t bytesPerSample = format == kFormatU8 ? 1 : 2;
  // Seconds are bytes divided by bytes per second: 64000 bytes of 16-bit stereo at 16000 Hz give
  // 64000 / (16000 * 2 * 2) = 1 second.
  sound->length = static_cast<float>(static_cast<double>(length) / (static_cast<double>(rate) * sound->channels *
                                                                     bytesPerSample));
  // Kept so that freeing the sound can lower the use count, and so that the queue event can name
  // the buffer that was played.
  sound->bufferId = bufferId;
  buffer->IncUseCount();
  return kAudioBufferSoundBase + static_cast<int32_t>(slot);
}

// Returns 1 when a sound was freed, and 0 for an id out of range, an empty slot or inactive audio.
int32_t Audio_FreeBufferSound(int32_t id) {
  if (!Audio_Active()) return 0;
  // Widened first, so that a very negative id can't wrap round in the subtraction.
  const int64_t slot = static_cast<int64_t>(id) - kAudioBufferSoundBase;
  if (slot < 0 || id >= kAudioQueueBase || slot >= static_cast<int64_t>(g_audio.bufferSounds.size()) ||
      !g_audio.bufferSounds[static_cast<size_t>(slot)]) {
    return 0;
  }
  StopVoicesOf(id);
  FreeBufferSoundAt(static_cast<size_t>(slot));
  return 1;
}

// ---------------------------------------------------------------------------
// Play queues

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
  if (!Audio_Active()) return -1;
  if (channels < 0 || channels > 2) {
    Error_ShowAction("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  if (format != kFormatU8 && format != kFormatS16) {
    Error_ShowAction("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  const size_t slot = FreeSlot(g_audio.queues, 1);
  auto* queue = new AudioSound;
  queue->length = 0.0f;
  queue->sampleRate = ClampRate(rate);
  // The queue holds no samples itself. It keeps the format, rate and channel code with which
  // Audio_QueueSound turns later chunks into buffer sounds.
  queue->queueFormat = format;
  queue->queueChannels = channels;
  queue->isQueue = 1;
  g_audio.queues[slot] = queue;
  const int32_t id = kAudioQueueBase + static_cast<int32_t>(slot);
  DebugConsole->Output("create queue %d\n", id);
  return id;
}

// Appends a chunk of a buffer to a queue and returns the id of the queue's voice, which stays the
// same for later chunks while the queue keeps that voice. Returns -1 on failure.
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length) {
  if (!Audio_Active()) return -1;
  const int64_t queueSlot = QueueSlot(queueId);
  if (queueSlot < 0) {
    DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
    return -1;
  }
  AudioSound* queue = g_audio.queues[static_cast<size_t>(queueSlot)];
  // The chunk's own checks happen in there. Its result is a full buffer sound with its own slot,
  // which Audio_DrainQueue later finds again by its OpenAL buffer.
  const int32_t soundId = Audio_CreateBufferSound(bufferId, queue->queueFormat, queue->sampleRate, offset, length,
                                                  queue->queueChannels);
  const AudioSound* sound = Audio_GetSound(soundId);
  if (soundId < 0 || !sound) {
    DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
    return -1;
  }
  AudioVoice* voice = queue->queueVoice;
  // The first chunk claims a voice and sets it up; later chunks join the same source and so play
  // without a gap between them.
  if (!voice) {
    voice = Audio_AllocVoice(queueId, 10.0f);
    if (!voice) {
      // Without a voice nothing would ever drain this chunk, so it is freed at once, which also
      // releases the game's buffer.
      Audio_FreeBufferSound(soundId);
      return -1;
    }
    voice->voiceId = g_audio.nextVoiceId++;
    // The voice carries the queue's id and not the chunk's; Audio_TickQueues finds it by that.
    voice->soundId = queueId;
    voice->gain = 1.0f;
    voice->fadeSteps = 0;
    voice->fadeDelta = 0.0f;
    voice->listenerMask = g_audio.listenerMask;
    voice->loop = 0;
    voice->priority = 10.0f;
    if (const uint32_t source = Audio_VoiceSource(voice)) {
      alSourcef(source, AL_MAX_DISTANCE, kAudioDefaultMaxDistance);
      alSourcef(source, AL_GAIN, queue->gain);
      alSourcef(source, AL_PITCH, queue->pitch);
      // Relative to the listener and at its origin, so the queue sounds the same wherever the
      // listener moves.
      alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
      alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    }
    queue->queueVoice = voice;
  }
  const uint32_t source = Audio_VoiceSource(voice);
  alGetError();
  ALuint alBuffer = sound->alBuffer;
  alSourceQueueBuffers(source, 1, &alBuffer);
  if (alGetError() != AL_NO_ERROR) DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
  // A looping source doesn't report its buffers as processed, so the queue would never drain.
  alSourcei(source, AL_LOOPING, AL_FALSE);
  if (alGetError() != AL_NO_ERROR) {
    DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  }
  return voice->voiceId;
}

// Takes the played buffers off the voice's source, frees their sounds and tells the game which
// data buffers it may refill. Called by the tick while the queue lives and by Audio_FreePlayQueue
// with shutdown set.
void Audio_DrainQueue(AudioVoice* voice, int32_t queueId, bool shutdown) {
  if (!voice) return;
  const uint32_t source = Audio_VoiceSource(voice);
  if (!source) return;
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed; ++i) {
    ALuint alBuffer = 0;
    alSourceUnqueueBuffers(source, 1, &alBuffer);
    // Stays -1 in the event if no buffer sound owns the unqueued OpenAL buffer.
    int32_t dataBuffer = -1;
    for (size_t slot = 0; slot < g_audio.bufferSounds.size(); ++slot) {
      const AudioSound* sound = g_audio.bufferSounds[slot];
      if (sound && sound->alBuffer == alBuffer) {
        // Read before the free below, which deletes the sound.
        dataBuffer = sound->bufferId;
        FreeBufferSoundAt(slot);
        break;
      }
    }
    if (IsQueueId(voice->soundId)) {
      const int32_t map = DsApi_MapCreateFromEntries({{"queue_id", static_cast<double>(queueId), nullptr},
                                                      {"buffer_id", static_cast<double>(dataBuffer), nullptr},
                                                      {"queue_shutdown", shutdown ? 1.0 : 0.0, nullptr}});
      Async_PostEvent(map, kAsyncQueue);
    }
  }
  // Leaves no error behind for the next caller that checks.
  alGetError();
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
  if (!Audio_Active()) return 0;
  const int64_t slot = QueueSlot(queueId);
  if (slot < 0) return 0;
  AudioSound* queue = g_audio.queues[static_cast<size_t>(slot)];
  if (AudioVoice* voice = queue->queueVoice) {
    const uint32_t source = Audio_VoiceSource(voice);
    // Played and stopped at once, every queued buffer counts as processed.
    alSourcePlay(source);
    alSourceStop(source);
    // Must come before the voice is stopped and the queue freed: it needs the voice's source and
    // its queue id. The game gets one event with queue_shutdown 1 for each buffer handed back.
    Audio_DrainQueue(voice, queueId, true);
    Audio_StopVoice(voice, true);
    // The slot, and with it the id, can be given to a new queue, and Audio_TickQueues would take
    // this old voice for the new queue's.
    if (voice->soundId == queueId) voice->soundId = -1;
  }
  Audio_FreeSound(queue);
  g_audio.queues[static_cast<size_t>(slot)] = nullptr;
  return 1;
}

// Looks for the voice bearing each queue's id that isn't counting down to a stop, and drains it.
// One voice per queue is enough, hence the break.
void Audio_TickQueues() {
  for (size_t k = 0; k < g_audio.queues.size(); ++k) {
    if (!g_audio.queues[k]) continue;
    const int32_t id = kAudioQueueBase + static_cast<int32_t>(k);
    for (AudioVoice* voice : g_audio.voices) {
      if (voice->stopCountdown == 0 && voice->soundId == id) {
        Audio_DrainQueue(voice, id, false);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Streams

int32_t Audio_CreateStream(const char* fileName) {
  if (!Audio_Active()) return -1;
  std::string path;
  // A file in the save area wins over one of the same name in the program folder.
  if (fileName && LoadSave_SaveFileExists(fileName)) {
    path = LoadSave_GetSavePath(fileName);
  } else if (fileName && LoadSave_BundleFileExists(fileName)) {
    path = LoadSave_GetBundlePath(fileName);
  } else {
    DebugConsole->Output("audio_create_stream : could not file file '%s'\n", fileName ? fileName : "");
    return -1;
  }
  const size_t slot = FreeSlot(g_audio.streams, 1);
  auto* stream = new AudioSound;
  stream->length = 0.0f;
  // Just the path is recorded here; no audio data is read or decoded yet.
  stream->streamedFromFile = 1;
  stream->compressedInMemory = 1;
  stream->fileName = QZ_STRDUP(path.c_str());
  stream->streamPath = QZ_STRDUP(path.c_str());
  g_audio.streams[slot] = stream;
  const int32_t id = kAudioStreamBase + static_cast<int32_t>(slot);
  DebugConsole->Output("create stream %d\n", id);
  return id;
}

int32_t Audio_DestroyStream(int32_t id) {
  if (!Audio_Active()) return -1;
  // Ids from the voice base up belong to playing voices, so they are refused along with those
  // below the stream base.
  if (id < kAudioStreamBase || id >= kAudioVoiceBase) {
    DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  const size_t slot = static_cast<size_t>(id - kAudioStreamBase);
  if (slot >= g_audio.streams.size() || !g_audio.streams[slot]) return -1;
  StopVoicesOf(id);
  Audio_FreeSound(g_audio.streams[slot]);
  g_audio.streams[slot] = nullptr;
  return 1;
}

// ---------------------------------------------------------------------------
// Recording

int32_t Audio_EnumerateRecorders() {
  // Fills the list that Audio_GetRecorderInfo and Audio_StartRecording index, so it has to run
  // before them; with an empty list they refuse whatever index they get.
  g_recorderNames.clear();
  if (Audio_NoAudio()) return 0;
  const ALCchar* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  // The names come as one block, each ended by a zero and the block by an empty name: "A\0B\0\0"
  // yields two entries.
  while (names && *names) {
    g_recorderNames.emplace_back(names);
    names += std::strlen(names) + 1;
  }
  return static_cast<int32_t>(g_recorderNames.size());
}

int32_t Audio_GetRecorderInfo(int32_t index) {
  const int32_t count = static_cast<int32_t>(g_recorderNames.size());
  if (index < 0 || index > count) {
    DebugConsole->Output("audio_get_recorder_info: device %d not available\n", index);
    return -1;
  }
  if (index == count) {
    DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", index);
    return -1;
  }
  // The format 4 and channel code 0 are those Audio_CreateBufferSound takes for 16-bit mono, so
  // the map's values can be passed on to play a recording.
  return DsApi_MapCreateFromEntries({{"name", 0.0, g_recorderNames[static_cast<size_t>(index)].c_str()},
                                     {"index", static_cast<double>(index), nullptr},
                                     {"data_format", 4.0, nullptr},
                                     {"sample_rate", static_cast<double>(kRecordRate), nullptr},
                                     {"channels", 0.0, nullptr}});
}

// Takes a device index and returns a recorder number, which may differ: device 2, started first,
// becomes recorder 0.
int32_t Audio_StartRecording(int32_t index) {
  const int32_t count = static_cast<int32_t>(g_recorderNames.size());
  if (index < 0 || index > count) {
    DebugConsole->Output("audio_start_recording: device %d out of range\n", index);
    return -1;
  }
  if (index == count) {
    DebugConsole->Output("audio_start_recording: device %d not available\n", index);
    return -1;
  }
  const std::string& name = g_recorderNames[static_cast<size_t>(index)];
  // The table's size stands for not found until the search below hits.
  size_t slot = g_recorders.size();
  for (size_t i = 0; i < g_recorders.size(); ++i) {
    // Compared by name, because a new enumeration may give the same device another index.
    if (g_recorders[i] && g_recorders[i]->deviceName && name == g_recorders[i]->deviceName) {
      if (g_recorders[i]->recording) {
        DebugConsole->Output("audio_start_recording: device %d already recording\n", index);
        return -1;
      }
      slot = i;
      break;
    }
  }
  if (slot == g_recorders.size()) {
    // Reuses the slot of a closed recorder before the table grows.
    slot = std::find(g_recorders.begin(), g_recorders.end(), nullptr) - g_recorders.begin();
    if (slot == g_recorders.size()) g_recorders.push_back(nullptr);
    auto* recorder = new AudioRecorder;
    recorder->deviceName = QZ_STRDUP(name.c_str());
    g_recorders[slot] = recorder;
    // The capture ring holds 32000 samples, 2 seconds at 16000 Hz, so Audio_TickRecorders has to
    // fetch them more often than that.
    recorder->device = alcCaptureOpenDevice(name.c_str(), kRecordRate, AL_FORMAT_MONO16, 32000);
    if (ALCenum error = alcGetError(recorder->device); error != ALC_NO_ERROR) {
      DebugConsole->Output("OpenAL error: %d (%s)\n", error, "alcCaptureOpenDevice");
    }
    if (!recorder->device) {
      // Frees the half-made recorder and empties its slot, so a later attempt starts afresh.
      CloseRecorder(slot);
      DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
      return -1;
    }
  }
  AudioRecorder* recorder = g_recorders[slot];
  alcCaptureStart(recorder->device);
  if (ALCenum error = alcGetError(recorder->device); error != ALC_NO_ERROR) {
    DebugConsole->Output("OpenAL error: %d (%s)\n", error, "alcCaptureStart");
  }
  recorder->recording = 1;
  return static_cast<int32_t>(slot);
}

// Takes the number from Audio_StartRecording, not the device index. The device is closed as well,
// so samples not yet fetched by the tick are dropped.
int32_t Audio_StopRecording(int32_t index) {
  if (index >= 0 && index < static_cast<int32_t>(g_recorders.size()) && g_recorders[index] &&
      g_recorders[index]->recording) {
    CloseRecorder(static_cast<size_t>(index));
    return 0;
  }
  DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", index);
  return -1;
}

void Audio_TickRecorders() {
  for (size_t i = 0; i < g_recorders.size(); ++i) {
    AudioRecorder* recorder = g_recorders[i];
    if (!recorder || !recorder->recording || !recorder->device) continue;
    ALCint samples = 0;
    alcGetIntegerv(recorder->device, ALC_CAPTURE_SAMPLES, 1, &samples);
    // Waits for more than a tenth of a second, to post fewer and larger events: at 16000 Hz, 1600
    // samples still wait and 1601 are taken.
    if (static_cast<double>(samples) / recorder->sampleRate <= 0.1) continue;
    // Two bytes per sample, as the device was opened for 16-bit mono: 1601 samples make 3202
    // bytes.
    const int32_t bytes = samples * 2;
    const int32_t id = Buffer_New(bytes, kBufferFast, 0);
    IBuffer* buffer = Buffer_Get(id);
    if (!buffer) continue;
    alcCaptureSamples(recorder->device, buffer->data, samples);
    // The samples were written straight into the buffer's memory, so its used size must be set by
    // hand; Audio_CreateBufferSound refuses a buffer whose used size is 0.
    buffer->usedSize = std::min(bytes, buffer->size);
    // The game learns the recorder number as channel_index, and the length in bytes, not samples.
    const int32_t map = DsApi_MapCreateFromEntries({{"buffer_id", static_cast<double>(id), nullptr},
                                                    {"channel_index", static_cast<double>(i), nullptr},
                                                    {"data_len", static_cast<double>(bytes), nullptr}});
    Async_PostEventWithBuffer(map, id, kAsyncRecording);
  }
}

// Closes running and idle recorders alike. Clearing the tables makes earlier recorder numbers and
// device indices invalid.
void Audio_FreeRecorders() {
  for (size_t i = 0; i < g_recorders.size(); ++i) {
    if (g_recorders[i]) CloseRecorder(i);
  }
  g_recorders.clear();
  g_recorderNames.clear();
}

void Audio_FreeRuntimeSounds() {
  for (size_t slot = 0; slot < g_audio.bufferSounds.size(); ++slot) {
    // Goes through FreeBufferSoundAt so that the use counts of the game's buffers are lowered too;
    // queues and streams hold no such buffer.
    if (g_audio.bufferSounds[slot]) FreeBufferSoundAt(slot);
  }
  g_audio.bufferSounds.clear();
  for (AudioSound*& queue : g_audio.queues) {
    Audio_FreeSound(queue);
    queue = nullptr;
  }
  g_audio.queues.clear();
  for (AudioSound*& stream : g_audio.streams) {
    Audio_FreeSound(stream);
    stream = nullptr;
  }
  g_audio.streams.clear();
}
