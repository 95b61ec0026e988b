/*
 * Keeps the numbered audio groups, whose sounds can be loaded from and dropped with a file of
 * their own. AudioGroup_Load builds the table from the game data, and AudioGroup_BuildSoundLists
 * must then fill it, since a group without counted sounds cannot be loaded. A load attaches the
 * file and prepares the sounds on a thread; AudioGroup_Tick later marks the group loaded and posts
 * an event. Unloading stops the voices, and the tick frees the file once none is left. Group 0
 * counts as loaded from the start, and the load and unload calls refuse it.
 */
#include "audio/audio_group.h"

#include <cstdio>
#include <cstring>

#include "audio/audio_data.h"
#include "audio/audio_main.h"
#include "audio/ogg_sync_group.h"
#include "audio/audio_startup.h"
#include "core/memory_manager.h"
#include "core/console.h"
#include "ds/ds_api.h"
#include "io/async_request.h"
#include "io/load_save.h"
#include "io/thread.h"
#include "platform/openal.h"
#include "io/game_data.h"

// Owns its groups, which AudioGroup_FreeAll deletes. A group's index is its position here, so
// entries are never removed singly.
std::vector<AudioGroup*> g_audioGroups;

namespace {

constexpr int32_t kAsyncAudioGroupLoaded = 72;

uint32_t AudioGroupU32(const uint8_t* p) {
  // Copied bytewise because an offset in the data need not be a multiple of four; the value is
  // taken in the machine's own byte order.
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

AudioGroup* GroupAt(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_audioGroups.size()) ? g_audioGroups[index] : nullptr;
}

void SetState(AudioGroup* group, int32_t state) {
  // Indexed by the state, so the state constants must run from 0 to 3 in this order.
  static const char* const kNames[4] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
  if (group->state == state) return;
  group->state = state;
  DebugConsole->Output("Audio group %d -> %s\n", group->index, kNames[state]);
}

bool GroupHasVoice(int32_t index) {
  for (const AudioVoice* voice : g_audio.voices) {
    if (!voice->inUse) continue;
    const AudioSound* sound = Audio_GetSound(voice->soundId);
    // Sounds from kAudioBufferSoundBase up belong to no group, whatever their group field holds.
    if (sound && voice->soundId < kAudioBufferSoundBase && sound->group == index) return true;
  }
  return false;
}

void FreeGroup(AudioGroup* group) {
  // The loader uses the group and its file bytes, so it has to end before either is freed.
  if (group->thread) {
    Thread_Wait(group->thread);
    delete group->thread;
  }
  MemoryManager_Free(group->fileData);
  MemoryManager_Free(group->name);
  delete group;
}

int32_t LoaderEntry(CThread* thread) {
  AudioGroup_PrepareSounds(static_cast<AudioGroup*>(thread->argument));
  return 0;
}

}  // namespace

bool AudioGroup_Load(const uint8_t* data, uint32_t length, const uint8_t* base) {
  DebugConsole->Output("AudioGroup_Load()\n");
  AudioGroup_FreeAll();
  // The length is tested before the count is read. The product is 64 bits wide: a count of
  // 0x40000000 times 4 would wrap to 0 in 32 bits and pass. Two groups need 4 + 8 = 12 bytes.
  if (!data || !base || data < base || length < 4 || 4 + static_cast<uint64_t>(AudioGroupU32(data)) * 4 > length) {
    DebugConsole->Output("The game data is damaged: the audio group table does not fit the AGRP chunk\n");
    return false;
  }
  const uint32_t count = AudioGroupU32(data);
  const uint64_t chunkStart = static_cast<uint64_t>(data - base);
  const uint64_t chunkEnd = chunkStart + length;
  for (uint32_t i = 0; i < count; ++i) {
    auto* group = new AudioGroup;
    group->index = static_cast<int32_t>(i);
    g_audioGroups.push_back(group);
    const uint64_t entry = AudioGroupU32(data + 4 + 4 * i);
    // The group is already in the table, so an empty entry leaves it nameless but keeps the later
    // indexes right.
    if (entry == 0) continue;
    if (entry < chunkStart || entry + 4 > chunkEnd) {
      DebugConsole->Output("The game data is damaged: audio group %u does not lie in the AGRP chunk\n", i);
      // One bad entry drops the whole table, so callers never see half of it.
      AudioGroup_FreeAll();
      return false;
    }
    if (const char* name = GameData_GetString(AudioGroupU32(base + entry))) group->name = QZ_STRDUP(name);
  }
  return true;
}

void AudioGroup_BuildSoundLists() {
  // Clearing first lets the lists be built again without counting sounds twice.
  for (AudioGroup* group : g_audioGroups) {
    group->soundCount = 0;
    group->addedCount = 0;
    group->sounds.clear();
  }
  for (AudioSound* sound : g_audio.sounds) {
    if (AudioGroup* group = sound ? GroupAt(sound->group) : nullptr) ++group->soundCount;
  }
  for (AudioGroup* group : g_audioGroups) group->sounds.reserve(static_cast<size_t>(group->soundCount));
  for (AudioSound* sound : g_audio.sounds) {
    if (AudioGroup* group = sound ? GroupAt(sound->group) : nullptr) {
      group->sounds.push_back(sound);
      ++group->addedCount;
    }
  }
}

bool AudioGroup_AttachFile(int32_t index, uint8_t* bytes, size_t size, const char* fileName) {
  AudioGroup* group = GroupAt(index);
  // The header is 16 bytes, with the length at offset 12 and the data behind it: a file of 1016
  // bytes holds at most 1000. The bytes belong to this function from here on; they are kept in the
  // group or freed on failure.
  const uint64_t length = size >= 16 ? AudioGroupU32(bytes + 12) : 0;
  if (!group || size < 16 || std::memcmp(bytes + 8, "AUDO", 4) != 0 || length == 0 || 16 + length > size ||
      size > UINT32_MAX) {
    DebugConsole->Output("Format error loading %s\n", fileName);
    MemoryManager_Free(bytes);
    return false;
  }
  MemoryManager_Free(group->fileData);
  group->fileData = bytes;
  group->fileSize = size;
  SetState(group, kAudioGroupLoading);
  group->loadedCount = 0;
  group->percent = 0;
  group->done = false;
  if (!Audio_AttachGroupData(bytes + 16, static_cast<uint32_t>(length), bytes, index)) {
    DebugConsole->Output("Format error loading %s\n", fileName);
    group->fileData = nullptr;
    group->fileSize = 0;
    MemoryManager_Free(bytes);
    SetState(group, kAudioGroupUnloaded);
    return false;
  }
  return true;
}

void AudioGroup_PrepareSounds(AudioGroup* group) {
  for (AudioSound* sound : g_audio.sounds) {
    if (!sound || sound->group != group->index) continue;
    Audio_PrepareSound(sound, group->index);
    ++group->loadedCount;
    if (group->thread) {
      MutexHold hold(group->thread->mutex);
      // Whole percent, rounded down: 3 of 8 sounds give 300 / 8 = 37. The lock pairs with the one
      // in AudioGroup_GetProgress.
      group->percent = group->soundCount > 0 ? group->loadedCount * 100 / group->soundCount : 100;
    } else {
      group->percent = group->soundCount > 0 ? group->loadedCount * 100 / group->soundCount : 100;
    }
  }
  group->done = true;
}

bool AudioGroup_StartLoad(int32_t index) {
  if (!Audio_Active()) return false;
  AudioGroup* group = GroupAt(index);
  if (index == 0 || !group || group->soundCount == 0 || group->state != kAudioGroupUnloaded) return false;
  char fileName[64];
  std::snprintf(fileName, sizeof fileName, "audiogroup%d.dat", index);
  size_t size = 0;
  auto* bytes = static_cast<uint8_t*>(LoadSave_ReadBundleFile(fileName, &size));
  if (!bytes) {
    DebugConsole->Output("Failed to load %s\n", fileName);
    return false;
  }
  if (!AudioGroup_AttachFile(index, bytes, size, fileName)) return false;
  // The thread object stays with the group and serves later loads too.
  if (!group->thread) group->thread = new CThread;
  if (!Thread_Start(group->thread, LoaderEntry, group)) {
    // Without a thread the sounds are prepared here and now.
    DebugConsole->Output("Error %d creating audio group thread\n", static_cast<int>(group->thread->errorCode));
    delete group->thread;
    // Must be null before the next call: that is how AudioGroup_PrepareSounds knows there is no
    // mutex to take.
    group->thread = nullptr;
    AudioGroup_PrepareSounds(group);
  }
  return true;
}

bool AudioGroup_Unload(int32_t index) {
  if (!Audio_Active()) return false;
  AudioGroup* group = GroupAt(index);
  if (index <= 0 || !group || group->state != kAudioGroupLoaded) return false;
  // Set before the voices stop, so the next tick already finds the group waiting to be freed.
  SetState(group, kAudioGroupUnloading);
  Audio_StopGroup(index);
  SyncGroups_DropAudioGroup(index);
  return true;
}

bool AudioGroup_IsLoaded(int32_t index) {
  if (index == 0) return true;
  const AudioGroup* group = GroupAt(index);
  return group && group->state == kAudioGroupLoaded;
}

int32_t AudioGroup_GetProgress(int32_t index) {
  if (index == 0) return 100;
  AudioGroup* group = GroupAt(index);
  if (!group) return 0;
  if (group->state == kAudioGroupLoaded) return 100;
  if (group->state != kAudioGroupLoading) return 0;
  if (!group->thread) return group->percent;
  MutexHold hold(group->thread->mutex);
  return group->percent;
}

const char* AudioGroup_GetName(int32_t index) {
  const AudioGroup* group = GroupAt(index);
  return group && group->name ? group->name : "";
}

void Audio_StopGroup(int32_t index) {
  if (!Audio_Active()) return;
  for (AudioVoice* voice : g_audio.voices) {
    if (!voice->inUse || voice->soundId >= kAudioBufferSoundBase) continue;
    const AudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound && sound->group == index) Audio_StopVoice(voice, false);
  }
}

void Audio_SetGroupGain(int32_t index, float gain, int32_t timeMs) {
  if (!Audio_Active()) return;
  for (size_t i = 0; i < g_audio.sounds.size(); ++i) {
    const AudioSound* sound = g_audio.sounds[i];
    // The position in the sound list is the sound id, hence the loop by index.
    if (sound && sound->group == index) Audio_SetGain(static_cast<int32_t>(i), gain, timeMs);
  }
}

void AudioGroup_Tick() {
  if (g_audioGroups.size() < 2) return;
  for (size_t i = 1; i < g_audioGroups.size(); ++i) {
    AudioGroup* group = g_audioGroups[i];
    // Frees nothing while a voice of the group is in use, as it may still be reading the file's
    // bytes.
    if (group->state == kAudioGroupUnloading && !GroupHasVoice(group->index)) {
      for (AudioSound* sound : group->sounds) {
        if (sound->alBuffer) {
          ALuint buffer = sound->alBuffer;
          alDeleteBuffers(1, &buffer);
          // Clears any error left by the delete, so a later check does not take it for its own.
          alGetError();
          sound->alBuffer = 0;
        }
        // The group file goes: nothing may point into it any more.
        sound->data = nullptr;
        sound->dataLength = 0;
        sound->compressedData = nullptr;
        sound->compressedLength = 0;
      }
      MemoryManager_Free(group->fileData);
      group->fileData = nullptr;
      group->fileSize = 0;
      SetState(group, kAudioGroupUnloaded);
    } else if (group->state == kAudioGroupLoading && group->done) {
      // Although done is set, the thread may still be returning; waiting here finishes it before
      // the group can be loaded again.
      if (group->thread) Thread_Wait(group->thread);
      SetState(group, kAudioGroupLoaded);
      const int32_t map =
          DsApi_MapCreateFromEntries({{"type", 0.0, "audiogroup_load"}, {"group_id", static_cast<double>(group->index), nullptr}});
      Async_PostEvent(map, kAsyncAudioGroupLoaded);
    }
  }
}

void AudioGroup_FreeAll() {
  for (AudioGroup* group : g_audioGroups) FreeGroup(group);
  g_audioGroups.clear();
}
