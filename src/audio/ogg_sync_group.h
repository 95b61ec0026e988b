// Sync groups: several streamed Ogg sounds played in lockstep for layered
// music. Each group has a worker thread that decodes every member, mixes them
// with their own gains into one 16-bit stream and plays it on the group's own
// OpenAL source; every member is kept at the group's sample position (modulo
// its own length), so members loop on their own lengths and a member that was
// silent rejoins where the group is.
//
// The main thread only sets requests and member commands under the group's
// "OggMutex", and copies the members' sound gains into the group once a frame
// (SyncGroups_Tick); decoding, mixing and the group's source belong to the
// thread.
#pragma once

#include <cstdint>

struct AudioSound;

constexpr int32_t kSyncGroupTableGrowth = 8;

// A new group (thread running, silent) in the first free slot; its index, or
// -1 without the audio layer or when the thread cannot start.
int32_t SyncGroup_Create(bool looping);
// Adds a streamed sound; the member's channel number, or -1 (logged).
int32_t SyncGroup_Play(int32_t group, int32_t soundId);
void SyncGroup_Start(int32_t group);
void SyncGroup_Stop(int32_t group);
void SyncGroup_Pause(int32_t group);
void SyncGroup_Resume(int32_t group);
bool SyncGroup_IsPlaying(int32_t group);
// Seconds played since the group started; -1 for a bad index.
double SyncGroup_GetTrackPos(int32_t group);
// Stops the thread and frees the group; its slot is used again.
void SyncGroup_Destroy(int32_t group);
// Logs the groups' messages and hands them the members' gains.
void SyncGroups_Tick();
// Members whose sounds belong to an audio group being unloaded are closed
// for good; returns once no thread reads their bytes.
void SyncGroups_DropAudioGroup(int32_t audioGroup);
// Destroys every group (the audio layer's shutdown).
void SyncGroups_Shutdown();

// What the sync debug view shows of a group: false for a bad index or an
// empty slot.
struct SyncGroupView {
  int32_t members = 0;
  int32_t fails = 0;
  bool playing = false;
};
bool SyncGroup_Describe(int32_t group, SyncGroupView* view);
// A member's file name and state for the view; false past the members.
bool SyncGroup_DescribeMember(int32_t group, int32_t member, const char** name, int32_t* state, float* gain);
// The group the sync debug view shows; -1 for none.
void SyncGroup_SetDebug(int32_t group);
int32_t SyncGroup_GetDebug();
