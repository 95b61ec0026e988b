/*
 * Turns the sound table of the game data into records, gives them their audio bytes and makes them
 * ready to play. Audio_Load fills g_audio.sounds and the parallel g_audio.soundNames,
 * Audio_AttachGroupData points the records of one group at bytes in an audio chunk, and
 * Audio_PrepareSound builds an OpenAL buffer or keeps the bytes compressed. They must run in that
 * order: attaching needs the group and audioId set by loading, and preparing skips a sound without
 * data. The length and position calls tell voices from sounds by id range.
 */
#include "audio/audio_data.h"

#include <cmath>
#include <cstring>

#include "audio/audio_group.h"
#include "audio/audio_main.h"
#include "audio/audio_startup.h"
#include "audio/ogg_audio.h"
#include "audio/wav_reader.h"
#include "core/memory_manager.h"
#include "core/console.h"
#include "platform/openal.h"
#include "io/game_data.h"

namespace {

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

float F32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

// The last field read, audioId at byte 32, ends at byte 36, so an entry that passes the bounds
// check covers every field Audio_Load reads.
constexpr uint32_t kSoundEntrySize = 36;

// A u32 count and count u32 offsets within the chunk.
bool TableFits(uint32_t length, const uint8_t* data) {
  // The sum is done in 64 bits so that a huge count cannot wrap to a small size. With length 12, a
  // count of 2 fits (4 + 8 = 12) and a count of 3 does not.
  return length >= 4 && 4 + static_cast<uint64_t>(U32(data)) * 4 <= length;
}

// The kind flags of a sound entry.
void SetKind(AudioSound* sound, int32_t flags) {
  // Other values, such as 0 or 101, set no flag here; a sound without flags goes to the WAV reader
  // in Audio_PrepareSound.
  if (flags >= 1 && flags <= 100) {
    sound->streamedFromFile = 1;
    sound->compressedInMemory = 1;
  } else if (flags == 102) {
    sound->compressedInMemory = 1;
  } else if (flags == 103) {
    sound->decompressOnLoad = 1;
  }
}

// Clears record and name together, because both lists share one index. The slot stays in place as
// null, so other sounds keep their ids.
void FreeAt(size_t index) {
  Audio_FreeSound(g_audio.sounds[index]);
  g_audio.sounds[index] = nullptr;
  MemoryManager_Free(g_audio.soundNames[index]);
  g_audio.soundNames[index] = nullptr;
}

bool AudioDataIsQueueId(int32_t id) { return id >= kAudioQueueBase && id < kAudioStreamBase; }

}  // namespace

bool Audio_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  DebugConsole->Output("Audio_Load()\n");
  if (!data || !base || data < base || !TableFits(length, data)) {
    DebugConsole->Output("The game data is damaged: the sound table does not fit the SOND chunk\n");
    return false;
  }
  const uint32_t count = U32(data);
  const uint64_t chunkStart = static_cast<uint64_t>(data - base);
  const uint64_t chunkEnd = chunkStart + length;
  // Slots past the new count are freed before resize drops their pointers, or they would leak.
  for (size_t i = count; i < g_audio.sounds.size(); ++i) FreeAt(i);
  g_audio.sounds.resize(count, nullptr);
  g_audio.soundNames.resize(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    FreeAt(i);
    const uint32_t offset = U32(data + 4 + 4 * i);
    if (offset == 0) continue;
    // Offsets count from base, not from the chunk. With chunkStart 1000 and length 200, an entry
    // may begin at 1000 to 1164, as 1164 + 36 = 1200.
    if (offset < chunkStart || offset + static_cast<uint64_t>(kSoundEntrySize) > chunkEnd) {
      DebugConsole->Output("The game data is damaged: sound entry %u does not lie in the SOND chunk\n", i);
      return false;
    }
    const uint8_t* entry = base + offset;
    auto* sound = new AudioSound;
    const char* fileName = GameData_GetString(U32(entry + 12));
    sound->fileName = fileName ? QZ_STRDUP(fileName) : nullptr;
    sound->gain = F32(entry + 20);
    sound->group = I32(entry + 28);
    sound->audioId = I32(entry + 32);
    SetKind(sound, I32(entry + 4));
    g_audio.sounds[i] = sound;
    const char* name = GameData_GetString(U32(entry));
    g_audio.soundNames[i] = name ? QZ_STRDUP(name) : nullptr;
  }
  return true;
}

bool Audio_WAVs(const uint8_t* data, uint32_t length, const uint8_t* base) {
  return Audio_AttachGroupData(data, length, base, 0);
}

bool Audio_AttachGroupData(const uint8_t* data, uint32_t length, const uint8_t* base, int32_t group) {
  DebugConsole->Output("Audio_WAVs()\n");
  if (!data || !base || data < base || !TableFits(length, data)) {
    DebugConsole->Output("The audio data is damaged: its table does not fit the AUDO chunk\n");
    return false;
  }
  const uint32_t count = U32(data);
  const uint64_t chunkStart = static_cast<uint64_t>(data - base);
  const uint64_t chunkEnd = chunkStart + length;
  const bool noGroups = g_audioGroups.empty();
  for (AudioSound* sound : g_audio.sounds) {
    if (!sound) continue;
    // Without audio groups every sound counts as group 0, whatever its entry said, so one call for
    // group 0 reaches them all.
    if (noGroups) sound->group = 0;
    if (sound->group != group) continue;
    // Old values go first, so a sound whose id or entry is rejected below does not keep a pointer
    // from an earlier attach.
    sound->data = nullptr;
    sound->dataLength = 0;
    const int32_t id = sound->audioId;
    if (id < 0 || static_cast<uint32_t>(id) >= count) continue;
    const uint64_t offset = U32(data + 4 + 4 * static_cast<uint32_t>(id));
    if (offset == 0) continue;
    // The order of the tests matters: the length word is read once its 4 bytes are known to lie in
    // the chunk, which also keeps the subtraction from wrapping. With chunkEnd 1000 and offset
    // 900, a length up to 96 passes.
    if (offset < chunkStart || offset + 4 > chunkEnd || U32(base + offset) > chunkEnd - offset - 4) {
      DebugConsole->Output("The audio data is damaged: entry %d does not lie in the AUDO chunk\n", id);
      continue;
    }
    sound->dataLength = U32(base + offset);
    // Nothing is copied: the record points into the caller's memory, which must stay valid while
    // the data is in use.
    sound->data = base + offset + 4;
  }
  return true;
}

void Audio_Prepare() {
  if (!Audio_Active()) return;
  AudioGroup_BuildSoundLists();
  for (AudioSound* sound : g_audio.sounds) Audio_PrepareSound(sound, 0);
}

void Audio_PrepareSound(AudioSound* sound, int32_t group) {
  if (Audio_NoAudio() || !sound || !sound->data) return;
  if (g_audioGroups.empty()) {
    sound->group = 0;
  } else if (sound->group != group) {
    return;
  }
  // Tested first because SetKind also marks a streamed sound as compressedInMemory, and a later
  // branch would otherwise claim it.
  if (sound->streamedFromFile) {
    MemoryManager_Free(sound->streamPath);
    sound->streamPath = nullptr;
    return;
  }
  if (sound->decompressOnLoad) {
    sound->compressedData = sound->data;
    sound->compressedLength = sound->dataLength;
    sound->alBuffer = DecompressOgg(sound);
  } else if (sound->compressedInMemory) {
    sound->compressedData = sound->data;
    sound->compressedLength = sound->dataLength;
  } else {
    sound->alBuffer = Wav_CreateBuffer(sound->data, sound->dataLength);
  }
}

int Audio_Find(const char* name) {
  if (!name) return -1;
  // Searching from the end returns the highest index when names repeat: the same name at 2 and 5
  // gives 5.
  for (size_t i = g_audio.soundNames.size(); i-- > 0;) {
    if (g_audio.soundNames[i] && std::strcmp(g_audio.soundNames[i], name) == 0) return static_cast<int>(i);
  }
  return -1;
}

int32_t Audio_GetSoundCount() { return static_cast<int32_t>(g_audio.soundNames.size()); }

const char* Audio_GetSoundNameAt(int32_t index) {
  return index >= 0 && index < Audio_GetSoundCount() ? g_audio.soundNames[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Lengths and positions

float Audio_GetLength(int32_t id) {
  if (!Audio_Active()) return -1.0f;
  if (id >= kAudioVoiceBase) {
    const AudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return -1.0f;
    id = voice->soundId;
  }
  AudioSound* sound = Audio_GetSound(id);
  if (!sound) return -1.0f;
  // A negative length means not yet known; once worked out it stays in the record and later calls
  // skip the query.
  if (sound->length >= 0.0f) return sound->length;
  if (!Audio_IsStreamed(sound)) {
    if (!sound->alBuffer) return -1.0f;
    alGetError();
    ALint size = 0, bits = 0, channels = 0, frequency = 0;
    alGetBufferi(sound->alBuffer, AL_SIZE, &size);
    alGetBufferi(sound->alBuffer, AL_BITS, &bits);
    alGetBufferi(sound->alBuffer, AL_CHANNELS, &channels);
    alGetBufferi(sound->alBuffer, AL_FREQUENCY, &frequency);
    // These limits guard the divisions below: under 8 bits, bits / 8 would be zero.
    if (alGetError() != AL_NO_ERROR || channels < 1 || bits < 8 || frequency < 1) return -1.0f;
    // For example, 176400 bytes in 2 channels of 16 bits are 44100 samples, which is 1 second at
    // 44100 Hz.
    const int64_t samples = size / channels / (bits / 8);
    sound->length = static_cast<float>(static_cast<double>(samples) / frequency);
    return sound->length;
  }
  g_oggAudio.ReadStreamInfo(sound);
  return sound->length;
}

void Audio_SetTrackPos(int32_t id, float seconds) {
  if (!Audio_Active()) return;
  if (seconds < 0.0f) seconds = 0.0f;
  if (id >= kAudioVoiceBase) {
    AudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return;
    if (voice->streamed) {
      g_oggAudio.SetTrackPos(voice->sourceIndex, seconds);
    } else if (Audio_IsVoicePlaying(voice)) {
      alGetError();
      alSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, seconds);
      Audio_CheckError("Set track position failed");
    }
    return;
  }
  if (AudioDataIsQueueId(id)) {
    DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  AudioSound* sound = Audio_GetSound(id);
  if (!sound) return;
  // An unknown length comes back as -1, so no position passes; one at or past the end is ignored
  // too.
  if (seconds < Audio_GetLength(id)) sound->startOffset = seconds;
}

float Audio_GetTrackPos(int32_t id) {
  if (!Audio_Active()) return 0.0f;
  AudioVoice* voice = nullptr;
  if (id >= kAudioVoiceBase) {
    voice = Audio_FindVoice(id);
  } else if (AudioDataIsQueueId(id)) {
    const AudioSound* queue = Audio_GetSound(id);
    voice = queue ? queue->queueVoice : nullptr;
  } else {
    const AudioSound* sound = Audio_GetSound(id);
    return sound ? sound->startOffset : 0.0f;
  }
  if (!voice) return 0.0f;
  AudioSound* sound = Audio_GetSound(voice->soundId);
  if (!sound) return 0.0f;
  if (!Audio_IsStreamed(sound)) {
    ALfloat offset = 0.0f;
    if (const uint32_t source = Audio_VoiceSource(voice)) alGetSourcef(source, AL_SEC_OFFSET, &offset);
    return offset;
  }
  if (voice->stopping) return 0.0f;
  if (sound->sampleRate < 1) g_oggAudio.ReadStreamInfo(sound);
  float position = g_oggAudio.GetPosition(voice->sourceIndex, voice->syncGroup, sound);
  if (sound->length > 0.0f && position > sound->length) {
    // With a length of 10 and a raw position of 23, a looping voice reports 3 and any other voice
    // 10.
    position = voice->loop ? std::fmod(position, sound->length) : sound->length;
  }
  return position;
}
