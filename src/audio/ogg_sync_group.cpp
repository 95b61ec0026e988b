/*
 * Plays several Vorbis streams as one signal by summing them into a single PCM mix that feeds one
 * OpenAL source per group. A caller fills a member slot and raises a request flag. The group's
 * thread takes commands, requests and gains together in one locked step at the top of each pass
 * and acts on them after releasing the mutex. Data then runs from ov_read into the member's own
 * PCM, through a gain ramp into one half of the mix, and from there into a buffer that is queued
 * again. Only a start opens the members' files, so a sound added to a running group is first heard
 * after the next SyncGroup_Start.
 */
#include "audio/ogg_sync_group.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/audio_group.h"
#include "audio/audio_main.h"
#include "audio/ogg_audio.h"
#include "core/memory_manager.h"
#include "core/console.h"
#include "io/thread.h"
#include "platform/clock.h"
#include "platform/openal.h"

namespace {

constexpr int32_t kOggSyncGroupPassMilliseconds = 16;
// Counts single 16-bit values across both channels, not sample frames; ChunkSamples gives the
// per-channel figure.
constexpr int32_t kHalfSamples = kOggHalfBytes / 2;
// Members below this gain are not decoded at all, which saves their decoding time; they seek back
// into place once they are audible again.
constexpr float kOggSyncGroupAudibleGain = 0.01f;
constexpr int32_t kOggSyncGroupDefaultRate = 44100;

// A member: a stream without a source of its own. The thread owns the
// channel's file, PCM and state; the command, pending sound and active flag
// are shared under the group's mutex, as for the stream threads.
struct SyncMember {
  SOggChannel channel;
  std::atomic<int64_t> totalSamples{0};  // written by the thread, read by the view
  int32_t soundId = -1;   // main thread: whose gain the member takes
  int32_t audioGroup = 0; // main thread: the audio group its bytes belong to
  float gain = 1.0f;      // under the mutex: the sound's gain, copied each frame
  float passGain = 1.0f;  // the thread's copy for one pass
};

struct SOggSyncGroup {
  char message[2048] = {};
  uint8_t hasMessage = 0;
  uint8_t stopThread = 0;
  uint8_t running = 0;
  bool looping = false;
  // Requests and the member count, set by the main thread under the mutex.
  uint8_t startRequest = 0;
  // The request flags are one-shot: the thread copies and clears them under one hold of the mutex,
  // so a request raised during a pass is kept for the next one.
  uint8_t stopRequest = 0;
  uint8_t pauseRequest = 0;
  uint8_t resumeRequest = 0;
  // Grows in SyncGroup_Play and is not lowered when a sound is dropped; a dropped member keeps its
  // slot with soundId -1.
  int32_t count = 0;
  uint8_t playing = 0;  // main thread only
  int32_t capacity = 0;
  // Allocated once at full capacity. The thread keeps pointers into the array while it works
  // outside the mutex, so it must not be reallocated while the thread runs.
  std::unique_ptr<SyncMember[]> members;
  CMutex* mutex = nullptr;
  CThread thread;
  ALuint source = 0;
  ALuint buffers[2] = {0, 0};
  // The thread's mixing state.
  int16_t* mix = nullptr;  // two halves of kHalfSamples
  int32_t half = 0;
  // Set by StartMixing and cleared by a stop request; it keeps the thread from refilling a source
  // that has nothing of its own queued.
  bool mixing = false;
  int32_t membersInPass = 0;
  ALenum format = AL_FORMAT_STEREO16;
  int32_t channels = 2;
  int32_t rate = kOggSyncGroupDefaultRate;
  // Samples per channel uploaded since the start. It runs ahead of playedSamples by what is still
  // queued: two chunks against none right after a start.
  std::atomic<int64_t> sampleCounter{0};
  // Read by the main thread.
  std::atomic<int64_t> playedSamples{0};  // of the buffers already unqueued
  std::atomic<int32_t> fails{0};

  void AddMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A value takes two bytes, so a stereo half holds kHalfSamples / 2 samples per channel and a
  // mono half holds kHalfSamples.
  int64_t ChunkSamples() const { return kOggHalfBytes / (2 * channels); }
};

// Collects text from the group's thread until LogMessages prints it from the main side. One
// message is cut at 255 characters, and formatting is done before the mutex is taken to keep the
// hold short.
void SOggSyncGroup::AddMessage(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  MutexHold hold(mutex);
  const size_t used = std::strlen(message);
  if (used < sizeof message - 1) {
    // strncat writes its terminator beyond the given count, hence the - 1: with 2000 characters
    // used, at most 47 more are added and the terminator lands on the last byte, 2047. Once the
    // text is full, further messages are dropped.
    std::strncat(message, text, sizeof message - 1 - used);
    hasMessage = 1;
  }
}

// The index handed to callers is the position in this table; a null entry is a free slot, so loops
// over the table have to skip nulls.
std::vector<SOggSyncGroup*> g_groups;
int32_t g_debugGroup = -1;

SOggSyncGroup* OggSyncGroupGroupAt(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(g_groups.size())) return nullptr;
  return g_groups[static_cast<size_t>(index)];
}

// --- the group's thread --------------------------------------------------------

void CloseMember(SOggSyncGroup* group, SyncMember* member) {
  SOggChannel& c = member->channel;
  if (c.state != 0) {
    ov_clear(&c.file);
    c.info = nullptr;
  }
  c.state = 0;
  c.buffersPlayed = 0;
  MutexHold hold(group->mutex);
  c.active = 0;
}

// Decodes up to one half of a member's stream and adds it into the group's
// current half with the gain ramping from the member's previous gain to the
// gain of this pass. The bytes decoded; 0 when nothing came.
int32_t DecodeAndMix(SOggSyncGroup* group, SyncMember* member, bool rewindAtEnd) {
  SOggChannel& c = member->channel;
  uint8_t* destination = c.pcm;
  int32_t got = 0;
  bool rewoundEmpty = false;
  // ov_read usually returns less than asked for, so the half is filled in several reads. A member
  // shorter than the half can be rewound more than once here.
  while (got < kOggHalfBytes) {
    int bitstream = 0;
    const long n = ov_read(&c.file, reinterpret_cast<char*>(destination + got), kOggHalfBytes - got, &bitstream);
    if (n == 0) {
      // A second end of stream straight after a rewind means the file yields nothing; without this
      // test the loop would never finish. Any successful read resets the flag.
      if (!rewindAtEnd || rewoundEmpty) break;
      if (const int error = ov_raw_seek(&c.file, 0)) {
        group->AddMessage("ov_raw_seek error %d\n", error);
        break;
      }
      rewoundEmpty = true;
      continue;
    }
    if (n < 0) {
      group->AddMessage("ov_read error: %d\n", static_cast<int>(n));
      break;
    }
    rewoundEmpty = false;
    got += static_cast<int32_t>(std::min<long>(n, kOggHalfBytes - got));
  }
  // Members of another rate or channel count are added sample by sample as
  // they come; never more than either block holds.
  const int32_t n = std::min(got / 2, kHalfSamples);
  const auto* in = reinterpret_cast<const int16_t*>(destination);
  int16_t* out = group->mix + group->half * kHalfSamples;
  const float from = c.previousGain;
  const float to = member->passGain;
  for (int32_t i = 0; i < n; ++i) {
    // The ramp stops one step short of the target, and the next chunk starts on it: from 0.2 to
    // 0.6 over four values gives 0.2, 0.3, 0.4 and 0.5. This avoids a click when a gain changes
    // between passes. With n at 0 the loop does not run, so nothing is divided by zero.
    const float g = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
    const auto sum = static_cast<int32_t>(static_cast<float>(out[i]) + static_cast<float>(in[i]) * g);
    // Clamped after each member, not once at the end: 30000 already in the mix plus 10000 at gain
    // 0.5 makes 35000 and is stored as 32767, and the next member is added to that.
    out[i] = static_cast<int16_t>(std::clamp(sum, -32767, 32767));
  }
  c.previousGain = to;
  return got;
}

// Every audible member's next chunk, each from the group's position taken
// modulo its own length.
void RefillMix(SOggSyncGroup* group) {
  for (int32_t i = 0; i < group->membersInPass; ++i) {
    SyncMember* member = &group->members[static_cast<size_t>(i)];
    SOggChannel& c = member->channel;
    if (c.state == 0) continue;
    bool active;
    {
      MutexHold hold(group->mutex);
      // The flag is shared with the main thread, so it is read under the mutex, which is released
      // again before the slow decoding starts.
      active = c.active != 0;
    }
    if (member->passGain < kOggSyncGroupAudibleGain || !active) {
      // Silent: not decoded; it rejoins from its silent gain.
      c.previousGain = member->passGain;
      continue;
    }
    ++c.buffersPlayed;
    const int64_t total = member->totalSamples;
    // With 250000 samples uploaded and a member of 100000, the member has to stand at sample
    // 50000. An unknown or empty length gives 0, which also avoids a modulo by zero.
    const ogg_int64_t expected = total > 0 ? group->sampleCounter % total : 0;
    // A member that played the previous chunk normally stands in the right place already, so the
    // costly seek is made only when the positions differ, as after a silent stretch.
    if (ov_pcm_tell(&c.file) != expected) ov_pcm_seek(&c.file, expected);
    if (DecodeAndMix(group, member, group->looping) == 0) c.state = 3;
  }
  // Members that gave no data were only marked with state 3 above; they are closed here, after the
  // mixing loop.
  for (int32_t i = 0; i < group->membersInPass; ++i) {
    SyncMember* member = &group->members[static_cast<size_t>(i)];
    if (member->channel.state == 3) CloseMember(group, member);
  }
}

void ClearHalf(SOggSyncGroup* group, int32_t half) {
  std::memset(group->mix + half * kHalfSamples, 0, kOggHalfBytes);
}

// Advances the group's position by one chunk even when each member was silent, so the position
// follows the source and not the decoding.
void Upload(SOggSyncGroup* group, ALuint buffer) {
  alBufferData(buffer, group->format, group->mix + group->half * kHalfSamples, kOggHalfBytes, group->rate);
  group->sampleCounter += group->ChunkSamples();
}

// Also serves as a restart: whatever is queued is dropped, the counters return to zero and each
// member that still has a sound is reopened at its beginning.
void StartMixing(SOggSyncGroup* group) {
  alSourceStop(group->source);
  // OpenAL refuses new data for a buffer that is still queued, so the queue has to be emptied
  // before the uploads below.
  Ogg_UnqueueAll(group->source);
  ClearHalf(group, 0);
  ClearHalf(group, 1);
  group->sampleCounter = 0;
  group->playedSamples = 0;
  group->half = 0;
  const SOggChannel* first = nullptr;
  for (int32_t i = 0; i < group->membersInPass; ++i) {
    SyncMember* member = &group->members[static_cast<size_t>(i)];
    SOggChannel& c = member->channel;
    if (!c.current) continue;
    if (c.state != 0) CloseMember(group, member);
    c.input = c.pendingInput;
    bool noFile = false;
    if (Ogg_OpenInput(&c, &noFile) < 0) {
      // A member that cannot open is left out.
      continue;
    }
    {
      MutexHold hold(group->mutex);
      c.active = 1;
    }
    c.state = 2;
    c.buffersPlayed = 0;
    member->totalSamples = std::max<ogg_int64_t>(0, ov_pcm_total(&c.file, -1));
    // Starting the ramp at its target lets the first chunk begin at full gain instead of fading
    // in.
    c.previousGain = member->passGain;
    if (!first) first = &c;
  }
  // The first member that opened decides format and rate for the whole mix. This has to be read
  // before the decoding loop below, which may close that member and clear its info.
  group->channels = first && first->info && first->info->channels == 1 ? 1 : 2;
  group->format = group->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  group->rate = first && first->info ? static_cast<int32_t>(first->info->rate) : kOggSyncGroupDefaultRate;
  // The first chunk of every audible member, rewound at its end whatever
  // the looping flag.
  for (int32_t i = 0; i < group->membersInPass; ++i) {
    SyncMember* member = &group->members[static_cast<size_t>(i)];
    if (member->channel.state == 0 || member->passGain < kOggSyncGroupAudibleGain) continue;
    if (DecodeAndMix(group, member, true) == 0) CloseMember(group, member);
  }
  // The first upload moves sampleCounter on by one chunk, which is exactly where RefillMix then
  // expects the members to be for the second buffer.
  Upload(group, group->buffers[0]);
  group->half = 1;
  RefillMix(group);
  Upload(group, group->buffers[1]);
  alSourceQueueBuffers(group->source, 2, group->buffers);
  alSourcePlay(group->source);
  alSourcef(group->source, AL_GAIN, 1.0f);
  // Two chunks are queued at this point; the next finished buffer is mixed in half 0, and Refill
  // alternates from there.
  group->half = 0;
  group->mixing = true;
}

void Refill(SOggSyncGroup* group) {
  ALint processed = 0;
  alGetSourcei(group->source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(group->source, 1, &buffer);
    group->playedSamples += group->ChunkSamples();
    // DecodeAndMix adds to what is there, so the half must be zeroed first. If no member is
    // audible, the zeros are queued as silence and keep the source running.
    ClearHalf(group, group->half);
    RefillMix(group);
    Upload(group, buffer);
    group->half ^= 1;
    alSourceQueueBuffers(group->source, 1, &buffer);
  }
}

// Each pass takes a snapshot of the shared state, closes dropped members, handles start, stop or
// refill, and then pause and resume. A start and a stop raised in the same pass leave the group
// stopped, because the stop is handled second.
int32_t SyncGroupThread(CThread* self) {
  auto* group = static_cast<SOggSyncGroup*>(self->argument);
  for (;;) {
    const int64_t start = Platform_GetTimeMicros();
    bool stopThread, startRequest, stopRequest, pauseRequest, resumeRequest;
    {
      MutexHold hold(group->mutex);
      stopThread = group->stopThread != 0;
      startRequest = group->startRequest != 0;
      stopRequest = group->stopRequest != 0;
      pauseRequest = group->pauseRequest != 0;
      resumeRequest = group->resumeRequest != 0;
      group->startRequest = group->stopRequest = group->pauseRequest = group->resumeRequest = 0;
      // The rest of the pass walks this copy, so a member added meanwhile is first seen in the
      // next pass, with its slot completely filled.
      group->membersInPass = group->count;
      for (int32_t i = 0; i < group->count; ++i) {
        SyncMember& member = group->members[static_cast<size_t>(i)];
        if (member.channel.command & kOggPlay) member.channel.current = member.channel.pendingSound;
        if (member.channel.command & kOggStop) member.channel.current = nullptr;
        member.channel.command = 0;
        member.passGain = member.gain;
      }
    }
    if (stopThread) {
      alSourceStop(group->source);
      Ogg_UnqueueAll(group->source);
      for (int32_t i = 0; i < group->membersInPass; ++i) CloseMember(group, &group->members[static_cast<size_t>(i)]);
      group->running = 0;
      return 0;
    }
    // A member whose bytes are going away is closed for good.
    for (int32_t i = 0; i < group->membersInPass; ++i) {
      SyncMember* member = &group->members[static_cast<size_t>(i)];
      // Runs before any refill, so a dropped sound is not decoded again once its stop command has
      // been taken.
      if (!member->channel.current && member->channel.state != 0) CloseMember(group, member);
    }
    ALint state = AL_INITIAL;
    alGetSourcei(group->source, AL_SOURCE_STATE, &state);
    if (startRequest && group->membersInPass > 0) StartMixing(group);
    if (stopRequest) {
      alSourceStop(group->source);
      Ogg_UnqueueAll(group->source);
      group->mixing = false;
    } else if (group->mixing && group->membersInPass > 0) {
      alGetSourcei(group->source, AL_SOURCE_STATE, &state);
      // A stopped source has used up both buffers, so Refill replaces both, and playback has to be
      // started again by hand.
      if (state == AL_STOPPED) {
        // The source ran dry before the refill: fill and play on.
        Refill(group);
        alSourcePlay(group->source);
        ++group->fails;
      } else if (state == AL_PLAYING) {
        Refill(group);
      }
    }
    // Read again because the steps above may have started or stopped the source; this lets a pause
    // raised together with a start take effect in the same pass.
    alGetSourcei(group->source, AL_SOURCE_STATE, &state);
    if (pauseRequest && state == AL_PLAYING) alSourcePause(group->source);
    if (resumeRequest && state == AL_PAUSED) alSourcePlay(group->source);
    const int64_t spent = (Platform_GetTimeMicros() - start) / 1000;
    // A pass that took 5 ms sleeps for 11; one that took 16 or more goes straight on.
    if (spent < kOggSyncGroupPassMilliseconds) Thread_Sleep(static_cast<int32_t>(kOggSyncGroupPassMilliseconds - spent));
  }
}

void LogMessages(SOggSyncGroup* group, int32_t index) {
  MutexHold hold(group->mutex);
  if (!group->hasMessage) return;
  DebugConsole->Output("(sync %d): %s", index, group->message);
  group->message[0] = '\0';
  group->hasMessage = 0;
}

// Runs only when no thread uses the group: after Thread_Wait, or when the thread could not be
// started. It walks the capacity and not the count, since each slot got a PCM block in
// SyncGroup_Create.
void FreeGroup(SOggSyncGroup* group) {
  for (int32_t i = 0; i < group->capacity; ++i) {
    SOggChannel& c = group->members[static_cast<size_t>(i)].channel;
    if (c.state != 0) ov_clear(&c.file);
    MemoryManager_Free(c.pcm);
    c.pcm = nullptr;
  }
  MemoryManager_Free(group->mix);
  if (group->source) alDeleteSources(1, &group->source);
  alDeleteBuffers(2, group->buffers);
  // Clears any error left by the deletions, so that a later check does not report it as its own.
  alGetError();
  if (group->mutex) Mutex_Free(group->mutex);
  delete group;
}

// The members' sound gains, for the thread (the caller holds the mutex).
void CopyGains(SOggSyncGroup* group) {
  for (int32_t m = 0; m < group->count; ++m) {
    SyncMember& member = group->members[static_cast<size_t>(m)];
    const AudioSound* sound = Audio_GetSound(member.soundId);
    // A member whose sound can't be found falls silent but keeps its slot.
    member.gain = sound ? sound->gain : 0.0f;
  }
}

}  // namespace

int32_t SyncGroup_Create(bool looping) {
  if (!Audio_Active()) return -1;
  // The channel count comes with the device.
  OpenAl_Open();
  auto* group = new SOggSyncGroup;
  group->looping = looping;
  group->capacity = std::max(1, g_oggAudio.ChannelsPerThread());
  group->members = std::make_unique<SyncMember[]>(static_cast<size_t>(group->capacity));
  for (int32_t i = 0; i < group->capacity; ++i) {
    SOggChannel& c = group->members[static_cast<size_t>(i)].channel;
    c.source = 0;
    c.sourceIndex = -1;
    c.pcm = static_cast<uint8_t*>(QZ_ALLOC_ZERO(kOggHalfBytes));
  }
  group->mix = static_cast<int16_t*>(QZ_ALLOC_ZERO(2 * kOggHalfBytes));
  alGetError();
  alGenSources(1, &group->source);
  alSourcef(group->source, AL_GAIN, 0.0f);
  alGenBuffers(2, group->buffers);
  Audio_CheckError("Audio_CreateSyncGroup");
  group->mutex = Mutex_Init("OggMutex");
  group->running = 1;
  if (!Thread_Start(&group->thread, SyncGroupThread, group)) {
    DebugConsole->Output("Error %d creating ogg thread\n", static_cast<int>(group->thread.errorCode));
    FreeGroup(group);
    return -1;
  }
  auto slot = std::find(g_groups.begin(), g_groups.end(), nullptr);
  if (slot == g_groups.end()) {
    const size_t at = g_groups.size();
    // Adds a block of empty slots and uses the first: with 8 slots taken the table grows to 16 and
    // the new group gets index 8.
    g_groups.resize(at + kSyncGroupTableGrowth, nullptr);
    slot = g_groups.begin() + static_cast<std::ptrdiff_t>(at);
  }
  *slot = group;
  return static_cast<int32_t>(slot - g_groups.begin());
}

// Only fills a slot; nothing is opened or heard until SyncGroup_Start. All checks on the sound
// come before the mutex is taken, and the count is raised last under the same hold, so the thread
// can't see a half-written member.
int32_t SyncGroup_Play(int32_t index, int32_t soundId) {
  if (!Audio_Active()) return -1;
  AudioSound* sound = Audio_GetSound(soundId);
  if (!sound) {
    DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return -1;
  }
  if (!Audio_IsStreamed(sound)) {
    DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!AudioGroup_IsLoaded(sound->group)) {
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    return -1;
  }
  SOggSyncGroup* group = OggSyncGroupGroupAt(index);
  if (!group) return -1;
  // The stream path is looked up on first use; if it is still empty afterwards, the sound has no
  // file to play.
  if (sound->streamedFromFile && !sound->streamPath) g_oggAudio.ReadStreamInfo(sound);
  if (sound->streamedFromFile && !sound->streamPath) {
    DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                         sound->fileName ? sound->fileName : "");
    return -1;
  }
  MutexHold hold(group->mutex);
  // A full group adds nothing, so the thread never walks past its members.
  if (group->count >= group->capacity) {
    DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
    return -1;
  }
  const int32_t channel = group->count;
  SyncMember& member = group->members[static_cast<size_t>(channel)];
  member.soundId = soundId;
  member.audioGroup = sound->group;
  member.gain = sound->gain;
  member.channel.command = kOggPlay;
  member.channel.pendingSound = sound;
  member.channel.pendingInput = Ogg_SourceOf(sound);
  member.channel.active = 1;
  member.channel.buffersPlayed = 0;
  ++group->count;
  return channel;
}

// Does nothing for an empty group. On a group that is already playing it restarts all members from
// the beginning.
void SyncGroup_Start(int32_t index) {
  SOggSyncGroup* group = OggSyncGroupGroupAt(index);
  if (!group) return;
  MutexHold hold(group->mutex);
  if (group->count < 1) return;
  // The gains as they are now, not as of the last frame.
  CopyGains(group);
  group->startRequest = 1;
  group->playing = 1;
}

void SyncGroup_Stop(int32_t index) {
  SOggSyncGroup* group = OggSyncGroupGroupAt(index);
  if (!group) return;
  MutexHold hold(group->mutex);
  group->stopRequest = 1;
  group->playing = 0;
}

void SyncGroup_Pause(int32_t index) {
  SOggSyncGroup* group = OggSyncGroupGroupAt(index);
  if (!group) return;
  MutexHold hold(group->mutex);
  group->pauseRequest = 1;
}

void SyncGroup_Resume(int32_t index) {
  SOggSyncGroup* group = OggSyncGroupGroupAt(index);
  if (!group) return;
  MutexHold hold(group->mutex);
  group->resumeRequest = 1;
}

// Reports the last start or stop asked for, not the source's state, so a paused group still counts
// as playing.
bool SyncGroup_IsPlaying(int32_t index) {
  const SOggSyncGroup* group = OggSyncGroupGroupAt(index);
  return Audio_Active() && group && group->playing;
}

double SyncGroup_GetTrackPos(int32_t index) {
  SOggSyncGroup* group = OggSyncGroupGroupAt(index);
  if (!group) return -1.0;
  int32_t rate = kOggSyncGroupDefaultRate;
  int32_t firstSound = -1;
  {
    MutexHold hold(group->mutex);
    if (group->count > 0) firstSound = group->members[0].soundId;
  }
  if (AudioSound* sound = Audio_GetSound(firstSound)) {
    if (sound->sampleRate < 1) g_oggAudio.ReadStreamInfo(sound);
    if (sound->sampleRate >= 1) rate = sound->sampleRate;
  }
  ALint offset = 0;
  alGetSourcei(group->source, AL_SAMPLE_OFFSET, &offset);
  // The offset covers only buffers still queued, so the finished ones are added: 88200 played plus
  // an offset of 22050 at 44100 Hz gives 2.5 seconds. The rate is that of the first member's
  // sound, or the default when it has none.
  return static_cast<double>(group->playedSamples.load() + offset) / rate;
}

void SyncGroup_Destroy(int32_t index) {
  SOggSyncGroup* group = OggSyncGroupGroupAt(index);
  if (!group) return;
  {
    MutexHold hold(group->mutex);
    group->stopThread = 1;
  }
  // The mutex must be released before this wait, because the thread needs it to see stopThread.
  // Messages are logged afterwards to include those of the last pass.
  Thread_Wait(&group->thread);
  LogMessages(group, index);
  if (g_debugGroup == index) g_debugGroup = -1;
  g_groups[static_cast<size_t>(index)] = nullptr;
  FreeGroup(group);
}

void SyncGroups_Tick() {
  for (size_t i = 0; i < g_groups.size(); ++i) {
    SOggSyncGroup* group = g_groups[i];
    if (!group) continue;
    LogMessages(group, static_cast<int32_t>(i));
    // LogMessages takes and releases the mutex itself, so this hold begins only after it has
    // returned.
    MutexHold hold(group->mutex);
    CopyGains(group);
  }
}

void SyncGroups_DropAudioGroup(int32_t audioGroup) {
  for (SOggSyncGroup* group : g_groups) {
    if (!group) continue;
    bool waiting = false;
    {
      MutexHold hold(group->mutex);
      for (int32_t m = 0; m < group->count; ++m) {
        SyncMember& member = group->members[static_cast<size_t>(m)];
        // A soundId of -1 marks a member dropped earlier, which is not stopped a second time.
        if (member.audioGroup != audioGroup || member.soundId < 0) continue;
        member.soundId = -1;
        member.channel.command = kOggStop;
        member.channel.pendingSound = nullptr;
        waiting = true;
      }
    }
    // The thread lets go of the bytes within a pass; wait for it.
    for (int pass = 0; waiting && pass < 1000; ++pass) {
      {
        MutexHold hold(group->mutex);
        waiting = false;
        for (int32_t m = 0; m < group->count; ++m) {
          const SyncMember& member = group->members[static_cast<size_t>(m)];
          // Both conditions count: the command must have been taken and the file closed. The mutex
          // is given up between checks so that the thread can get on, and the wait ends after 1000
          // rounds at the latest.
          if (member.soundId < 0 && (member.channel.command != 0 || member.channel.active)) waiting = true;
        }
      }
      if (waiting) Thread_Sleep(1);
    }
  }
}

void SyncGroups_Shutdown() {
  // SyncGroup_Destroy empties a slot without shrinking the table, so the indices stay valid during
  // the loop, and it returns at once for empty slots.
  for (size_t i = 0; i < g_groups.size(); ++i) SyncGroup_Destroy(static_cast<int32_t>(i));
  g_groups.clear();
  g_debugGroup = -1;
}

bool SyncGroup_Describe(int32_t index, SyncGroupView* view) {
  SOggSyncGroup* group = OggSyncGroupGroupAt(index);
  if (!group) return false;
  MutexHold hold(group->mutex);
  view->members = group->count;
  view->fails = group->fails;
  view->playing = group->playing != 0;
  view->source = group->source;
  view->sampleCounter = group->sampleCounter;
  return true;
}

bool SyncGroup_DescribeMember(int32_t index, int32_t member, SyncMemberView* view) {
  SOggSyncGroup* group = OggSyncGroupGroupAt(index);
  if (!group) return false;
  MutexHold hold(group->mutex);
  if (member < 0 || member >= group->count) return false;
  const SyncMember& m = group->members[static_cast<size_t>(member)];
  view->soundId = m.soundId;
  view->totalSamples = m.totalSamples;
  return true;
}

// An index without a group turns the debug view off instead of being stored.
void SyncGroup_SetDebug(int32_t index) { g_debugGroup = OggSyncGroupGroupAt(index) ? index : -1; }
int32_t SyncGroup_GetDebug() { return g_debugGroup; }
