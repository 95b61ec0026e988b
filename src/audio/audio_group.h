// Audio groups: group 0 lives in the container and is always loaded; every
// other group keeps its sounds' data in "audiogroup%d.dat" beside the game,
// loaded on a worker thread and announced by an asynchronous event (72).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class CThread;
struct AudioSound;

enum AudioGroupState : int32_t {
  kAudioGroupUnloaded = 0,
  kAudioGroupLoading = 1,
  kAudioGroupLoaded = 2,
  kAudioGroupUnloading = 3,
};

struct AudioGroup {
  int32_t state = kAudioGroupUnloaded;
  int32_t index = 0;
  int32_t soundCount = 0;
  int32_t addedCount = 0;
  std::vector<AudioSound*> sounds;
  int32_t loadedCount = 0;
  int32_t percent = 0;  // guarded by the loader thread's mutex
  uint8_t* fileData = nullptr;
  size_t fileSize = 0;
  char* name = nullptr;
  CThread* thread = nullptr;
  // Set by the loader when its work is done; the tick reads it.
  std::atomic<bool> done{false};
};

extern std::vector<AudioGroup*> g_audioGroups;

// Counts each group's sounds and fills its sound list (Audio_Prepare).
void AudioGroup_BuildSoundLists();
bool AudioGroup_StartLoad(int32_t group);
// Checks a group file's bytes and gives the group's sounds their data; takes
// the bytes (freed here when they are refused). False, with the message, for
// a file that is not a group file.
bool AudioGroup_AttachFile(int32_t group, uint8_t* bytes, size_t size, const char* fileName);
// The loader's work: prepares each sound of the group (on its thread).
void AudioGroup_PrepareSounds(AudioGroup* group);
bool AudioGroup_Unload(int32_t group);
bool AudioGroup_IsLoaded(int32_t group);
int32_t AudioGroup_GetProgress(int32_t group);
const char* AudioGroup_GetName(int32_t group);
void Audio_StopGroup(int32_t group);
void Audio_SetGroupGain(int32_t group, float gain, int32_t timeMs);
void AudioGroup_Tick();
void AudioGroup_FreeAll();
